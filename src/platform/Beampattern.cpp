#include "platform/Beampattern.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "numerics/Units.h"
#include "platform/Transducer.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>

namespace talv
{

namespace
{
// Reads n table values; false after the error entry naming the first value that cannot be read.
bool ReadTable(std::istream& in, std::uint64_t n, std::vector<double>& table)
{
    table.clear();
    for (std::uint64_t i = 0; i < n; ++i)
    {
        double v = 0.0;
        if (!(in >> v) || !std::isfinite(v))
        {
            LogErrorFmt("Beampattern - could not read entry ({})", i);
            return false;
        }
        table.push_back(v);
    }
    return true;
}
} // namespace

std::optional<Beampattern> ReadTextBeampattern(const std::string& filename)
{
    ReadStream in = OpenInputFile(filename, SInputFile{"User transducer", "a beam-pattern file", ""});
    if (!in)
    {
        LogErrorFmt("User transducer - could not load file {}", filename);
        return std::nullopt;
    }
    double count = 0.0;
    double minAngle = 0.0;
    double maxAngle = 0.0;
    if (!(in >> count >> minAngle >> maxAngle))
    {
        LogErrorFmt("User transducer - Could not read file header");
        return std::nullopt;
    }
    // The count must be a whole number the file can hold: every value takes at least two characters.
    const double fileSize = static_cast<double>(GetFileSize(filename));
    if (!(minAngle >= -90.0) || !(maxAngle <= 90.0) || !(count >= 2.0) || count != std::floor(count) ||
        count > fileSize / 2.0 + 1.0)
    {
        LogErrorFmt("User transducer - Header values out of range");
        return std::nullopt;
    }
    const auto n = static_cast<std::uint64_t>(count);
    Beampattern pattern;
    if (!ReadTable(in, n, pattern.m_DiHorizontal) || !ReadTable(in, n, pattern.m_DiVertical))
    {
        return std::nullopt;
    }
    pattern.m_MinAngle = Angle(minAngle);
    pattern.m_MaxAngle = Angle(maxAngle);
    return pattern;
}

std::optional<Beampattern> ReadConfigFileBeampattern(const config::Config& config, const std::string& prefix)
{
    const std::string minKey = prefix + ".beampattern.min_angle";
    const std::string maxKey = prefix + ".beampattern.max_angle";
    const std::string horKey = prefix + ".beampattern.di_horizontal";
    const std::string verKey = prefix + ".beampattern.di_vertical";
    const std::optional<double> minAngle = ConfigUnitValue(&config, eUnits::Degrees, minKey);
    const std::optional<double> maxAngle = ConfigUnitValue(&config, eUnits::Degrees, maxKey);
    const std::optional<std::vector<double>> horizontal = config.GetKeyFloatVector(horKey);
    const std::optional<std::vector<double>> vertical = config.GetKeyFloatVector(verKey);
    bool ok = true;
    const auto report = [&ok](bool found, const std::string& key)
    {
        if (!found)
        {
            LogErrorFmt("Beampattern - could not read entry ({})", key);
            ok = false;
        }
    };
    report(minAngle.has_value(), minKey);
    report(maxAngle.has_value(), maxKey);
    report(horizontal.has_value(), horKey);
    report(vertical.has_value(), verKey);
    if (!ok)
    {
        return std::nullopt;
    }
    if (horizontal->size() != vertical->size())
    {
        LogErrorFmt("Beampattern - expected length of di_horizontal equal to di_vertical ({} != {})",
                    horizontal->size(), vertical->size());
        return std::nullopt;
    }
    return Beampattern{*horizontal, *vertical, Angle(*minAngle), Angle(*maxAngle)};
}

std::optional<Beampattern> ReadConfigFileBeampattern(const std::shared_ptr<config::Config>& config,
                                                     const std::string& prefix)
{
    if (!config)
    {
        return std::nullopt;
    }
    return ReadConfigFileBeampattern(*config, prefix);
}

bool WriteBeamPattern(const std::string& filename, const std::shared_ptr<Transducer>& element)
{
    if (!element)
    {
        LogErrorFmt("Could not write beam pattern file {} - no element", filename);
        return false;
    }
    const bool bWritten = WriteOutputFile(
        filename,
        {fmt::format("Could not open beam pattern file {} for writing", filename),
         fmt::format("Could not write beam pattern file {}", filename)},
        [&element](std::ostream& out)
        {
            const double f = element->Frequency();
            for (int v = -90; v <= 90; ++v)
            {
                for (int h = -90; h <= 90; ++h)
                {
                    const double d = element->GetDirectivity(f, 1000.0, HorAngle(h), VerAngle(v));
                    out << std::setprecision(8) << static_cast<double>(v) << ' ' << static_cast<double>(h)
                        << ' ' << std::setprecision(12) << d << '\n';
                }
            }
            return true;
        });
    if (!bWritten)
        return false;
    LogEntryFmt("Succesfully wrote beam pattern to {}", filename);
    return true;
}

} // namespace talv
