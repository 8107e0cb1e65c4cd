// The words of a stop, from the run's state.

#include "core/StopWords.h"

#include "core/Files.h"
#include "core/FixedText.h"

#include <fmt/format.h>

#include <csignal>

#include <string.h>

namespace talv
{

namespace
{

// The stop's signal as its words name it: "SIGINT (signal 2)", and a limit's signal with its limit,
// "SIGXCPU (signal 24), the CPU-time limit" (followed by a comma where more words than a colon follow).
std::string Stopper(int sig, bool bWordsFollow)
{
    // An empty limit means the signal is no resource limit, and the short form without a trailing
    // phrase is enough. SIGINT gives "SIGINT (signal 2)" whatever bWordsFollow says.
    const std::string limit = SignalLimit(sig);
    if (limit.empty())
        return fmt::format("{} (signal {})", StopSignalName(sig), sig);
    return fmt::format("{} (signal {}), {}{}", StopSignalName(sig), sig, limit, bWordsFollow ? "," : "");
}

// The last member of each result is the exit code the stop imposes, and 0 means it imposes none,
// so the process ends with its own. While the run works, SIGTERM (15) gives 143, both in the text
// and as the code; the two must change together.
SStopWords SingleRunWords(const SRunState& state, int sig)
{
    switch (state.m_Phase)
    {
    case eRunPhase::Working:
        return {eLogType::Error,
                fmt::format("Stopped by {}: the run's outside programs are ended and its unfinished files "
                            "removed; every earlier result is kept (exit code {})",
                            Stopper(sig, false), 128 + sig),
                128 + sig};
    case eRunPhase::Settled:
        return {eLogType::Warning,
                fmt::format("Stopped by {} after the run's outputs were in place: the run is complete, its "
                            "results are kept and it ends with its own exit code",
                            Stopper(sig, true)),
                0};
    // Every phase past Settled leaves the switch here, and the recorded exit code picks the words
    // below.
    default:
        break;
    }
    if (state.m_ExitCode == 0)
        return {
            eLogType::Warning,
            fmt::format("Stopped by {} as the run ended: the run is complete, its results are kept and it "
                        "ends with its own exit code 0",
                        Stopper(sig, true)),
            0};
    return {
        eLogType::Warning,
        fmt::format("Stopped by {} as the run ended: it had already ended with exit code {}, which it keeps",
                    Stopper(sig, true), state.m_ExitCode),
        0};
}

// "; {n} files were not run: a.cfg, b.cfg" for the configurations from `from` on; empty when none is left.
std::string NotRun(const std::vector<std::string>& names, std::size_t from)
{
    // Callers pass the index after the current configuration, which equals names.size() when that
    // one is the last. Returning here leaves the clause out and keeps the unsigned subtraction
    // below from wrapping.
    if (from >= names.size())
        return std::string();
    return fmt::format("; {} not run: {}", FilesWere(names.size() - from),
                       ConfigurationNames(names, from, names.size()));
}

// StopWords calls this with at least two names. m_Begun counts the configurations begun, so the
// current one is at m_Begun - 1, those before it are complete and those after it were not run.
SStopWords FolderRunWords(const SRunState& state, int sig)
{
    const std::vector<std::string>& names = state.m_Configurations;
    const std::string stopped = "Batch - The folder run was stopped by " + Stopper(sig, true);
    const int code = 128 + sig;
    if (state.m_Phase == eRunPhase::Working)
    {
        // With nothing begun there is no current configuration, and m_Begun - 1 would wrap to a
        // huge index; every name is listed as not run.
        if (state.m_Begun == 0)
            return {eLogType::Error,
                    fmt::format("{} before any configuration ran{} (exit code {})", stopped, NotRun(names, 0),
                                code),
                    code};
        // For a.cfg, b.cfg and c.cfg with m_Begun 2, current is 1: b.cfg was running, a.cfg is
        // completed and c.cfg was not run.
        const std::size_t current = state.m_Begun - 1;
        const std::string completed = current == 0 ? std::string()
                                                   : fmt::format("; completed, with new results: {}",
                                                                 ConfigurationNames(names, 0, current));
        return {eLogType::Error,
                fmt::format("{} while {} was running: its outside programs are ended, its unfinished files "
                            "removed and its earlier results kept{}{} (exit code {})",
                            stopped, ConfigurationNames(names, current, current + 1), completed,
                            NotRun(names, current + 1), code),
                code};
    }
    if (state.m_Phase == eRunPhase::Settled)
    {
        const std::size_t current = state.m_Begun == 0 ? 0 : state.m_Begun - 1;
        // A stop between configurations cuts the folder run short, so it is an error with a code
        // of its own even though the current one is complete. Of three names, m_Begun 2 gives 2 <
        // 3 and SIGINT ends with 130; m_Begun 3 gives 3 < 3, nothing was lost, and the result is a
        // warning with code 0.
        if (current + 1 < names.size())
            return {eLogType::Error,
                    fmt::format("{} after {} was complete; completed: {}{} (exit code {})", stopped,
                                ConfigurationNames(names, current, current + 1),
                                ConfigurationNames(names, 0, current + 1), NotRun(names, current + 1), code),
                    code};
        return {
            eLogType::Warning,
            fmt::format("{} after its last configuration, {}, was complete; completed: {}; its results are "
                        "kept and it ends with its own exit code",
                        stopped, ConfigurationNames(names, current, current + 1),
                        ConfigurationNames(names, 0, names.size())),
            0};
    }
    if (state.m_ExitCode == 0)
        return {
            eLogType::Warning,
            fmt::format("{} as it ended: every configuration is complete ({}), its results are kept and it "
                        "ends with its own exit code 0",
                        stopped, ConfigurationNames(names, 0, names.size())),
            0};
    return {eLogType::Warning,
            fmt::format("{} as it ended: it had already ended with exit code {}, which it keeps", stopped,
                        state.m_ExitCode),
            0};
}

} // namespace

// A list of no names or of one gets the single run's words, which name no configuration.
SStopWords StopWords(const SRunState& state, int sig)
{
    return state.m_Configurations.size() >= 2 ? FolderRunWords(state, sig) : SingleRunWords(state, sig);
}

const char* StopSignalName(int sig)
{
    switch (sig)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
#ifndef _WIN32
    case SIGHUP:
        return "SIGHUP";
    case SIGXCPU:
        return "SIGXCPU";
#endif
    default:
        break;
    }
    return "a signal";
}

// Empty for any signal that is not a limit; Stopper and EndingSignalText both choose their form by
// that. SIGXFSZ is here without a name in StopSignalName, because EndingSignalText takes its name
// from the system.
std::string SignalLimit(int sig)
{
    switch (sig)
    {
#ifndef _WIN32
    case SIGXCPU:
        return "the CPU-time limit";
    case SIGXFSZ:
        return "the file-size limit";
#endif
    default:
        break;
    }
    return std::string();
}

// sigabbrev_np gives the name without its "SIG" and null for an unknown number, so the prefix is
// added here. Signal 24 on Linux reads "SIGXCPU (signal 24), the CPU-time limit", while signal 9
// has no limit and reads "signal 9 (Killed)".
std::string EndingSignalText(int sig)
{
    const std::string limit = SignalLimit(sig);
#ifndef _WIN32
    if (const char* abbreviation = sigabbrev_np(sig); !limit.empty() && abbreviation != nullptr)
        return fmt::format("SIG{} (signal {}), {}", abbreviation, sig, limit);
#endif
    const char* description = strsignal(sig);
    return fmt::format("signal {} ({})", sig, description != nullptr ? description : "unknown");
}

// Takes the half-open range from `from` to `to`, cut at the end of the list, and keeps each path's
// last component: "runs/a.cfg" is listed as "a.cfg".
std::string ConfigurationNames(const std::vector<std::string>& names, std::size_t from, std::size_t to)
{
    std::string list;
    for (std::size_t i = from; i < to && i < names.size(); ++i)
        list += (list.empty() ? "" : ", ") + PathFromName(names[i]).filename().string();
    return list;
}

// The verb is part of the text so that it agrees with the count: "1 file was", "2 files were", and
// "0 files were".
std::string FilesWere(std::size_t count)
{
    return fmt::format("{} {}", count, count == 1 ? "file was" : "files were");
}

std::size_t FolderRunStoppedLine(const std::vector<std::string>& names, std::size_t current,
                                 bool bCurrentComplete, char* out, std::size_t size)
{
    // Past this check current is a valid index, which keeps the subtraction for `left` from
    // wrapping and every range given to addNames inside the list; addNames checks no bounds
    // itself.
    if (current >= names.size() || names.size() < 2)
        return 0;
    FixedText line(out, size);
    const auto addNames = [&](std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i)
        {
            std::string_view name = names[i];
            // Cutting the view at its last slash gives the file name without building a path or a
            // string, as ConfigurationNames does.
            if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
                name.remove_prefix(slash + 1);
            line.Add(i == from ? "" : ", ");
            line.Add(name);
        }
    };
    const std::size_t left = names.size() - current - 1;
    // A configuration whose outputs are in place is complete: the run stopped at none.
    const std::size_t completed = bCurrentComplete ? current + 1 : current;
    if (!bCurrentComplete)
    {
        line.Add("Batch - The folder run stopped at ");
        addNames(current, current + 1);
    }
    else if (left > 0)
    {
        line.Add("Batch - The folder run ended after ");
        addNames(current, current + 1);
        line.Add(" was complete");
    }
    else
    {
        line.Add("Batch - The folder run ended after its last configuration, ");
        addNames(current, current + 1);
        line.Add(", was complete");
    }
    // Zero when the first configuration was the one that did not complete; the clause is then left
    // out.
    if (completed > 0)
    {
        line.Add("; completed, with new results: ");
        addNames(0, completed);
    }
    if (left > 0)
    {
        line.Add("; ");
        line.Add(std::uint64_t{left});
        line.Add(left == 1 ? " file was not run: " : " files were not run: ");
        addNames(current + 1, names.size());
    }
    return line.Length();
}

} // namespace talv
