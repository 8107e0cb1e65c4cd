#include "environment/SoundSpeedFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "environment/TokenReader.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace talv
{

bool ReadSSP(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds)
{
    auto file = OpenInputFile(fileName, SInputFile{"Grid", "a sound-speed cast", "environment.ssp.ssp"});
    if (!file.is_open())
    {
        LogErrorFmt("Grid - Could not open SSP file");
        return false;
    }

    TokenReader reader(file);
    std::string word;
    if (!reader.Word(word) || word != "1D")
    {
        LogErrorFmt("Grid - Invalid SSP file");
        return false;
    }
    std::int64_t count = 0;
    if (!reader.Integer(count))
    {
        LogErrorFmt("Grid - Invalid SSP file");
        return false;
    }
    if (count < 2)
    {
        LogErrorFmt("Grid - SSP file must have at least two points");
        return false;
    }

    // Read into temporaries so that a short or unreadable file changes nothing.
    std::vector<double> newDepths;
    std::vector<double> newSpeeds;
    std::vector<std::int64_t> lines;
    if (!reader.Pairs(count, newDepths, newSpeeds, &lines))
    {
        LogErrorFmt("Grid - Invalid SSP file");
        return false;
    }
    // Values that would poison a run are refused here, where the file and line are known; order and
    // count are the grid's checks.
    for (std::size_t i = 0; i < newDepths.size(); ++i)
    {
        if (!(newDepths[i] >= 0.0))
        {
            LogErrorFmt("Grid - SSP depth must not be negative in {} (line {})", fileName, lines[i]);
            return false;
        }
        if (!(newSpeeds[i] > 0.0) || !std::isfinite(1.0 / newSpeeds[i]))
        {
            LogErrorFmt("Grid - SSP sound speed must be greater than 0 in {} (line {})", fileName, lines[i]);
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
