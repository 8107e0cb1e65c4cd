#include "platform/PingTimeFile.h"

#include "core/DataFile.h"
#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "platform/PingUser.h"

#include <fmt/format.h>

#include <limits>

namespace talv
{

bool ParsePingTimes(std::istream& in, std::vector<double>& times, std::string& fault)
{
    std::uint64_t count = 0;
    return ParsePingTimes(in, times, fault, std::numeric_limits<std::uint64_t>::max(), count);
}

bool ParsePingTimes(std::istream& in, std::vector<double>& times, std::string& fault, std::uint64_t most,
                    std::uint64_t& count)
{
    times.clear();
    fault.clear();
    count = 0;
    DataWords words(in, true);
    std::string word;
    while (words.NextWord(word))
    {
        // Past the bound the file is refused for its count alone: the words are counted, not kept.
        if (++count > most)
            continue;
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

bool LoadPingTimeFile(PingUser* controller, const std::string& name, const std::string& key,
                      const SEntryBound& bound)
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
    std::uint64_t count = 0;
    // Without a refusal for the count every word is read, and the list cut at the bound.
    const bool bRead = ParsePingTimes(
        in, times, fault, bound.m_Refuse ? bound.m_Most : std::numeric_limits<std::uint64_t>::max(), count);
    if (bRead && bound.Refuses(count))
        return false;
    if (times.size() > bound.m_Most)
        times.resize(bound.m_Most);
    if (!bRead)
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
