/*
 * Decides from a print file's text whether the run succeeded: CheckPrtFile opens the file and
 * hands the stream to CheckPrtStream, which reads only as far as the first line that settles the
 * answer.
 */
#include "propagation/BellhopPrint.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/SystemReason.h"

namespace talv::prop
{

bool CheckPrtStream(std::istream& in)
{
    std::string line;
    while (std::getline(in, line))
    {
        if (line.find("FATAL ERROR") != std::string::npos)
        {
            LogErrorFmt("Bellhop - Run failed, check .prt output file");
            return false;
        }
        // Tested after the fatal text, so a line holding both counts as a failure.
        if (line.find("CPU Time") != std::string::npos)
        {
            return true;
        }
    }
    return true;
}

bool CheckPrtFile(const std::string& fileName)
{
    auto file = OpenUnicodeFile(fileName);
    if (!file.is_open())
    {
        LogErrorFmt("{}",
                    RefusedOpenText("Bellhop - Could not check print (.prt) output file", fileName, false));
        return false;
    }
    return CheckPrtStream(file);
}

} // namespace talv::prop
