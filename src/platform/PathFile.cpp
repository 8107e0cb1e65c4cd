#include "platform/PathFile.h"

#include "core/DataFile.h"
#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>

#include <cmath>

namespace talv
{
namespace
{

// Longitudes are taken in either the +-180 or the 0..360 form; anything beyond a full turn is not a
// longitude (and far beyond it, differences between two of them overflow).
constexpr double kMaxLongitude = 360.0;

// The six fields of a non-empty line; what is wrong when there are not six or one is not a finite
// number (empty when nothing is).
std::string SixFieldsFault(const std::vector<std::string>& words, std::array<double, 6>& values)
{
    if (const std::string fault = FirstNumberFault(words, values); !fault.empty())
        return "; " + fault;
    if (words.size() != values.size())
        return fmt::format(", not {} word{}", words.size(), words.size() == 1 ? "" : "s");
    return {};
}

} // namespace

bool ReadPoseLines(std::istream& in, const std::string& name, const SPoseLineRules& rules,
                   std::vector<SPoseLine>& out, const SEntryBound& bound)
{
    out.clear();
    DataWords words(in, true);
    std::uint64_t count = 0;
    for (std::vector<std::string> text; words.NextLine(text);)
    {
        // Past the bound the lines are counted, not read, when the count refuses the file.
        if (bound.CountsOnly(++count))
            continue;
        const auto lineNumber = static_cast<int>(words.Line());
        if (rules.m_bStopAtEmptyLine && words.BlankLineBefore() != 0)
        {
            LogWarningFmt("{} - Reading of {} stopped at the empty line {}; the lines after it are ignored",
                          rules.m_FileKind, name, words.BlankLineBefore());
            break;
        }
        SPoseLine pose;
        pose.m_Line = lineNumber;
        if (const std::string fault = SixFieldsFault(text, pose.m_Values); !fault.empty())
        {
            LogErrorFmt(
                "Motion file - Error reading line number {} of \"{}\": a line holds six numbers, {}{}{}",
                lineNumber, name,
                rules.m_bFirstIsLatitude
                    ? "latitude and longitude in degrees, depth in m, roll, pitch and heading in degrees"
                    : "x, y and depth in m, roll, pitch and yaw in degrees",
                fault, KeyNote(rules.m_Key));
            out.clear();
            return false;
        }
        const bool badDepth = rules.m_bCheckDepth && pose.m_Values[2] < 0.0;
        const bool badEarthPosition =
            rules.m_bFirstIsLatitude &&
            (std::fabs(pose.m_Values[0]) > 90.0 || std::fabs(pose.m_Values[1]) > kMaxLongitude);
        if (badDepth || badEarthPosition)
        {
            LogErrorFmt("Motion file - Invalid value(s) in line number {} of \"{}\": {}{}", lineNumber, name,
                        badDepth
                            ? "the depth (third number) is below 0 m"
                            : "the latitude lies outside -90 to 90 degrees or the longitude outside -360 "
                              "to 360 degrees",
                        KeyNote(rules.m_Key));
            out.clear();
            return false;
        }
        if (bound.Keeps(count))
            out.push_back(pose);
        if (rules.m_MaxPoints >= 0 && out.size() >= static_cast<std::size_t>(rules.m_MaxPoints))
            break;
    }
    // A read that failed part-way has been said by the reader: the poses before it are not the file.
    if (words.ReadFailed() || bound.Refuses(count))
    {
        out.clear();
        return false;
    }
    return true;
}

namespace
{

// The poses of a path-file text; false after a line refused.
bool ReadPathLines(std::istream& in, const std::string& name, const std::string& key, std::vector<Dof>& poses,
                   const SEntryBound& bound = {})
{
    SPoseLineRules rules;
    rules.m_Key = key;
    std::vector<SPoseLine> lines;
    poses.clear();
    if (!ReadPoseLines(in, name, rules, lines, bound))
        return false;
    poses.reserve(lines.size());
    for (const SPoseLine& l : lines)
    {
        const auto& v = l.m_Values;
        poses.emplace_back(Eigen::Vector3d(v[0], v[1], v[2]), Angle(v[3]), Angle(v[4]), Angle(v[5]));
    }
    return true;
}

} // namespace

std::vector<Dof> ReadPathStream(std::istream& in, const std::string& name)
{
    std::vector<Dof> poses;
    ReadPathLines(in, name, {}, poses);
    return poses;
}

std::vector<Dof> ReadPathFileText(const std::string& name, const std::string& key, const SEntryBound& bound)
{
    ReadStream in = OpenDataFile(name, SInputFile{"Motion file", "a path file", key},
                                 fmt::format("Motion file - could not open {}", name));
    if (!in)
        return {};
    std::vector<Dof> poses;
    if (ReadPathLines(in, name, key, poses, bound) && poses.empty())
        LogErrorFmt("Motion file - \"{}\" holds no pose: a path file holds one pose a line{}", name,
                    KeyNote(key));
    return poses;
}

bool CheckMotionFileExtension(const std::string& name, const std::string& key)
{
    if (CaseInsStringCompare(GetExtension(name), ".txt"))
        return true;
    LogErrorFmt("Motion file {} not understood - only .txt files accepted{}", name, KeyNote(key));
    return false;
}

std::vector<Dof> ReadPathFile(const std::string& name, const std::string& key, const SEntryBound& bound)
{
    // A folder is refused as a folder, whatever its name ends in.
    if (!IsFolder(name) && !CheckMotionFileExtension(name, key))
        return {};
    return ReadPathFileText(name, key, bound);
}

double PathAdvance(const std::vector<Dof>& path)
{
    if (path.size() < 2)
        return 1.0;
    return PoseDistance(path[1].m_Pos, path[0].m_Pos);
}

} // namespace talv
