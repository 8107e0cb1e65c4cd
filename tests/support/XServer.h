#pragma once
// Test helper: a virtual X server (Xvfb) for tests that open windows, and the X tools that look at
// it (xdotool to find windows and send keys, xwd and ImageMagick's convert for screenshots). Every
// program is started with an argument vector, never through a shell. Tests skip, with a message,
// where no server can start.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace talv::test
{

/// Runs a program with the arguments, DISPLAY set, its standard output captured; the exit code or -1.
inline int RunXTool(const std::vector<std::string>& args, const std::string& display,
                    std::string* out = nullptr)
{
    const std::string outName =
        (std::filesystem::temp_directory_path() / ("talv-xtool-" + std::to_string(::getpid()) + ".out"))
            .string();
    std::vector<std::string> text = args;
    std::vector<char*> argv;
    for (std::string& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fd = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0 || dup2(fd, 1) < 0 || dup2(null, 2) < 0)
            _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    const bool done = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    if (out != nullptr)
    {
        std::ifstream in(outName, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        *out = s.str();
    }
    std::filesystem::remove(outName);
    return done ? WEXITSTATUS(status) : -1;
}

/// An Xvfb server on a display of its own, 24-bit, of the given size, ended by the destructor.
class XvfbServer
{
public:
    XvfbServer(int width, int height)
    {
        // The server picks a free display itself and writes its number to a pipe, so that servers
        // of tests running side by side never share one.
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> text{
            "Xvfb",      "-displayfd", std::to_string(fds[1]),
            "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten", "tcp",        "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                dup2(null, 1);
                dup2(null, 2);
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0)
        {
            close(fds[0]);
            return;
        }
        // The number ends with a line feed; a server that cannot start closes the pipe unwritten.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return;
        }
        m_Pid = pid;
        m_Display = ":" + number;
    }
    ~XvfbServer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Ok() const { return m_Pid > 0; }
    const std::string& Display() const { return m_Display; }

    /// The screen as RGB bytes, row after row from the top (empty when the tools fail).
    std::vector<std::uint8_t> Screenshot(int width, int height) const
    {
        const auto dir = std::filesystem::temp_directory_path();
        const std::string xwd = (dir / ("talv-shot-" + std::to_string(::getpid()) + ".xwd")).string();
        const std::string rgb = (dir / ("talv-shot-" + std::to_string(::getpid()) + ".rgb")).string();
        std::vector<std::uint8_t> bytes;
        if (RunXTool({"xwd", "-root", "-silent", "-out", xwd}, m_Display) == 0 &&
            RunXTool({"convert", "xwd:" + xwd, "-depth", "8", "rgb:" + rgb}, m_Display) == 0)
        {
            std::ifstream in(rgb, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
            if (bytes.size() != static_cast<std::size_t>(width) * height * 3)
                bytes.clear();
        }
        std::filesystem::remove(xwd);
        std::filesystem::remove(rgb);
        return bytes;
    }

    /// The id of the first window whose title contains the text, waiting up to `seconds`.
    std::optional<std::string> FindWindow(const std::string& title, double seconds) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            std::string out;
            if (RunXTool({"xdotool", "search", "--name", title}, m_Display, &out) == 0 && !out.empty())
                return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return std::nullopt;
    }

    bool SendKey(const std::string& window, const std::string& key) const
    {
        return RunXTool({"xdotool", "key", "--window", window, key}, m_Display) == 0;
    }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};

} // namespace talv::test
