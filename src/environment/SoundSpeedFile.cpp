/*
 * Loads a sound-speed profile from a text file and checks it before the caller sees any of it. The
 * path runs from the header word and point count, through the number pairs and a test that nothing
 * is left over, to a check of each point's values and order. A step that refuses logs its reason
 * and returns false at once, so the caller's vectors are written only after the last check has
 * passed.
 */
#include "environment/SoundSpeedFile.h"

#include "core/DataFile.h"
#include "core/Files.h"
#include "core/KeyNote.h"
#include "core/Logger.h"
#include "environment/Grid.h"
#include "environment/TokenReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace talv
{

namespace
{
// The key that names a sound-speed cast file (a text in place of the speeds): named after each refusal.
constexpr const char* kCastKey = "environment.ssp.ssp";
} // namespace

bool ReadSSP(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds)
{
    auto file = OpenDataFile(fileName, SInputFile{"Grid", "a sound-speed cast", kCastKey},
                             fmt::format("Grid - Could not open SSP file {}", fileName));
    if (!file.is_open())
    {
        return false;
    }

    TokenReader reader(file);
    const std::string invalid = "Grid - Invalid SSP file " + fileName;
    std::string word;
    std::int64_t count = 0;
    if (!reader.Word(word) || word != "1D" || !reader.Integer(count))
    {
        return RefuseAtLine(invalid, reader, "the file begins with \"1D\" and the point count", kCastKey);
    }
    // A negative count stops here too, which makes the unsigned cast in the next check exact.
    if (count < 2)
    {
        LogErrorFmt("Grid - SSP file must have at least two points ({} in file {}) ({})", count, fileName,
                    kCastKey);
        return false;
    }
    // Tested before the pairs are read, so a huge count in the header never reaches the reader.
    if (static_cast<std::uint64_t>(count) > Grid::kMaxSspDepths)
    {
        LogErrorFmt("Grid - SSP file {} gives {} points; at most {}{}", fileName, count, Grid::kMaxSspDepths,
                    LineKeyNote(reader.Line(), kCastKey));
        return false;
    }

    // Read into temporaries so that a short or unreadable file changes nothing; the file is read whole.
    std::vector<double> newDepths;
    std::vector<double> newSpeeds;
    std::vector<std::int64_t> lines;
    if (!reader.Pairs(count, newDepths, newSpeeds, &lines))
    {
        return RefuseShortList(invalid, reader, count,
                               "each point is two numbers, depth (m) and sound speed (m/s), up to the count "
                               "the file gives",
                               kCastKey);
    }
    if (!NothingFollows(invalid, reader, count, kCastKey))
    {
        return false;
    }
    // Values that would poison a run, and depths out of order, are refused here, where the file and line
    // are known.
    for (std::size_t i = 0; i < newDepths.size(); ++i)
    {
        // Written as a negated comparison so that NaN, which fails every ordering test, is refused
        // as well.
        if (!(newDepths[i] >= 0.0))
        {
            LogErrorFmt("Grid - SSP depth must not be negative in {}{}", fileName,
                        LineKeyNote(lines[i], kCastKey));
            return false;
        }
        // Equal depths are refused as well as falling ones: 0, 10, 10 stops at the third point.
        if (i > 0 && !(newDepths[i] > newDepths[i - 1]))
        {
            LogErrorFmt("Grid - SSP depths must increase in {} (line {}): {} m follows {} m ({})", fileName,
                        lines[i], newDepths[i], newDepths[i - 1], kCastKey);
            return false;
        }
        // The reciprocal test catches speeds so small that 1/c overflows: 1e-310 is above 0, yet
        // its reciprocal is infinite.
        if (!(newSpeeds[i] > 0.0) || !std::isfinite(1.0 / newSpeeds[i]))
        {
            LogErrorFmt("Grid - SSP sound speed must be greater than 0 in {}{}", fileName,
                        LineKeyNote(lines[i], kCastKey));
            return false;
        }
    }
    depths = std::vector<Length>(newDepths.begin(), newDepths.end());
    speeds = std::move(newSpeeds);
    return true;
}

bool ReadCast(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds)
{
    return ReadSSP(fileName, depths, speeds);
}

} // namespace talv
