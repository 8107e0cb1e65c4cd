#include "platform/PingTimeFile.h"

#include "core/DataFile.h"
#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "platform/PingUser.h"

#include <fmt/format.h>

namespace talv
{

bool ParsePingTimes(std::istream& in, std::vector<double>& times, std::string& fault)
{
    times.clear();
    fault.clear();
    DataWords words(in, true);
    std::string word;
    while (words.NextWord(word))
    {
        double value = 0.0;
        if (!FiniteNumberWord(word, value))
            fault = fmt::format("line {}: \"{}\" is {}", words.Line(), word, NotANumberWords(word));
        else if (value < 0.0)
            fault = fmt::format("line {}: a time of {} s is before the start of the run", words.Line(), word);
        if (!fault.empty())
            return false;
        times.push_back(value);
    }
    // A read that failed part-way has been said by the reader: the times before it are not the file.
    if (words.ReadFailed())
    {
        times.clear();
        return false;
    }
    return true;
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
    const char* holds = "a ping-time file holds times in seconds of 0 or more, plain numbers with no unit";
    std::vector<double> times;
    std::string fault;
    if (!ParsePingTimes(in, times, fault))
    {
        if (fault.empty())
            return false;
        // The whole file or nothing: a run with fewer pings than the file lists is not the run asked for.
        if (times.empty())
            LogErrorFmt("No valid times in {}: {}; {}{}", name, fault, holds, KeyNote(key));
        else
            LogErrorFmt("Ping-time file - {} does not read at {}; {}{}", name, fault, holds, KeyNote(key));
        return false;
    }
    if (times.empty())
    {
        LogErrorFmt("No valid times in {}: it holds no number; {}{}", name, holds, KeyNote(key));
        return false;
    }
    LogEntryFmt("Loaded {} times from {}", times.size(), name);
    return controller->SetPingTimes(times, key);
}

} // namespace talv
