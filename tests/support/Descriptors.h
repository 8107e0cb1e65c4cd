#pragma once
// Test helpers for the descriptors a process hands on to the programs it starts: which of its open files
// lack close-on-exec, and what a program started the plain way (fork and exec, nothing closed, as any
// caller may start one) finds open.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace talv::test
{

/// What this process's descriptors above standard error name (/proc/self/fd) where a program it starts
/// would inherit them: those without close-on-exec.
inline std::vector<std::string> InheritableFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
    {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = fcntl(fd, F_GETFD);
        if (fd <= 2 || flags < 0 || (flags & FD_CLOEXEC) != 0)
            continue;
        names.push_back(std::filesystem::read_symlink(entry.path(), ec).string());
    }
    return names;
}

/// The standard output of `args` (args[0] a full program name) started with fork and exec, every
/// descriptor of this process left as it is.
inline std::string PlainChildOutput(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(out[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

} // namespace talv::test
