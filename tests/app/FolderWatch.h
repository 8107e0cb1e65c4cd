#pragma once
// Test helper: a snapshot of a folder's files (content and inode) to show that a run left them as they
// were, a wait for what a program in the background does, and how it ended.

#include "ProgramRunner.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ios>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace talv::test
{

// A regular file of the folder as a snapshot keeps it: its content and its inode.
struct SFile
{
    std::string m_Content;
    ino_t m_Inode = 0;
    bool operator==(const SFile& other) const
    {
        return m_Content == other.m_Content && m_Inode == other.m_Inode;
    }
};

// The entries of the folder whose names begin with ".": partial files, run folders, kept copies.
inline std::vector<std::string> HiddenEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.')
            hidden.push_back(name);
    }
    return hidden;
}

// Every regular file of the folder (not below it), hidden ones included, but those named in `skip` (an input
// the run only reads, too large to read again for nothing).
inline std::map<std::string, SFile> FolderSnapshot(const std::filesystem::path& folder,
                                                   const std::set<std::string>& skip = {})
{
    std::map<std::string, SFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file() || skip.count(entry.path().filename().string()) > 0)
            continue;
        struct stat st
        {
        };
        stat(entry.path().c_str(), &st);
        files[entry.path().filename().string()] = {ReadWhole(entry.path()), st.st_ino};
    }
    return files;
}

// Waits (at most `seconds`: a guard against a run that never gets there, not a measure of speed) until
// `done` holds, looking every `pollMs`; whether it does.
inline bool WaitUntil(const std::function<bool()>& done, int seconds, int pollMs = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return done();
}

// The first byte at which two contents differ, and their lengths, for a message.
inline std::string HowContentDiffers(const std::string& before, const std::string& after)
{
    std::size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at])
        ++at;
    return "content differs from byte " + std::to_string(at) + ", " + std::to_string(before.size()) +
           " bytes before, " + std::to_string(after.size()) + " after";
}

// The files that differ between two snapshots, each with how: "made (N bytes)", "gone (N bytes)", its
// content changed (HowContentDiffers), or "replaced by a new file of the same content" (another inode);
// for a message. Empty when none differs.
inline std::string ChangedFiles(const std::map<std::string, SFile>& before,
                                const std::map<std::string, SFile>& after)
{
    std::string names;
    const auto add = [&names](const std::string& name, const std::string& how)
    { names += (names.empty() ? "" : ", ") + name + " (" + how + ")"; };
    for (const auto& [name, file] : after)
    {
        const auto was = before.find(name);
        if (was == before.end())
            add(name, "made, " + std::to_string(file.m_Content.size()) + " bytes");
        else if (was->second.m_Content != file.m_Content)
            add(name, HowContentDiffers(was->second.m_Content, file.m_Content));
        else if (was->second.m_Inode != file.m_Inode)
            add(name, "replaced by a new file of the same content");
    }
    for (const auto& [name, file] : before)
    {
        if (after.count(name) == 0)
            add(name, "gone, " + std::to_string(file.m_Content.size()) + " bytes");
    }
    return names;
}

inline bool ExitedWith(int status, int code)
{
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

inline std::string Describe(int status)
{
    if (status == -1)
        return "no status";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

// A file of /proc, or "" where the process or thread it belongs to has gone: a read that meets its end
// fails (ESRCH), and the stream's buffer throws for it.
inline std::string ReadProcFile(const std::filesystem::path& path)
{
    try
    {
        return ReadWhole(path);
    }
    catch (const std::ios_base::failure&)
    {
        return std::string();
    }
}

// The first child of process `parent` (in its own children's list); 0 when it has none (yet).
inline pid_t ChildOf(pid_t parent)
{
    const std::string children =
        ReadProcFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    return children.empty() ? 0 : static_cast<pid_t>(std::stol(children));
}

// Whether process `pid` has ended with all its threads: gone, or a zombie nobody has reaped yet whose
// other threads are gone too. Its leader is a zombie as soon as it has exited itself; the process's files
// (and the locks on them) are let go only by the last of its threads, which may still be letting go of
// its memory on a busy machine.
inline bool ProcessEnded(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = ReadProcFile(proc + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return true;
    if (stat.substr(end + 2, 1) != "Z")
        return false;
    std::error_code ec;
    int threads = 0;
    for (std::filesystem::directory_iterator it(proc + "/task", ec), last; !ec && it != last;
         it.increment(ec))
        ++threads;
    return threads <= 1;
}

// What each thread of process `pid` is doing, one line a thread: its name, its state, the kernel function
// it waits in and its system call (number and arguments), for a test that gives up waiting on the process
// to say where it was.
inline std::string ThreadStates(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string states;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(proc + "/task", ec), last; !ec && it != last;
         it.increment(ec))
    {
        const std::filesystem::path task = it->path();
        std::string comm = ReadProcFile(task / "comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        const std::string stat = ReadProcFile(task / "stat");
        const std::size_t end = stat.rfind(')');
        // The fields after the name, from the state on: the nice value is the 17th, the scheduling
        // policy the 39th (a thread at the lowest priority waits longest on a busy machine).
        std::vector<std::string> fields;
        if (end != std::string::npos)
        {
            std::istringstream rest(stat.substr(end + 2));
            for (std::string field; rest >> field;)
                fields.push_back(field);
        }
        const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string("?"); };
        const std::string state = field(0) + ", nice " + field(16) + ", policy " + field(38);
        std::string syscall = ReadProcFile(task / "syscall");
        if (!syscall.empty() && syscall.back() == '\n')
            syscall.pop_back();
        states += "thread " + task.filename().string() + " (" + comm + ") " + state + ", waits in " +
                  ReadProcFile(task / "wchan") + ", system call " + syscall + "\n";
    }
    return states.empty() ? "no thread of process " + std::to_string(pid) + " is left\n" : states;
}

// A program started in the background with its standard output on `out` (the null device when negative)
// and its standard error kept in a file beside the folder; killed and reaped at the end if still running.
// `prepare`, when given, runs in the child just before the program starts (standard error made the same
// pipe as standard output, say).
class Started
{
public:
    Started(std::vector<std::string> argvText, const std::filesystem::path& folder, int out = -1,
            const std::function<void()>& prepare = {})
        : m_Err(folder.string() + ".stderr"), m_Program(std::move(argvText), folder, out, m_Err, prepare)
    {
    }
    ~Started()
    {
        std::error_code ec;
        std::filesystem::remove(m_Err, ec);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t Pid() const { return m_Program.Pid(); }
    void Signal(int sig) const
    {
        if (Pid() > 0)
            kill(Pid(), sig);
    }
    /// True once the program has ended (it is reaped then).
    bool Ended() { return !m_Program.Running(); }
    /// The exit code, waiting at most `seconds` (a guard: the program is killed after it); -1 when it did
    /// not exit by itself.
    int ExitCode(int seconds = 120)
    {
        const bool bEnded = WaitUntil([this]() { return Ended(); }, seconds, 2);
        if (!bEnded)
            m_Program.Kill();
        const int status = m_Program.Wait();
        return bEnded && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() const { return ReadWhole(m_Err); }

private:
    std::filesystem::path m_Err;
    BackgroundProgram m_Program;
};

} // namespace talv::test
