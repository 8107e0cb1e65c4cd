/*
 * Supplies a whole target's echo amplitude from a constant or from a text table over angle.
 * Loading by file name opens the stream and passes it to the stream overload, which reads the
 * header block, checks title, counts and angle limits, and only then allocates and reads the dB
 * values. Each value is kept in dB and as a linear amplitude, and Response works on the linear
 * form. New values are collected in local variables and moved into the members at the end, so a
 * refused file leaves the earlier table in use.
 */
#include "targets/TargetTS.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/StringUtilities.h"
#include "numerics/Linspace.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <numbers>
#include <system_error>

namespace talv::targets
{

namespace
{

constexpr const char* kHeader1D = "TALVORIN TS 1D Basic Input";
constexpr const char* kHeader2D = "TALVORIN TS 2D Basic Input";

// The header block: line 1 the header text, then one number at the start of each further line.
struct SHeader
{
    std::string m_Title;
    std::vector<float> m_Numbers;
    // Bytes left after the header block: a bound for the value counts.
    std::uint64_t m_BytesLeft{0};
};

// Reads the title and then `numbers` numeric lines, so numbers + 1 lines in all, while counting
// the bytes they take. Stops at the first line that is missing or does not start with a number.
bool ReadHeader(std::istream& in, std::uint64_t size, const std::string& name, std::size_t numbers,
                SHeader& header)
{
    std::string line;
    std::uint64_t used = 0;
    for (std::size_t i = 0; i <= numbers; ++i)
    {
        // The line reader marks the end only when no character of the line was left.
        if (GetLine(in, line).eof() || in.fail())
        {
            LogErrorFmt("Issue reading line {} of {}", i + 1, name);
            return false;
        }
        used += line.size() + 1;
        if (i == 0)
        {
            header.m_Title = line;
            continue;
        }
        double value = 0.0;
        const std::string start = trim(line);
        // Only a number at the very start of the line counts.
        if (start.empty() || !ConvertStrToDbl(start, value))
        {
            LogErrorFmt("Could not read number from line {} of {}", i + 1, name);
            return false;
        }
        // Beyond the single-precision range the number stands as an infinity (refused by the checks).
        const bool fits = std::abs(value) <= double(std::numeric_limits<float>::max());
        constexpr float inf = std::numeric_limits<float>::infinity();
        // The range is tested before the cast because converting an out-of-range double to float
        // is undefined. NaN fails that test too, so it is picked out first.
        const float number = std::isnan(value) ? std::numeric_limits<float>::quiet_NaN()
                             : fits            ? static_cast<float>(value)
                                               : (value < 0 ? -inf : inf);
        header.m_Numbers.push_back(number);
    }
    // The count adds one byte per line for its newline. If the last header line has none, used
    // ends up one above size, and the comparison keeps the unsigned subtraction from wrapping.
    header.m_BytesLeft = size > used ? size - used : 0;
    return true;
}

// A count read from the file: it must be finite and no more values than the bytes left can hold
// (each value takes at least one byte). Negative counts are left to the callers' own checks.
bool CountFits(float count, double bytesLeft)
{
    return std::isfinite(count) && std::trunc(double(count)) <= bytesLeft;
}

// A count that passed CountFits, as an int: negative counts become 0 (refused as too few by the
// callers), and the cast never sees a value beyond the int range.
int Count(float value)
{
    // Fractions are dropped: 361.9 becomes 361. A count of 5e9 becomes the largest int.
    return static_cast<int>(
        std::clamp(std::trunc(double(value)), 0.0, double(std::numeric_limits<int>::max())));
}

std::vector<double> ToRadians(const std::vector<double>& degrees)
{
    std::vector<double> out(degrees.size());
    std::transform(degrees.begin(), degrees.end(), out.begin(),
                   [](double d) { return d * std::numbers::pi / 180.0; });
    return out;
}

// Reads one whitespace-separated dB value and converts it to an amplitude: -20 dB gives 0.1. The
// result is checked again because a finite dB value can still overflow: 7000 dB would be 10^350,
// beyond a double.
bool ReadValue(std::istream& in, double& dB, double& linear)
{
    if (!(in >> dB) || !std::isfinite(dB))
        return false;
    linear = std::pow(10.0, dB / 20.0);
    return std::isfinite(linear);
}

// A size that cannot be queried becomes the largest value, so the file is still read and the count
// checks are then not bounded by its length.
std::uint64_t StreamSizeOf(const std::string& filename)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(filename, ec);
    return ec ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(size);
}

// Shared by both table classes; it needs only a LoadTS that takes a stream, a size and a name.
template <typename Table> bool LoadFromFile(Table& table, const std::string& filename)
{
    ReadStream in = OpenInputFile(filename, SInputFile{"Target", "a target-strength table", ""});
    if (!in.is_open() || in.fail())
    {
        LogErrorFmt("Could not open {}", filename);
        return false;
    }
    return table.LoadTS(in, StreamSizeOf(filename), filename);
}

} // namespace

// Both setters write both members, so the linear and dB values stay in step: 0.1 here stores -20
// dB.
void TargetConstTS::SetTSLinear(double value)
{
    m_tsLinear = value;
    m_tsDb = 20.0 * std::log10(value);
}

void TargetConstTS::SetTSdB(double value)
{
    m_tsDb = value;
    m_tsLinear = std::pow(10.0, value / 20.0);
}

bool Target1DTS::LoadTS(const std::string& filename)
{
    return LoadFromFile(*this, filename);
}

bool Target1DTS::LoadTS(std::istream& in, std::uint64_t size, const std::string& name)
{
    try
    {
        SHeader header;
        if (!ReadHeader(in, size, name, 4, header))
            return false;
        if (!CaseInsStringCompare(header.m_Title, kHeader1D))
        {
            LogErrorFmt("Invalid header in {}. This should be \"{}\"", name, kHeader1D);
            return false;
        }
        const float numFreq = header.m_Numbers[0];
        const float numAngles = header.m_Numbers[1];
        // Comes before the vectors are sized, so a huge count in a short file ends in a message
        // instead of a huge allocation.
        if (!CountFits(numAngles, double(header.m_BytesLeft)))
        {
            LogErrorFmt("Number of angles ({}) in {} is out of range or more than the file holds", numAngles,
                        name);
            return false;
        }
        const int n = Count(numAngles);
        // Written as a negation so that a NaN is refused as well as anything above 1.
        if (!(numFreq <= 1.0f))
        {
            LogErrorFmt("Cannot currently handle multiple frequencies");
            return false;
        }
        // The step divides by n - 1, so at least two angles are needed.
        if (n < 2)
        {
            LogErrorFmt("Number of angles must be greater than 1");
            return false;
        }
        if (header.m_Numbers[2] != 0.0f || header.m_Numbers[3] != 360.0f)
        {
            LogErrorFmt("Angle limits must currently be [0, 360]");
            return false;
        }
        std::vector<double> dB(std::size_t(n), 0.0);
        std::vector<double> linear(std::size_t(n), 0.0);
        // Five header lines are already consumed. Values are split by whitespace, so the line
        // number in the message holds when each value stands on its own line.
        std::uint64_t line = 5;
        for (int i = 0; i < n; ++i)
        {
            ++line;
            if (!ReadValue(in, dB[std::size_t(i)], linear[std::size_t(i)]))
            {
                LogErrorFmt("Could not read entry #{} on line {} of {}", i + 1, line, name);
                return false;
            }
        }
        // Only a table read whole replaces the one held.
        m_angleStart = Angle(header.m_Numbers[2]);
        m_angleEnd = Angle(header.m_Numbers[3]);
        m_anglesDeg = math::linspace(m_angleStart.deg(), m_angleEnd.deg(), n);
        m_anglesRad = ToRadians(m_anglesDeg);
        // A table of 361 entries gets a step of 360 / 360 = 1 degree; its first and last entries
        // describe the same direction.
        m_angleStep = (m_angleEnd.deg() - m_angleStart.deg()) / double(n - 1);
        m_tsDb = std::move(dB);
        m_tsLinear = std::move(linear);
        // Uses the new radian angles and linear values, so both members must be filled first.
        m_interp.SetData(m_anglesRad, m_tsLinear);
        return true;
    }
    catch (const std::exception& e)
    {
        // Whatever RethrowShortage does not throw again is logged below and reported as a failed
        // load.
        RethrowShortage();
        LogErrorFmt("{}", e.what());
        return false;
    }
}

double Target1DTS::Response(double, const HorAngle& horizontal, const VerAngle&) const
{
    const double x = horizontal.rad();
    if (m_tsLinear.empty() || !std::isfinite(x))
        return 0.0;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    // The inner fmod leaves a value between -2 pi and 2 pi, the sum makes it non-negative and the
    // outer fmod brings it below 2 pi. For -90 degrees this is -pi/2 + 2 pi = 3 pi/2, or 270
    // degrees, so the lookup stays within the table.
    return m_interp.Data(std::fmod(std::fmod(x, twoPi) + twoPi, twoPi), math::eExtrapZero);
}

bool Target2DTS::LoadTS(const std::string& filename)
{
    return LoadFromFile(*this, filename);
}

bool Target2DTS::LoadTS(std::istream& in, std::uint64_t size, const std::string& name)
{
    try
    {
        SHeader header;
        if (!ReadHeader(in, size, name, 7, header))
            return false;
        if (!CaseInsStringCompare(header.m_Title, kHeader2D))
        {
            LogErrorFmt("Invalid header in {}. This should be \"{}\"", name, kHeader2D);
            return false;
        }
        const float numFreq = header.m_Numbers[0];
        const float numHor = header.m_Numbers[1];
        const float numVer = header.m_Numbers[2];
        // Two counts can each fit while their product does not: 1000 by 1000 needs a million
        // values, which 5000 bytes cannot hold. Negative counts enter the product as 0, since two
        // of them would otherwise multiply to a positive number.
        const double bytes = double(header.m_BytesLeft);
        // The product is bounded in double: it cannot wrap.
        if (!CountFits(numHor, bytes) || !CountFits(numVer, bytes) ||
            std::max(0.0, std::trunc(double(numHor))) * std::max(0.0, std::trunc(double(numVer))) > bytes)
        {
            LogErrorFmt("Number of angles ({} by {}) in {} is out of range or more than the file holds",
                        numHor, numVer, name);
            return false;
        }
        const int nh = Count(numHor);
        const int nv = Count(numVer);
        if (!(numFreq <= 1.0f))
        {
            LogErrorFmt("Cannot currently handle multiple frequencies");
            return false;
        }
        if (nh < 2 || nv < 2)
        {
            LogErrorFmt("Number of angles must be greater than 1");
            return false;
        }
        if (header.m_Numbers[3] != 0.0f || header.m_Numbers[4] != 360.0f)
        {
            LogErrorFmt("Horizontal angle limits must currently be [0, 360]");
            return false;
        }
        if (header.m_Numbers[5] != -90.0f || header.m_Numbers[6] != 90.0f)
        {
            LogErrorFmt("Vertical angle limits must currently be [-90, 90]");
            return false;
        }
        Eigen::MatrixXd dB(nv, nh);
        Eigen::MatrixXd linear(nv, nh);
        std::uint64_t line = 8;
        for (int v = 0; v < nv; ++v)
        {
            for (int h = 0; h < nh; ++h)
            {
                ++line;
                if (!ReadValue(in, dB(v, h), linear(v, h)))
                {
                    LogErrorFmt("Could not read entry #({},{}) on line {} of {}", v + 1, h + 1, line, name);
                    return false;
                }
            }
        }
        // Only a table read whole replaces the one held.
        m_horStart = Angle(header.m_Numbers[3]);
        m_horEnd = Angle(header.m_Numbers[4]);
        m_verStart = Angle(header.m_Numbers[5]);
        m_verEnd = Angle(header.m_Numbers[6]);
        m_horAnglesDeg = math::linspace(m_horStart.deg(), m_horEnd.deg(), nh);
        m_horAnglesRad = ToRadians(m_horAnglesDeg);
        m_verAnglesDeg = math::linspace(m_verStart.deg(), m_verEnd.deg(), nv);
        m_verAnglesRad = ToRadians(m_verAnglesDeg);
        // Both counts are at least 2 here, so neither division is by zero.
        m_horStep = (m_horEnd.deg() - m_horStart.deg()) / double(nh - 1);
        m_verStep = (m_verEnd.deg() - m_verStart.deg()) / double(nv - 1);
        m_tsDb = std::move(dB);
        m_tsLinear = std::move(linear);
        return true;
    }
    catch (const std::exception& e)
    {
        RethrowShortage();
        LogErrorFmt("{}", e.what());
        return false;
    }
}

namespace
{

// (angle - start) / step truncated toward zero and clamped to [0, last]; worked in double, so a NaN
// or a huge angle lands on an end.
Eigen::Index CellIndex(double angle, double start, double step, Eigen::Index last)
{
    const double k = std::trunc((angle - start) / step);
    // Phrased so that NaN fails the comparison and returns 0. With the test against last, the
    // final cast sees only values it can represent.
    if (!(k >= 0.0))
        return 0;
    if (k >= double(last))
        return last;
    return Eigen::Index(k);
}

} // namespace

double Target2DTS::Response(double, const HorAngle& horizontal, const VerAngle& vertical) const
{
    if (m_tsLinear.size() == 0)
        return 0.0;
    // Picks a cell without interpolating. With rows 1 degree apart, a vertical angle of 10.7 gives
    // (10.7 + 90) / 1 = 100.7, so row 100, which holds the values for 10 degrees.
    const Eigen::Index v = CellIndex(vertical.deg(), m_verStart.deg(), m_verStep, m_tsLinear.rows() - 1);
    const Eigen::Index h = CellIndex(horizontal.deg(), m_horStart.deg(), m_horStep, m_tsLinear.cols() - 1);
    return m_tsLinear(v, h);
}

} // namespace talv::targets
