#include "platform/PingTimeFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/PhysicalRanges.h"
#include "platform/PingUser.h"

#include <cstddef>
#include <sstream>

namespace talv
{
namespace
{

// Line number (from 1) of a position in a text whose lines end in LF, CR or CR LF.
int LineAt(const std::string& text, std::size_t pos)
{
    int line = 1;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i)
    {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

} // namespace

std::vector<double> ParsePingTimes(const std::string& text, const std::string& name)
{
    std::istringstream in(ReplacePunctuation(text));
    std::vector<double> times;
    for (;;)
    {
        in >> std::ws;
        if (in.eof())
            break;
        const std::streamoff pos = in.tellg();
        double value = 0.0;
        if (!(in >> value))
        {
            if (!times.empty())
                LogWarningFmt(
                    "Ping-time file - Reading of {} stopped at line {} (not a number); the rest is ignored",
                    name, LineAt(text, static_cast<std::size_t>(pos)));
            break;
        }
        times.push_back(value);
    }
    return times;
}

bool LoadPingTimeFile(PingUser* controller, const std::string& name, const std::string& key)
{
    if (controller == nullptr)
    {
        LogErrorFmt("Ping-time file - No controller given for {}", name);
        return false;
    }
    const std::string text = ReadFullTextFile(name);
    if (text.empty())
        return false;
    const std::vector<double> times = ParsePingTimes(text, name);
    if (times.empty())
        LogErrorFmt("No valid times in {}{}", name, KeyNote(key));
    else
        LogEntryFmt("Loaded {} times from {}", times.size(), name);
    return controller->SetPingTimes(times, key);
}

} // namespace talv
