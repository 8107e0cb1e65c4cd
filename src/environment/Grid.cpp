#include "environment/Grid.h"

#include "core/DataFile.h"
#include "core/Files.h"
#include "core/KeyNote.h"
#include "core/Logger.h"
#include "core/Stop.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"
#include "core/WriteStream.h"
#include "environment/PhysicalParams.h"
#include "environment/TokenReader.h"
#include "numerics/Interpolants.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace talv
{

namespace
{
constexpr double kDefaultSoundSpeed = 1500.0;
// The key that names a bottom range profile file: named after each refusal of one.
constexpr const char* kBottomFileKey = "environment.bottom.bathymetryfile";

// Evenly spaced steps: a step d matches the nominal step s when it equals it, when both cancel,
// or when they differ by at most 1 % of their mean.
bool StepMatches(double s, double d)
{
    return d == s || std::fabs(s + d) < 1e-10 || std::fabs((d - s) / ((s + d) * 0.5)) <= 0.01;
}

void MinMaxDepth(const std::vector<Length>& depths, double& zMin, double& zMax)
{
    if (depths.empty())
    {
        zMin = 0;
        zMax = 0;
        return;
    }
    const auto [lo, hi] =
        std::minmax_element(depths.begin(), depths.end(), [](Length a, Length b) { return a.m() < b.m(); });
    zMin = lo->m();
    zMax = hi->m();
}

// A finite length above 0; otherwise an error naming what it is.
bool IsPositiveLength(Length length, const char* what)
{
    if (length.m() > 0 && std::isfinite(length.m()))
    {
        return true;
    }
    LogErrorFmt("Grid - {} must be positive ({} m given)", what, length.m());
    return false;
}

double Metres(const Length& l)
{
    return l.m();
}
double Metres(double v)
{
    return v;
}

// Value at x of the first n points (xs[i], ys[i]): linear between points, the end values held outside
// them, a single point's value everywhere. Binary search, no allocation: it is read per cell and element.
template <typename Y>
double LinearHoldEnds(const std::vector<Length>& xs, const Y* ys, std::size_t n, double x)
{
    if (n == 1 || !(x > xs[0].m()))
    {
        return Metres(ys[0]);
    }
    if (x >= xs[n - 1].m())
    {
        return Metres(ys[n - 1]);
    }
    const auto last = xs.begin() + static_cast<std::ptrdiff_t>(n);
    const auto next =
        std::upper_bound(xs.begin(), last, x, [](double v, const Length& p) { return v < p.m(); });
    const std::size_t j = static_cast<std::size_t>(next - xs.begin()) - 1;
    const double x0 = xs[j].m();
    const double dx = xs[j + 1].m() - x0;
    const double y0 = Metres(ys[j]);
    return dx > 0 ? y0 + (x - x0) * (Metres(ys[j + 1]) - y0) / dx : y0;
}

// Sets a constant interpolant's value; false for any other kind.
bool SetConstant(math::IInterpolant1D* interp, double value)
{
    auto* constant = dynamic_cast<math::Constant1D*>(interp);
    if (constant == nullptr)
    {
        return false;
    }
    constant->SetData(value);
    return true;
}
// Checks the rows of a bottom file: ranges run from the source outwards (a negative one could not be
// saved in the Bellhop form; steps of -dr would pass a spacing test since they cancel dr), and depths
// are positive (the "1D" form, where 0 leaves no water column) or at least not negative (".bty").
bool CheckBottomRows(const std::string& fileName, const std::vector<double>& ranges,
                     const std::vector<double>& depths, const std::vector<std::int64_t>& lines,
                     bool zeroDepthAllowed)
{
    for (std::size_t i = 0; i < ranges.size(); ++i)
    {
        if (!(ranges[i] >= 0.0))
        {
            LogErrorFmt("Grid - Bottom range must not be negative in {}{}", fileName,
                        LineKeyNote(lines[i], kBottomFileKey));
            return false;
        }
        if (i > 0 && ranges[i] < ranges[i - 1])
        {
            LogErrorFmt("Grid - Bottom ranges must not decrease in {}{}", fileName,
                        LineKeyNote(lines[i], kBottomFileKey));
            return false;
        }
        if (zeroDepthAllowed && !(depths[i] >= 0.0))
        {
            LogErrorFmt("Grid - Bottom depth must not be negative in {}{}", fileName,
                        LineKeyNote(lines[i], kBottomFileKey));
            return false;
        }
        if (!zeroDepthAllowed && !(depths[i] > 0.0))
        {
            LogErrorFmt("Grid - Bottom depth must be greater than 0 in {}{}", fileName,
                        LineKeyNote(lines[i], kBottomFileKey));
            return false;
        }
    }
    return true;
}

} // namespace

Grid::Grid()
{
    DefaultInit();
}

Grid::~Grid() = default;

void Grid::DefaultInit()
{
    m_FreqVec = {20000.0};
    m_BottomRanges = {Length(0.0), Length(10000.0)};
    m_SspDepths = {Length(0.0), Length(20.0)};
    m_SspSpeeds = {kDefaultSoundSpeed, kDefaultSoundSpeed};
    m_MeanSoundSpeed = kDefaultSoundSpeed;
    m_BottomDepths = {Length(20.0), Length(20.0)};
    m_SurfaceInterp = std::make_shared<math::Constant1D>(0.0);
    m_BottomInterp = std::make_shared<math::Constant1D>(m_BottomDepths.front().m());
    m_SspInterp = std::make_shared<math::Constant1D>(kDefaultSoundSpeed);
    UpdateInterp();
}

void Grid::UpdateInterp()
{
    // The caller's constant interpolants carry the first profile depth and a surface at depth 0; the
    // grid's own BottomDepth and SoundSpeed read the profile lists.
    SetConstant(m_BottomInterp.get(), m_BottomDepths.empty() ? 0.0 : m_BottomDepths.front().m());
    SetConstant(m_SurfaceInterp.get(), 0.0);
    SetConstant(m_SspInterp.get(), kDefaultSoundSpeed);
}

bool Grid::Init(std::shared_ptr<Bottom> bottom, std::shared_ptr<Surface> surface,
                std::shared_ptr<math::IInterpolant1D> bottomInterp,
                std::shared_ptr<math::IInterpolant1D> surfaceInterp)
{
    if (!bottom || !surface || !bottomInterp || !surfaceInterp)
    {
        LogErrorFmt("Grid - Null pointer passed to initialization function");
        return false;
    }
    if (dynamic_cast<math::Constant1D*>(bottomInterp.get()) == nullptr ||
        dynamic_cast<math::Constant1D*>(surfaceInterp.get()) == nullptr)
    {
        LogErrorFmt("Grid - Bottom and surface interpolants must be of the Constant kind");
        return false;
    }
    m_Bottom = std::move(bottom);
    m_Surface = std::move(surface);
    m_BottomInterp = std::move(bottomInterp);
    m_SurfaceInterp = std::move(surfaceInterp);
    MinMaxDepth(m_BottomDepths, m_ZBtmMin, m_ZBtmMax);
    UpdateInterp();
    m_MeanSoundSpeed = kDefaultSoundSpeed;
    return true;
}

std::uint64_t Grid::NumSSP() const
{
    return m_SspSpeeds.size();
}

bool Grid::SetSSP(const std::vector<Length>& depths, const std::vector<double>& speeds)
{
    if (depths.size() < 2)
    {
        LogErrorFmt("Grid SSP - Input vector dimensions incorrect ({} and {})", depths.size(), speeds.size());
        return false;
    }
    for (std::size_t i = 1; i < depths.size(); ++i)
    {
        // Written as a negated comparison so that a NaN depth is refused as well.
        if (!(depths[i].m() > depths[i - 1].m()))
        {
            LogErrorFmt("Grid SSP - Depth values must be monotonically increasing");
            return false;
        }
    }
    if (speeds.size() != depths.size())
    {
        LogErrorFmt("Grid SSP - Input vector dimensions incorrect ({} and {})", depths.size(), speeds.size());
        return false;
    }
    if (depths.size() > kMaxSspDepths)
    {
        LogErrorFmt("Cannot specify more than {} SSP depths ({} given)", kMaxSspDepths, depths.size());
        return false;
    }
    for (const auto& depth : depths)
    {
        if (depth.m() < 0 || !std::isfinite(depth.m()))
        {
            LogErrorFmt("Grid - Depth input out of range");
            return false;
        }
    }
    for (double speed : speeds)
    {
        // A speed of 0 would make the slowness infinite and the mean speed meaningless.
        if (!(speed > 0) || !std::isfinite(1.0 / speed))
        {
            LogErrorFmt("Grid - SSP input out of range");
            return false;
        }
    }

    m_SspDepths = depths;
    m_SspSpeeds = speeds;
    if (m_SspDepths.front().m() != 0.0)
    {
        LogWarningFmt("Grid SSP - Must have 0 as the first depth. Duplicating first entry at 0m");
        m_SspDepths.insert(m_SspDepths.begin(), Length(0.0));
        m_SspSpeeds.insert(m_SspSpeeds.begin(), m_SspSpeeds.front());
    }

    // Thickness-weighted mean, each layer taking the speed at its lower edge.
    double sum = 0;
    for (std::size_t j = 0; j + 1 < m_SspDepths.size(); ++j)
    {
        sum += (m_SspDepths[j + 1].m() - m_SspDepths[j].m()) * m_SspSpeeds[j + 1];
    }
    m_MeanSoundSpeed = sum / m_SspDepths.back().m();
    return true;
}

bool Grid::SSP(std::uint32_t i, double& depth, double& speed) const
{
    // After SetDepthConst the depth list may be shorter than the speed list.
    if (i >= m_SspSpeeds.size() || i >= m_SspDepths.size())
    {
        LogWarningFmt("Grid - SSP index out of bounds");
        return false;
    }
    depth = m_SspDepths[i].m();
    speed = m_SspSpeeds[i];
    return true;
}

double Grid::SoundSpeed(double range, double depth) const
{
    (void)range;
    // The profile is the same at every range; its depth list may be shorter than its speed list after
    // SetDepthConst, so only the paired points count.
    const std::size_t n = std::min(m_SspDepths.size(), m_SspSpeeds.size());
    return n == 0 ? kDefaultSoundSpeed : LinearHoldEnds(m_SspDepths, m_SspSpeeds.data(), n, depth);
}

double Grid::SoundSlowness(double range, double depth) const
{
    return 1.0 / SoundSpeed(range, depth);
}

double Grid::MeanSoundSpeed() const
{
    return m_MeanSoundSpeed;
}

double Grid::Attenuation(std::uint64_t iFreq, double range, double depth) const
{
    if (iFreq >= m_FreqVec.size())
    {
        LogWarningFmt("Grid - Frequency index {} out of bounds ({} frequencies)", iFreq, m_FreqVec.size());
        return 0;
    }
    return AbsorptionTR9407(m_FreqVec[iFreq], kWaterTemperature, kWaterSalinity, kWaterPH,
                            SoundSpeed(range, depth), depth);
}

bool Grid::SetDepthConst(Length depth)
{
    // A depth of 0 or less would give a sound-speed profile that does not increase in depth.
    if (!IsPositiveLength(depth, "Water depth"))
    {
        return false;
    }
    m_SspDepths = {Length(0.0), depth};
    m_BottomDepths = {depth, depth};
    m_ZBtmMin = depth.m();
    m_ZBtmMax = depth.m();
    UpdateInterp();
    return true;
}

bool Grid::SetDepthConst(SRangeExtent range, SWaterDepth depth)
{
    // Both are checked before anything changes.
    if (!IsPositiveLength(range.range, "Bottom range") || !IsPositiveLength(depth.depth, "Water depth"))
    {
        return false;
    }
    m_BottomRanges = {Length(0.0), range.range};
    return SetDepthConst(depth.depth);
}

bool Grid::ReadBottom(std::string fileName)
{
    if (CaseInsStringCompare(GetExtension(fileName, false), ".bty"))
    {
        return ReadBottomBellhop(fileName);
    }

    auto file = OpenDataFile(fileName, SInputFile{"Grid", "a bathymetry file", kBottomFileKey},
                             fmt::format("Grid - Could not open bottom file {}", fileName));
    if (!file.is_open())
    {
        return false;
    }

    TokenReader reader(file);
    const std::string head = "Grid - Invalid bottom file " + fileName;
    const auto invalid = [&](const char* what) { return RefuseAtLine(head, reader, what, kBottomFileKey); };
    std::string word;
    std::int64_t count = 0;
    if (!reader.Word(word) || word != "1D" || !reader.Integer(count))
    {
        return invalid("the file begins with \"1D\" and the point count");
    }
    if (count < 2)
    {
        LogErrorFmt("Grid - Bottom file must have at least two points ({} in file {}) ({})", count, fileName,
                    kBottomFileKey);
        return false;
    }
    double step = 0;
    if (!reader.Number(step))
    {
        return invalid("the range step (m) follows the point count");
    }
    if (step < 0.1)
    {
        LogErrorFmt("Grid - Bottom delta range incorrect ({} < 0.1) in {}{}", step, fileName,
                    LineKeyNote(reader.Line(), kBottomFileKey));
        return false;
    }

    // Everything is checked before the grid is touched.
    std::vector<double> ranges;
    std::vector<double> depths;
    std::vector<std::int64_t> lines;
    if (!reader.Pairs(count, ranges, depths, &lines))
    {
        return RefuseShortList(head, reader, count,
                               "each point is two numbers, range and depth (m), up to the count the file gives",
                               kBottomFileKey);
    }
    if (!NothingFollows(head, reader, count, kBottomFileKey))
    {
        return false;
    }
    if (!CheckBottomRows(fileName, ranges, depths, lines, false))
    {
        return false;
    }
    for (std::size_t i = 0; i + 1 < ranges.size(); ++i)
    {
        if (!StepMatches(step, ranges[i + 1] - ranges[i]))
        {
            LogErrorFmt("Grid - Bottom ranges incorrect in {} (line {}): each range lies {} m past the one "
                        "before ({})",
                        fileName, lines[i + 1], step, kBottomFileKey);
            return false;
        }
    }
    SetBottomProfile(ranges, 1.0, depths);
    return true;
}

bool Grid::ReadBottomBellhop(const std::string& fileName)
{
    auto file = OpenDataFile(fileName, SInputFile{"Grid", "a bathymetry file", kBottomFileKey},
                             fmt::format("Grid - Could not open bottom file {}", fileName));
    if (!file.is_open())
    {
        return false;
    }

    TokenReader reader(file);
    const std::string head = "Grid - Invalid bottom file " + fileName;
    const auto invalid = [&](const char* what) { return RefuseAtLine(head, reader, what, kBottomFileKey); };
    std::string word;
    if (!reader.Word(word) || word != "'L'")
    {
        return invalid("a \".bty\" file begins with 'L'");
    }
    std::int64_t count = 0;
    if (!reader.Integer(count))
    {
        return invalid("the point count follows 'L'");
    }
    if (count <= 1)
    {
        LogErrorFmt("Grid - Bottom file must have at least two points (line {} has {}) in {} ({})",
                    reader.Line(), count, fileName, kBottomFileKey);
        return false;
    }

    // Ranges are in kilometres; they are read straight into metres from their decimal text, so a
    // profile written by SaveBottom reads back exactly.
    std::vector<double> ranges;
    std::vector<double> depths;
    std::vector<std::int64_t> lines;
    if (!reader.Pairs(count, ranges, depths, &lines, 3))
    {
        return RefuseShortList(
            head, reader, count,
            "each point is two numbers, range (km) and depth (m), up to the count the file gives", kBottomFileKey);
    }
    if (!NothingFollows(head, reader, count, kBottomFileKey))
    {
        return false;
    }
    if (!CheckBottomRows(fileName, ranges, depths, lines, true))
    {
        return false;
    }
    SetBottomProfile(ranges, 1.0, depths);
    return true;
}

void Grid::SetBottomProfile(const std::vector<double>& ranges, double rangeScale,
                            const std::vector<double>& depths)
{
    m_BottomRanges.clear();
    for (double r : ranges)
    {
        m_BottomRanges.emplace_back(r * rangeScale);
    }
    m_BottomDepths = std::vector<Length>(depths.begin(), depths.end());
    UpdateInterp();
}

bool Grid::SaveBottom(std::string fileName)
{
    // The count announces the points written: after SetDepthConst (depth) the range list may be
    // longer than the depth list.
    const std::size_t count = std::min(m_BottomRanges.size(), m_BottomDepths.size());
    return WriteBellhopBottom(fileName, std::span<const Length>(m_BottomRanges.data(), count),
                              std::span<const Length>(m_BottomDepths.data(), count));
}

bool Grid::WriteBellhopBottom(const std::string& fileName, std::span<const Length> ranges,
                              std::span<const Length> depths)
{
    // Made while no stop can begin: a stop removes the run folder it lies in with what it knows of.
    WriteStream file;
    CreateUnlessStopped([&]()
                        { file.open(std::filesystem::path(fileName), std::ios::out | std::ios::trunc); });
    if (!file.is_open())
    {
        LogErrorFmt("{}", RefusedOpenText(
                              fmt::format("Grid - Could not open bathymetry file {} for saving", fileName),
                              fileName, true));
        return false;
    }
    const std::size_t count = std::min(ranges.size(), depths.size());
    std::string text = fmt::format("'L'\n{}\n", count);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            text += '\n';
        }
        // Ranges in kilometres and depths in metres, each in the shortest text that reads back as
        // exactly the stored value.
        text += FormatScaledDecimal(ranges[i].m(), 3);
        text += ' ';
        text += FormatScaledDecimal(depths[i].m(), 0);
    }
    file << text;
    file.close();
    if (file.fail())
    {
        LogErrorFmt("{}", RefusedText(fmt::format("Grid - Could not write bathymetry file {}", fileName),
                                      file.Error()));
        return false;
    }
    return true;
}

double Grid::RangeMin() const
{
    return m_BottomRanges.front().m();
}

double Grid::RangeMax() const
{
    return m_BottomRanges.back().m();
}

double Grid::ZSrfMin() const
{
    return 0;
}

double Grid::ZSrfMax() const
{
    return 0;
}

double Grid::ZBtmMin() const
{
    return m_ZBtmMin;
}

double Grid::ZBtmMax() const
{
    return m_ZBtmMax;
}

double Grid::SurfaceDepth(double range) const
{
    return m_SurfaceInterp->Data(range, math::eExtrapZero);
}

double Grid::BottomDepth(double range) const
{
    const std::size_t n = std::min(m_BottomRanges.size(), m_BottomDepths.size());
    if (n == 0)
    {
        return m_BottomInterp->Data(range, math::eExtrapZero);
    }
    return LinearHoldEnds(m_BottomRanges, m_BottomDepths.data(), n, range);
}

bool Grid::SetWind(const Eigen::Vector3d& position, Speed speed)
{
    (void)position;
    if (speed.mps() < 0)
    {
        LogErrorFmt("Wind speed of {} m/s is invalid", speed.mps());
        return false;
    }
    m_Wind = speed.mps();
    return true;
}

double Grid::Wind(const Eigen::Vector3d& position) const
{
    (void)position;
    return m_Wind;
}

bool Grid::SetTempDifference(const Eigen::Vector3d& position, double difference)
{
    (void)position;
    m_TempDifference = difference;
    return true;
}

double Grid::TempDifference(const Eigen::Vector3d& position) const
{
    (void)position;
    return m_TempDifference;
}

bool Grid::SetRainRate(const Eigen::Vector3d& position, double rate)
{
    (void)position;
    if (rate < 0)
    {
        LogErrorFmt("Rain rate of {} mm/hour is invalid", rate);
        return false;
    }
    m_RainRate = rate;
    return true;
}

double Grid::RainRate(const Eigen::Vector3d& position) const
{
    (void)position;
    return m_RainRate;
}

bool Grid::SetFreqVec(const std::vector<double>& freqs)
{
    for (double f : freqs)
    {
        if (!(f > 0))
        {
            LogErrorFmt("Grid - Frequencies must be positive");
            return false;
        }
    }
    m_FreqVec = freqs;
    return true;
}

const std::vector<double>& Grid::FreqVec() const
{
    return m_FreqVec;
}

void Grid::SetUseAttenuation(bool use)
{
    m_bUseAttenuation = use;
}

bool Grid::UseAttenuation() const
{
    return m_bUseAttenuation;
}

double Grid::GetVlmAtn(double a, double b, double depth, double frequency) const
{
    (void)a;
    (void)b;
    (void)depth;
    (void)frequency;
    return 0;
}

} // namespace talv
