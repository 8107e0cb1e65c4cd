#include "environment/SoundSpeedFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "environment/TokenReader.h"

#include <algorithm>
#include <fstream>

namespace talv
{

bool ReadSSP(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds)
{
    auto file = OpenUnicodeFile(fileName);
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
    if (!reader.Pairs(count, newDepths, newSpeeds))
    {
        LogErrorFmt("Grid - Invalid SSP file");
        return false;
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
