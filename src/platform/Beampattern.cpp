/*
 * Reads a beam pattern from a text file or from configuration keys, and samples an element's
 * directivity into a text file. A text file passes through one word reader in a fixed order: the
 * three header words, the horizontal table, the vertical table, then a check that nothing follows.
 * Both readers give an empty optional on failure, so a caller never receives a partly filled
 * pattern. Neither of them calls BeampatternFault, which holds the rules on finite values, on the
 * order of the angles and on their spacing.
 */
#include "platform/Beampattern.h"

#include "config/Config.h"
#include "core/DataFile.h"
#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "numerics/Units.h"
#include "platform/Transducer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>

namespace talv
{

namespace
{
// Reads n table values; false after the error entry naming the first value that cannot be read, counted
// from 1, with its line.
bool ReadTable(DataWords& words, std::uint64_t n, const char* table, const std::string& filename,
               const std::string& key, std::vector<double>& values)
{
    // On failure the entries read so far stay in the vector; the caller drops the whole pattern.
    values.clear();
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // Declared inside the loop so that it starts empty for each entry: the message below takes
        // an empty word as a file that ended early and describes any other word as a bad number.
        std::string word;
        double v = 0.0;
        if (!words.NextWord(word) || !FiniteNumberWord(word, v))
        {
            // Leaves before the entry below, so that a failed read is not described as a file cut
            // short.
            if (words.ReadFailed())
                return false;
            LogErrorFmt("Beampattern - could not read entry {} of the {} table of \"{}\" ({}): each of the "
                        "two tables holds {} finite numbers{}",
                        i + 1, table, filename,
                        word.empty() ? fmt::format("the file is cut short at line {}", words.Line())
                                     : fmt::format("line {}: {}", words.Line(), NumberWordFault(word)),
                        n, KeyNote(key));
            return false;
        }
        values.push_back(v);
    }
    return true;
}

// What is wrong with a file's header, its count being at most `most`; empty when nothing is.
std::string HeaderFault(double count, double minAngle, double maxAngle, double most)
{
    // The negated comparisons also refuse NaN, which a plain "less than" would let through.
    // Exactly -90 and 90 pass, and the two angles are not compared with each other here.
    if (!(minAngle >= -90.0))
        return fmt::format("the minimum angle of {}° is below -90°", minAngle);
    if (!(maxAngle <= 90.0))
        return fmt::format("the maximum angle of {}° is above 90°", maxAngle);
    // 181 passes; 1, 2.5 and NaN do not.
    if (!(count >= 2.0) || count != std::floor(count))
        return fmt::format("the entry count of {} is not a whole number of 2 or more", count);
    // Bounds the count before it is converted to an integer and used as the length of the read.
    if (count > most)
        return fmt::format("the entry count of {} is more than the file holds", count);
    return {};
}
} // namespace

// Returns the text of the first fault found, or an empty string when the tables and angles can be
// used. The order matters: the length test comes first because the spacing below divides by the
// length less one.
std::string BeampatternFault(const std::vector<double>& horizontal, const std::vector<double>& vertical,
                             Angle minAngle, Angle maxAngle)
{
    if (horizontal.size() < 2)
        return fmt::format("Beam pattern needs at least two entries ({} given)", horizontal.size());
    if (vertical.size() != horizontal.size())
        return fmt::format("Beam pattern tables differ in length ({} != {})", horizontal.size(),
                           vertical.size());
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!std::all_of(horizontal.begin(), horizontal.end(), finite) ||
        !std::all_of(vertical.begin(), vertical.end(), finite))
        return "Beam pattern values must be finite";
    // Equal angles are refused as well, since they span no range. For -90 to 90 with 181 entries
    // the step below is 180 / 180 = 1 degree.
    if (!std::isfinite(minAngle.deg()) || !std::isfinite(maxAngle.deg()) ||
        !(maxAngle.deg() > minAngle.deg()))
        return fmt::format("Beam pattern maximum angle {} must be above minimum angle {}", maxAngle.deg(),
                           minAngle.deg());
    // A range so narrow that the spacing of the entries rounds to zero leaves no angle to look up by.
    const double step = (maxAngle.deg() - minAngle.deg()) / static_cast<double>(horizontal.size() - 1);
    if (!(step > 0.0))
        return fmt::format("Beam pattern angle range {} to {} is too narrow for {} entries", minAngle.deg(),
                           maxAngle.deg(), horizontal.size());
    return {};
}

std::optional<Beampattern> ReadTextBeampattern(const std::string& filename, const std::string& key)
{
    ReadStream in = OpenDataFile(filename, SInputFile{"User transducer", "a beam-pattern file", key},
                                 fmt::format("User transducer - could not load file {}", filename));
    // No entry is made here; the text for a file that could not be loaded was already handed to
    // OpenDataFile.
    if (!in)
    {
        return std::nullopt;
    }
    double count = 0.0;
    double minAngle = 0.0;
    double maxAngle = 0.0;
    DataWords words(in, false);
    std::string header[3];
    // Short-circuit evaluation takes the words in file order, count, minimum, maximum, and
    // converts them only once all three are there.
    if (!words.NextWord(header[0]) || !words.NextWord(header[1]) || !words.NextWord(header[2]) ||
        !FiniteNumberWord(header[0], count) || !FiniteNumberWord(header[1], minAngle) ||
        !FiniteNumberWord(header[2], maxAngle))
    {
        if (words.ReadFailed())
            return std::nullopt;
        LogErrorFmt("User transducer - Could not read file header of \"{}\" (line {}): the file begins with "
                    "the entry count and the minimum and maximum angles (°){}",
                    filename, std::max<std::uint64_t>(words.Line(), 1), KeyNote(key));
        return std::nullopt;
    }
    // The count must be a whole number the file can hold: every value takes at least two characters.
    const double fileSize = static_cast<double>(GetFileSize(filename));
    // The added 1 leaves room for a last value with no separator after it: a file of 20 bytes
    // gives a limit of 11. This is only an upper bound; a file with fewer values than its count
    // says is caught by ReadTable.
    if (const std::string fault = HeaderFault(count, minAngle, maxAngle, fileSize / 2.0 + 1.0);
        !fault.empty())
    {
        LogErrorFmt("User transducer - Header values out of range in \"{}\": {}{}", filename, fault,
                    KeyNote(key));
        return std::nullopt;
    }
    // Exact, because HeaderFault has let through only whole numbers of 2 or more.
    const auto n = static_cast<std::uint64_t>(count);
    Beampattern pattern;
    // Both calls advance the same reader, so the horizontal table must be read first; swapping
    // them would exchange the tables without an error.
    if (!ReadTable(words, n, "horizontal", filename, key, pattern.m_DiHorizontal) ||
        !ReadTable(words, n, "vertical", filename, key, pattern.m_DiVertical))
    {
        return std::nullopt;
    }
    // Whatever follows the two tables is not part of a pattern: the file is refused, not cut.
    std::string extra;
    // The good case is NextWord finding nothing without a read failure, which leaves the word
    // empty and skips the refusal below.
    if (!words.NextWord(extra) && words.ReadFailed())
    {
        return std::nullopt;
    }
    if (!extra.empty())
    {
        LogErrorFmt("Beampattern - \"{}\" holds more than its two tables of {} entries: \"{}\" at line {}{}",
                    filename, n, extra, words.Line(), KeyNote(key));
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
    // All four values are fetched before any is judged, so that a single run names every missing
    // key.
    const std::optional<double> minAngle = ConfigUnitValue(&config, eUnits::Degrees, minKey);
    const std::optional<double> maxAngle = ConfigUnitValue(&config, eUnits::Degrees, maxKey);
    const std::optional<std::vector<double>> horizontal = config.GetKeyFloatVector(horKey);
    const std::optional<std::vector<double>> vertical = config.GetKeyFloatVector(verKey);
    bool ok = true;
    // Only ever turns the flag to false, so a later key that is found cannot hide an earlier one
    // that is missing.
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
    // The optionals are dereferenced below without another test, which relies on this return.
    if (!ok)
    {
        return std::nullopt;
    }
    if (horizontal->size() != vertical->size())
    {
        LogErrorFmt("Beampattern - expected length of di_horizontal equal to di_vertical ({} != {}) ({}, {})",
                    horizontal->size(), vertical->size(), horKey, verKey);
        return std::nullopt;
    }
    // Values are given by position: the two tables share a type, as do the two angles, so a
    // swapped pair would still compile.
    return Beampattern{*horizontal, *vertical, Angle(*minAngle), Angle(*maxAngle)};
}

std::optional<Beampattern> ReadConfigFileBeampattern(const std::shared_ptr<config::Config>& config,
                                                     const std::string& prefix)
{
    // A null configuration gives an empty result without a log entry.
    if (!config)
    {
        return std::nullopt;
    }
    return ReadConfigFileBeampattern(*config, prefix);
}

// Writes one line per direction, "vertical horizontal directivity", in whole degrees from -90 to
// 90 on both axes: 181 x 181 = 32761 lines. The horizontal angle varies fastest.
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
                    // The precision stays set on the stream, so it is put back to 8 for the angles
                    // after each directivity written with 12 significant digits.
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
