// Bounds on what a configuration may ask of the machine.

#include "simulation/setup/SizeBounds.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/MemoryBudget.h"
#include "core/StringUtilities.h"
#include "numerics/Units.h"
#include "propagation/Eigenrays.h"

#include <cmath>
#include <memory>

namespace talv
{

namespace
{

// A byte count for a message; sizes beyond what the byte formatter takes are shown as numbers.
std::string BytesText(double bytes)
{
    if (bytes >= 0.0 && bytes < 1.0e18)
        return ByteSizeString(static_cast<unsigned long>(bytes));
    return fmt::format("{:.3g} bytes", bytes);
}

} // namespace

double RunMemoryBound()
{
    return static_cast<double>(os::RunMemoryBudget().m_Bytes);
}

bool FitsInMemory(const char* part, const std::string& what, double bytes, const std::string& keys)
{
    // Read at each check: what the control group holds changes as the set-up allocates.
    const os::SMemoryBudget budget = os::RunMemoryBudget();
    const double bound = static_cast<double>(budget.m_Bytes);
    if (bytes <= bound)
        return true;
    LogErrorFmt("{} - {} needs {}; at most {} ({}) ({})", part, what, BytesText(bytes), BytesText(bound),
                os::MemoryBoundText(budget), keys);
    return false;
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

namespace
{

template <std::size_t N> bool IsBeamformer(const std::string& name, const char* const (&names)[N])
{
    for (const char* n : names)
    {
        if (CaseInsStringCompare(name, n))
            return true;
    }
    return false;
}

// The factory's names of the two beamformers whose buffers differ from the store's size.
constexpr const char* kPhaseShiftNames[] = {"phase shift", "phase"};
constexpr const char* kOmegaKNames[] = {"wk", "OmegaK", "\u03c9-k"};

} // namespace

double ImagePixels(double rows, double samples, const std::string& beamformer, double numAngles)
{
    if (IsBeamformer(beamformer, kPhaseShiftNames))
        return numAngles * samples;
    return rows * samples;
}

double PostProcessBytes(double rows, double samples, const std::string& beamformer, double numAngles,
                        bool padAlongTrack)
{
    constexpr double kComplex = 16.0;
    const double store = rows * samples * kComplex;
    const double image = ImagePixels(rows, samples, beamformer, numAngles) * kComplex;
    double beamforming = image;
    if (IsBeamformer(beamformer, kOmegaKNames))
        beamforming = (padAlongTrack ? 9.0 : 3.0) * store; // padded rows, spectrum, band kept
    // One working copy of the store, the beamformer's buffers and the image, and the gain's two
    // real copies of the image.
    return store + beamforming + image + image;
}

double ImageFileBytesPerPixel(const std::string& fileName)
{
    const std::string extension = StringToLower(GetExtension(fileName));
    return extension == ".h5" || extension == ".hdf5" ? 8.0 : 30.0;
}

bool FrequencyInRange(const char* part, const char* what, double hz, const std::string& key)
{
    if (hz > 0.0 && hz <= kMaxSonarFrequency)
        return true;
    LogErrorFmt("{} - {} of {} Hz is outside 0 to {}Hz ({})", part, what, hz, UnitsSI(kMaxSonarFrequency),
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
    if (key.empty())
        key = "sonars.receiver.sample_frequency";
    if (!fs)
    {
        LogErrorFmt("Sampling frequency not specified ({})", key);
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
