#pragma once
// Test helper: runs the real talvorin program in a folder and collects what a user sees.

#include "support/ExampleText.h"
#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace talv::test
{

struct SProgramResult
{
    int m_ExitCode = -1;
    std::string m_Stdout;
    std::string m_Stderr;
};

/// Environment changes for the child: a value sets the variable, nullopt removes it. DISPLAY and
/// TALVORIN_FOLDER are removed unless given, so every run is headless and finds no installation.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

/// Writes each text as the file of its name in `folder`; false, writing none, when a text is empty (an
/// edit of an example that no longer matches it).
inline bool WriteConfigs(const std::filesystem::path& folder,
                         const std::map<std::string, std::string>& configs)
{
    for (const auto& [name, text] : configs)
    {
        if (text.empty())
            return false;
    }
    for (const auto& [name, text] : configs)
        std::ofstream(folder / name, std::ios::binary) << text;
    return true;
}

/// Where the child's standard output goes: a file, a pipe, or a terminal (a pseudo-terminal).
enum class eStdout
{
    File,
    Pipe,
    Terminal,
};

/// The numbers of each line of a text file.
inline std::vector<std::vector<double>> ReadRows(const std::filesystem::path& file)
{
    std::vector<std::vector<double>> rows;
    std::istringstream text(ReadWhole(file));
    std::string line;
    while (std::getline(text, line))
    {
        std::istringstream words(line);
        std::vector<double> row;
        double v = 0;
        while (words >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

/// The argument vector execv takes for the texts (which must outlive it), ending in a null pointer.
inline std::vector<char*> ArgvOf(std::vector<std::string>& texts)
{
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    return argv;
}

/// Applies the changes to this process's environment (in a child about to start the program).
inline void SetEnvironment(const EnvChanges& env)
{
    for (const auto& [name, value] : env)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

/// In a child about to start the program: its stop signals at their default actions and unblocked, as a
/// caller that leaves them so starts it. One the shell that runs the tests ignored (SIGINT, for a command
/// a script runs in the background) is not passed on; a test that means the program's caller to ignore
/// one says so in its command or its `prepare`.
inline void DefaultStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXCPU})
    {
        struct sigaction action
        {
        };
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
        sigaddset(&stops, sig);
    }
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

/// Runs the program `argvText[0]` (a full name) with the rest as its arguments in `folder`; its output
/// goes through files in that folder's parent (or, as asked, a pipe or a terminal) so that the folder
/// holds only what the program writes. `prepare`, when given, runs in the child just before the program
/// starts (what its caller sets for it: another user, a limit).
inline SProgramResult RunCommand(std::vector<std::string> argvText, const std::filesystem::path& folder,
                                 EnvChanges env = {}, eStdout stdoutKind = eStdout::File,
                                 const std::function<void()>& prepare = {})
{
    env.try_emplace("DISPLAY", std::nullopt);
    env.try_emplace("TALVORIN_FOLDER", std::nullopt);
    const std::filesystem::path outName = folder.string() + ".stdout";
    const std::filesystem::path errName = folder.string() + ".stderr";

    std::vector<char*> argv = ArgvOf(argvText);

    std::optional<PseudoTerminal> terminal;
    std::optional<Pipe> pipe;
    if (stdoutKind == eStdout::Terminal && !terminal.emplace().Open())
        return {};
    if (stdoutKind == eStdout::Pipe && !pipe.emplace().Open())
        return {};

    const pid_t pid = fork();
    if (pid == 0)
    {
        int out = -1;
        if (stdoutKind == eStdout::File)
            out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else if (stdoutKind == eStdout::Pipe)
            out = pipe->WriteEnd();
        else
            out = terminal->Slave();
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
            _exit(126);
        SetEnvironment(env);
        DefaultStopSignals();
        if (prepare)
            prepare();
        execv(argv[0], argv.data());
        _exit(127);
    }
    SProgramResult result;
    // Only the child writes now: the output ends when it exits.
    if (pipe)
    {
        pipe->CloseWriteEnd();
        if (pid > 0)
            result.m_Stdout = ReadUntilClosed(pipe->ReadEnd());
    }
    if (terminal)
    {
        terminal->CloseSlave();
        if (pid > 0)
            result.m_Stdout = terminal->ReadUntilClosed();
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.m_ExitCode = WEXITSTATUS(status);
    if (stdoutKind == eStdout::File)
        result.m_Stdout = ReadWhole(outName);
    result.m_Stderr = ReadWhole(errName);
    std::filesystem::remove(outName);
    std::filesystem::remove(errName);
    return result;
}

/// Runs TALV_PROGRAM with the arguments in `folder`, as RunCommand.
inline SProgramResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                 EnvChanges env = {}, eStdout stdoutKind = eStdout::File)
{
    std::vector<std::string> argvText{TALV_PROGRAM};
    argvText.insert(argvText.end(), args.begin(), args.end());
    return RunCommand(std::move(argvText), folder, std::move(env), stdoutKind);
}

/// The processes whose working folder lies below `folder` (not in it, where the program itself runs): an
/// outside program runs in its run folder there.
inline std::vector<int> ProcessesIn(const std::filesystem::path& folder)
{
    std::vector<int> found;
    const std::string prefix = std::filesystem::canonical(folder).string() + "/";
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        const std::string cwd = std::filesystem::read_symlink(it->path() / "cwd", gone).string();
        if (!gone && cwd.rfind(prefix, 0) == 0)
            found.push_back(std::stoi(name));
    }
    return found;
}

/// The program started in the background in a folder with these environment changes (as RunCommand),
/// its output thrown away; killed and reaped at the end.
class BackgroundProgram
{
public:
    BackgroundProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      EnvChanges env = {})
    {
        std::vector<std::string> argvText{TALV_PROGRAM};
        argvText.insert(argvText.end(), args.begin(), args.end());
        Start(argvText, folder, std::move(env), -1, {});
    }
    /// The command `argvText` (a full name first) with its standard output on `out` (the null device
    /// when negative) and its standard error written to `errFile`. `prepare`, when given, runs in the
    /// child just before the command starts: what a caller sets for it (a signal ignored, a stream
    /// closed, a limit).
    BackgroundProgram(std::vector<std::string> argvText, const std::filesystem::path& folder, int out,
                      const std::filesystem::path& errFile, const std::function<void()>& prepare = {})
    {
        Start(argvText, folder, {}, out, errFile, prepare);
    }
    ~BackgroundProgram() { Kill(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Started() const { return m_Pid > 0; }
    /// Its process number; -1 once it has ended (or never started).
    pid_t Pid() const { return m_Pid; }
    /// Stops the program where it is (SIGSTOP) and waits until it has; false when it has ended.
    bool Pause()
    {
        int status = 0;
        if (!Running() || kill(m_Pid, SIGSTOP) != 0 || waitpid(m_Pid, &status, WUNTRACED) != m_Pid)
            return false;
        if (WIFSTOPPED(status))
            return true;
        m_Pid = -1;
        m_EndStatus = status;
        return false;
    }
    /// Lets a paused program go on (SIGCONT).
    void Resume()
    {
        if (m_Pid > 0)
            kill(m_Pid, SIGCONT);
    }
    /// True while the program has not ended.
    bool Running()
    {
        int status = 0;
        if (m_Pid > 0 && waitpid(m_Pid, &status, WNOHANG) == m_Pid)
        {
            m_Pid = -1;
            m_EndStatus = status;
        }
        return m_Pid > 0;
    }
    /// Waits for the program's end; its wait status (also when it ended before), -1 when it never started.
    int Wait()
    {
        if (Running())
        {
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Pid = -1;
            m_EndStatus = status;
        }
        return m_EndStatus;
    }
    /// Sends `signal` and waits for the program's end; its wait status, or -1 when it had ended before.
    int Signal(int signal)
    {
        if (!Running())
            return -1;
        kill(m_Pid, signal);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        m_EndStatus = status;
        return status;
    }
    /// Kills the program at once (no chance to clean up) and waits for it; true when it was still
    /// running.
    bool Kill()
    {
        const int status = Signal(SIGKILL);
        return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    void Start(std::vector<std::string>& argvText, const std::filesystem::path& folder, EnvChanges env,
               int out, const std::filesystem::path& errFile, const std::function<void()>& prepare = {})
    {
        env.try_emplace("DISPLAY", std::nullopt);
        env.try_emplace("TALVORIN_FOLDER", std::nullopt);
        std::vector<char*> argv = ArgvOf(argvText);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            const int null = open("/dev/null", O_WRONLY);
            const int err =
                errFile.empty() ? null : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (null < 0 || err < 0 || dup2(out < 0 ? null : out, 1) < 0 || dup2(err, 2) < 0 ||
                chdir(folder.c_str()) != 0)
                _exit(126);
            if (null > 2)
                close(null);
            if (err > 2 && err != null)
                close(err);
            SetEnvironment(env);
            DefaultStopSignals();
            if (prepare)
                prepare();
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    pid_t m_Pid = -1;
    int m_EndStatus = -1;
};

/// A table row's kind as a test name: each character that is not a letter or a digit made "_".
inline std::string CaseName(std::string kind)
{
    for (char& ch : kind)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return kind;
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

/// How often `part` stands in `text`.
inline std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/// The texts of the console's error entries, without their time stamps and marks, in order.
inline std::vector<std::string> ErrorEntries(const std::string& console)
{
    std::vector<std::string> errors;
    std::istringstream lines(console);
    const std::string mark = " | Error! ";
    for (std::string line; std::getline(lines, line);)
    {
        const std::size_t at = line.find(mark);
        if (at != std::string::npos)
            errors.push_back(line.substr(at + mark.size()));
    }
    return errors;
}

// The log file a run wrote into `folder` (its default name).
inline std::string RunLog(const std::filesystem::path& folder)
{
    return ReadWhole(folder / "TALVLogFile.txt");
}

// The lines of a text file.
inline std::vector<std::string> FileLines(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace talv::test
