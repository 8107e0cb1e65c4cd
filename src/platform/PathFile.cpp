#include "platform/PathFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <cmath>

namespace talv
{
namespace
{

// Longitudes are taken in either the +-180 or the 0..360 form; anything beyond a full turn is not a
// longitude (and far beyond it, differences between two of them overflow).
constexpr double kMaxLongitude = 360.0;

std::string PoseLineText(const std::string& line)
{
    return trim(ReplacePunctuation(line));
}

// The six leading fields of a non-empty line; false when one is missing or not a finite number.
bool ReadSixFields(const std::string& text, std::array<double, 6>& values)
{
    const std::vector<std::string> words = SplitString(text);
    if (words.size() < values.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (!ConvertStrToDbl(words[i], values[i]) || !std::isfinite(values[i]))
            return false;
    }
    return true;
}

// After an empty line ended a list: true when a later line holds something.
bool MoreDataFollows(std::istream& in)
{
    std::string line;
    while (!GetLine(in, line).eof())
    {
        if (!PoseLineText(line).empty())
            return true;
    }
    return false;
}

} // namespace

bool ReadPoseLines(std::istream& in, const std::string& name, const SPoseLineRules& rules,
                   std::vector<SPoseLine>& out)
{
    out.clear();
    std::string line;
    int lineNumber = 0;
    while (!GetLine(in, line).eof())
    {
        ++lineNumber;
        const std::string text = PoseLineText(line);
        if (text.empty())
        {
            if (!rules.m_bStopAtEmptyLine)
                continue;
            if (MoreDataFollows(in))
                LogWarningFmt(
                    "{} - Reading of {} stopped at the empty line {}; the lines after it are ignored",
                    rules.m_FileKind, name, lineNumber);
            break;
        }
        SPoseLine pose;
        pose.m_Line = lineNumber;
        if (!ReadSixFields(text, pose.m_Values))
        {
            LogErrorFmt("Motion file - Error reading line number {}", lineNumber);
            out.clear();
            return false;
        }
        const bool badDepth = rules.m_bCheckDepth && pose.m_Values[2] < 0.0;
        const bool badEarthPosition =
            rules.m_bFirstIsLatitude &&
            (std::fabs(pose.m_Values[0]) > 90.0 || std::fabs(pose.m_Values[1]) > kMaxLongitude);
        if (badDepth || badEarthPosition)
        {
            LogErrorFmt("Motion file - Invalid value(s) in line number {}", lineNumber);
            out.clear();
            return false;
        }
        out.push_back(pose);
        if (rules.m_MaxPoints >= 0 && out.size() >= static_cast<std::size_t>(rules.m_MaxPoints))
            break;
    }
    return true;
}

std::vector<Dof> ReadPathStream(std::istream& in, const std::string& name)
{
    std::vector<SPoseLine> lines;
    if (!ReadPoseLines(in, name, SPoseLineRules{}, lines))
        return {};
    std::vector<Dof> poses;
    poses.reserve(lines.size());
    for (const SPoseLine& l : lines)
    {
        const auto& v = l.m_Values;
        poses.emplace_back(Eigen::Vector3d(v[0], v[1], v[2]), Angle(v[3]), Angle(v[4]), Angle(v[5]));
    }
    return poses;
}

std::vector<Dof> ReadPathFileText(const std::string& name)
{
    std::ifstream in = OpenInputFile(name, SInputFile{"Motion file", "a path file", ""});
    if (!in)
    {
        LogErrorFmt("Motion file - could not open {}", name);
        return {};
    }
    return ReadPathStream(in, name);
}

bool CheckMotionFileExtension(const std::string& name)
{
    if (CaseInsStringCompare(GetExtension(name), ".txt"))
        return true;
    LogErrorFmt("Motion file {} not understood - only .txt files accepted", name);
    return false;
}

std::vector<Dof> ReadPathFile(const std::string& name)
{
    if (!CheckMotionFileExtension(name))
        return {};
    return ReadPathFileText(name);
}

double PathAdvance(const std::vector<Dof>& path)
{
    if (path.size() < 2)
        return 1.0;
    return PoseDistance(path[1].m_Pos, path[0].m_Pos);
}

} // namespace talv
