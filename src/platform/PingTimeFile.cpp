#include "platform/PingTimeFile.h"

#include "core/DataFile.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/PhysicalRanges.h"
#include "platform/PingUser.h"

#include <fmt/format.h>

#include <cstddef>
#include <fstream>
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
    ReadStream in = OpenDataFile(name, SInputFile{"Ping-time file", "a ping-time file", key},
                                 fmt::format("Could not open {}", name), std::ios::in | std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<double> times = ParsePingTimes(text.str(), name);
    if (times.empty())
    {
        // The file holds no number, or its first word is none: said once, with the line.
        const std::string words = ReplacePunctuation(text.str());
        const std::size_t first = words.find_first_not_of(" \t\r\n\f\v");
        LogErrorFmt("No valid times in {}: {}; a ping-time file holds times in seconds{}", name,
                    first == std::string::npos
                        ? std::string("it holds no number")
                        : fmt::format("line {} does not begin with a number", LineAt(words, first)),
                    KeyNote(key));
        return false;
    }
    LogEntryFmt("Loaded {} times from {}", times.size(), name);
    return controller->SetPingTimes(times, key);
}

} // namespace talv
