// Bounds on what a configuration may ask of the machine.

#include "simulation/setup/SizeBounds.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "core/os/MemoryBudget.h"
#include "numerics/Units.h"
#include "processing/Beamformer.h"
#include "propagation/Eigenrays.h"
#include "simulation/setup/KeyReaders.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace talv
{

namespace
{

constexpr double kComplexBytes = 16.0;

// A byte count for a message; sizes beyond what the byte formatter takes are shown as numbers.
std::string BytesText(double bytes)
{
    if (bytes >= 0.0 && bytes < 1.0e18)
        return ByteSizeString(static_cast<unsigned long>(bytes));
    return fmt::format("{:.3g} bytes", bytes);
}

} // namespace

namespace
{

// MemoryText with `decimals` decimals (1: its own figure), more for a figure that must read apart from
// another: a count of bytes gets decimals - 1, and above 10 GB the whole count of bytes is given.
std::string MemoryTextTo(double bytes, int decimals)
{
    constexpr double kKibibyte = 1024.0;
    constexpr double kMegabyte = 1024.0 * kKibibyte;
    // Below a tenth of a megabyte the figure would read 0.0 MB.
    if (bytes >= 0.0 && bytes < kKibibyte)
        return fmt::format("{:.{}f} bytes", bytes, decimals - 1);
    if (bytes >= 0.0 && bytes < 0.1 * kMegabyte)
        return fmt::format("{:.{}f} KiB", bytes / kKibibyte, decimals);
    if (bytes >= 0.0 && bytes < 10240.0 * kMegabyte)
        return fmt::format("{:.{}f} MB", bytes / kMegabyte, decimals);
    if (decimals > 1 && bytes < 1.0e18)
        return fmt::format("{:.0f} bytes", bytes);
    return BytesText(bytes);
}

} // namespace

std::string MemoryText(double bytes)
{
    return MemoryTextTo(bytes, 1);
}

std::pair<std::string, std::string> MemoryTextsApart(double first, double second)
{
    constexpr int kMostDecimals = 9;
    for (int decimals = 1;; ++decimals)
    {
        std::pair<std::string, std::string> texts{MemoryTextTo(first, decimals),
                                                  MemoryTextTo(second, decimals)};
        if (texts.first != texts.second || first == second || decimals == kMostDecimals)
            return texts;
    }
}

double RunMemoryBound()
{
    return static_cast<double>(os::RunMemoryBudget().m_Bytes);
}

bool FitsInMemory(const char* part, const std::string& what, double bytes, const std::string& keys,
                  bool sayFits)
{
    // Read at each check: what the control group holds changes as the set-up allocates.
    const os::SMemoryBudget budget = os::RunMemoryBudget();
    const double bound = static_cast<double>(budget.m_Bytes);
    if (bytes <= bound)
    {
        if (sayFits)
        {
            const auto [need, most] = MemoryTextsApart(bytes, bound);
            LogEntryFmt("{} - {} needs {} beside the {} the process holds; at most {} ({})", part, what, need,
                        MemoryText(static_cast<double>(os::ResidentBytes().value_or(0))), most,
                        os::MemoryBoundText(budget));
        }
        return true;
    }
    const auto [need, most] = MemoryTextsApart(bytes, bound);
    LogErrorFmt("{} - {} needs {}; at most {} ({}) ({})", part, what, need, most, os::MemoryBoundText(budget),
                keys);
    return false;
}

bool HeightFieldFits(const char* part, double spanX, double dx, double spanY, double dy, double bytesPerSample,
                     const std::string& keys)
{
    const double nx = std::trunc(std::fabs(spanX) / dx) + 1.0;
    const double ny = std::trunc(std::fabs(spanY) / dy) + 1.0;
    const double samples = nx * ny;
    if (!(samples <= kMaxHeightFieldSamples))
    {
        LogErrorFmt("{} - Grid of {} x {} samples; at most {} samples ({})", part, CountText(nx), CountText(ny),
                    CountText(kMaxHeightFieldSamples), keys);
        return false;
    }
    return FitsInMemory(part, fmt::format("A grid of {} x {} samples", CountText(nx), CountText(ny)),
                        samples * bytesPerSample, keys);
}

double StoreBytes(double rows, double samples)
{
    return rows * samples * kComplexBytes;
}

double EigenrayTableBytes(double pairs)
{
    // Three blocks a pair (the table with its owner's counts, its list of cells, the cell's rays), each
    // with an allocator header of two words.
    constexpr double kHeader = 2.0 * sizeof(void*);
    constexpr double perPair = sizeof(std::shared_ptr<Eigenrays>) + sizeof(Eigenrays) + 2.0 * sizeof(long) +
                               sizeof(Eigenrays::RayList) + sizeof(SEigenray) + 3.0 * kHeader;
    return pairs * perPair;
}

bool PingCountFits(double pings, const std::string& keys)
{
    if (pings <= kMaxPings)
        return true;
    LogErrorFmt("Platform - {} pings; at most {} ({})", CountText(pings), CountText(kMaxPings), keys);
    return false;
}

bool FitsOnDisk(const char* part, const std::string& what, double bytes, const std::string& keys)
{
    if (bytes <= kMaxWrittenFileBytes)
        return true;
    LogErrorFmt("{} - {} would write {}; at most {} a file ({})", part, what, BytesText(bytes),
                BytesText(kMaxWrittenFileBytes), keys);
    return false;
}

double ImagePixels(double rows, double samples, std::optional<eBeamformerKind> beamformer, double numAngles)
{
    if (beamformer == eBeamformerKind::PhaseShift)
        return numAngles * samples;
    return rows * samples;
}

namespace
{

// Bytes each thread of the parallel loops adds while the pings run and the image is formed: the
// stack its deepest loop touches, its allocator arena's first pages, its row and column buffers of
// the transforms and its share of a ping's work buffers. Measured: 0.6 to 0.8 MB a thread.
constexpr double kThreadBytes = 0.75 * 1024 * 1024;

// Bytes the run adds whatever its size once the set-up has checked it: the transform plans, the HDF5
// library's first use, the occlusion scene and eigenray tables of the examples' scenes, the reverberation
// tables, the log. Measured: up to 8 MB beyond the threads' share.
constexpr double kRunBytes = 10.0 * 1024 * 1024;

// Bytes each ping adds beside its trajectory rows: its motion, navigation, time and INS records and
// the copies the stave writer's and the beamformer's parameter records take of them. Measured: about
// 5 KB a ping.
constexpr double kPingBytes = 6.0 * 1024;

// The largest moment of the omega-k beamformer on a store of `store` bytes, the store itself
// included, and the image it leaves. The stave is copied only where a step changes it: to baseband
// it, to drop the rows one ping shares with the next, to pad the rows to three times their count.
// The spectrum of the (padded) copy and the band taken out of it are alive together, beside that copy.
struct SBeamformed
{
    double m_Peak = 0.0;
    double m_Image = 0.0;
};

SBeamformed OmegaKPeak(const SImagingRun& run, double store)
{
    const double staveBytes = run.m_Samples * kComplexBytes;
    double held = 0.0;     // the beamformer's working copy
    double source = store; // what the next step reads
    double peak = store;
    if (!run.m_bBasebanded)
    {
        held = store;
        peak = store + held;
    }
    const double n = std::max(run.m_ElementsAlongTrack, 1.0);
    if (run.m_Overlap > 0.0)
    {
        // An overlap that cannot be dropped leaves a copy of every row.
        const double rows = run.m_Overlap <= std::floor(n / 2.0)
                                ? run.m_Overlap + (n - run.m_Overlap) * std::floor(run.m_Rows / n)
                                : run.m_Rows;
        const double kept = rows * staveBytes;
        peak = std::max(peak, store + held + kept);
        held = kept;
        source = kept;
    }
    if (run.m_bPadAlongTrack)
    {
        peak = std::max(peak, store + held + 3.0 * source);
        held = 3.0 * source;
        source = held;
    }
    // The spectrum and the band taken out of it beside the copy (each thread's row and column
    // buffers are in the threads' share).
    peak = std::max(peak, store + held + 2.0 * source);
    return {peak, run.m_bPadAlongTrack ? source / 3.0 : source};
}

// What the run adds whatever it keeps: its pings' records, its threads and the libraries' first use.
double FixedBytes(const SImagingRun& run)
{
    return run.m_Pings * kPingBytes + run.m_Threads * kThreadBytes + kRunBytes;
}

} // namespace

double ImagingPeakBytes(const SImagingRun& run)
{
    const double store = run.m_bStore ? StoreBytes(run.m_Rows, run.m_Samples) : 0.0;
    // The pings and the stave file hold the store and the threads' work.
    double peak = store;
    if (run.m_bStore && run.m_bBeamform)
    {
        // The matched filter and the range gain work in place; the motion correction writes a
        // corrected copy before the store is let go.
        if (run.m_bTrCorrection)
            peak = std::max(peak, 2.0 * store);
        // A beamformer the factory does not make is refused when the chain is set up: the image is
        // counted for the ones it makes.
        if (!run.m_Beamformer)
            return peak + FixedBytes(run);
        SBeamformed formed;
        switch (*run.m_Beamformer)
        {
        case eBeamformerKind::OmegaK:
            formed = OmegaKPeak(run, store);
            break;
        case eBeamformerKind::PhaseShift:
        {
            // A copy of the last ping's rows when the store holds more, the image and the copy
            // it is returned in.
            const double image = run.m_Angles * run.m_Samples * kComplexBytes;
            const double lastPing = run.m_Rows > run.m_ElementsPerPing
                                        ? run.m_ElementsPerPing * run.m_Samples * kComplexBytes
                                        : 0.0;
            formed = {store + lastPing + 2.0 * image, image};
            break;
        }
        case eBeamformerKind::Magnitude:
            // Beside the store its real values and the image made of them, then the image and the
            // copy it is returned in.
            formed = {3.0 * store, store};
            break;
        }
        peak = std::max(peak, formed.m_Peak);
        // The store stays until the image is written (the image takes its place by a swap); the gain
        // works on a real copy of the image.
        const double pixels = formed.m_Image / kComplexBytes;
        if (run.m_bTvg)
            peak = std::max(peak, store + formed.m_Image + 8.0 * pixels);
        // The HDF5 image: single-precision copies (the list's, the sensor's), magnitude and phase
        // and the laid-out buffer of one of them. Text and JSON are written row by row.
        const double writer = IsHdf5FileName(run.m_ImageFile) ? 28.0 * pixels : 0.0;
        peak = std::max(peak, store + formed.m_Image + writer);
    }
    return peak + FixedBytes(run);
}

double ImageFileBytesPerPixel(const std::string& fileName)
{
    return IsHdf5FileName(fileName) ? 8.0 : 30.0;
}

bool FrequencyInRange(const char* part, const char* what, double hz, const std::string& key)
{
    if (hz > 0.0 && hz <= kMaxSonarFrequency)
        return true;
    LogErrorFmt("{} - {} of {} Hz is outside 0 Hz (excluded) to {}Hz ({})", part, what, hz, UnitsSI(kMaxSonarFrequency),
                key);
    return false;
}

bool CrossResFits(double crossRes, double rangeMax)
{
    // The fast layout reaches 1.2 times the one-way range of the window's end on either side.
    const double patches = 2.4 * rangeMax / crossRes;
    if (patches <= kMaxPatchesPerRow)
        return true;
    LogErrorFmt("Imaging simulation - cross_res of {} m gives {} patches per row over {} m of range; at most "
                "{} (environment.bottom.cross_res)",
                MeasureText(crossRes), CountText(patches), MeasureText(rangeMax),
                CountText(kMaxPatchesPerRow));
    return false;
}

bool EigenrayGridFits(double rangeMax, double rangeInc, double depthSpan, double depthInc)
{
    const double ranges = std::floor(rangeMax / rangeInc) + 1.0;
    const double depths = std::trunc(std::fabs(depthSpan) / depthInc) + 1.0;
    const double cells = ranges * depths;
    const char* const keys =
        "propagation.depth_inc, propagation.range_inc, propagation.range_max, propagation.eigenrays";
    if (!(cells <= kMaxEigenrayCells))
    {
        LogErrorFmt(
            "Imaging simulation - The 2-D eigenray table of {} ranges x {} depths has {} cells; at most "
            "{} ({})",
            CountText(ranges), CountText(depths), CountText(cells), CountText(kMaxEigenrayCells), keys);
        return false;
    }
    // Each cell's list and its one ray at the least, with the allocator's header of two words.
    constexpr double perCell = sizeof(Eigenrays::RayList) + sizeof(SEigenray) + 2.0 * sizeof(void*);
    return FitsInMemory("Imaging simulation",
                        fmt::format("The 2-D eigenray table of {} cells", CountText(cells)), cells * perCell,
                        keys);
}

bool RayOffsetFits(double offset, const std::string& key)
{
    if (offset <= kMaxRayOffset)
        return true;
    LogErrorFmt("Occlusion - Ray offset of {} m is above {} m, the span of the largest scene ({})", offset,
                CountText(kMaxRayOffset), key);
    return false;
}

bool RangeStepsFit(double rangeMin, double rangeMax, double rangeInc)
{
    if (!(rangeMin <= rangeMax))
    {
        LogErrorFmt("Propagation - range minimum of {} m is above the maximum of {} m "
                    "(propagation.range_min, propagation.range_max)",
                    MeasureText(rangeMin), MeasureText(rangeMax));
        return false;
    }
    // A step past the span gives one range, and an outside program would take it as its integration
    // step over the whole span: a typing mistake either way.
    if (rangeMax > rangeMin && rangeInc > rangeMax - rangeMin)
    {
        LogErrorFmt("Propagation - range step of {} m is larger than the span of {} m to {} m "
                    "(propagation.range_inc)",
                    MeasureText(rangeInc), MeasureText(rangeMin), MeasureText(rangeMax));
        return false;
    }
    const double steps = std::floor((rangeMax - rangeMin) / rangeInc) + 1.0;
    if (steps <= kMaxRangeSteps)
        return true;
    LogErrorFmt("Propagation - {} m to {} m in steps of {} m gives {} ranges; at most {} "
                "(propagation.range_max, propagation.range_inc)",
                MeasureText(rangeMin), MeasureText(rangeMax), MeasureText(rangeInc), CountText(steps),
                CountText(kMaxRangeSteps));
    return false;
}

bool RayPointsFit(double rays, double rangeMin, double rangeMax, double rangeInc)
{
    const double points = rays * (std::floor((rangeMax - rangeMin) / rangeInc) + 1.0);
    if (points <= kMaxRayPoints)
        return true;
    LogErrorFmt("Ray trace - {} rays over {} m to {} m in steps of {} m give {} ray points; at most {} "
                "(propagation.range_max, propagation.range_inc, propagation.angle_inc)",
                CountText(rays), MeasureText(rangeMin), MeasureText(rangeMax), MeasureText(rangeInc),
                CountText(points), CountText(kMaxRayPoints));
    return false;
}

std::string KeyGiven(const config::Config* config, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
    {
        if (config != nullptr && config->KeyExists(key))
            return key;
    }
    return keys.size() > 0 ? *keys.begin() : std::string();
}

std::optional<double> SampleFrequencyGiven(const config::Config* config)
{
    // Read in this order; a message names the key read, else the current name.
    std::string key;
    const std::optional<double> fs =
        ConfigUnitValueOf(config, eUnits::Hertz, key, "sonars.receiver.fs", "sonars.receiver.sample_freq",
                          "sonars.receiver.sample_frequency");
    if (!fs)
    {
        // A value given but unreadable is refused as given (by the unit reader, or KeysReadable), not
        // said missing.
        const std::string given = KeyGiven(config, {"sonars.receiver.fs", "sonars.receiver.sample_freq",
                                                    "sonars.receiver.sample_frequency"});
        if (config != nullptr && config->KeyExists(given))
            KeysReadable(*config);
        else
            LogErrorFmt("Sampling frequency not specified (sonars.receiver.sample_frequency)");
        return std::nullopt;
    }
    if (!(*fs > 0.0))
    {
        LogErrorFmt("Sampling frequency of {} Hz is given but not above 0 ({})", MeasureText(*fs), key);
        return std::nullopt;
    }
    return fs;
}

} // namespace talv
