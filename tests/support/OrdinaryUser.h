#pragma once
// Test helper: a check that needs an ordinary user (file permissions do not bind the administrator) runs
// as one when the tests run as the administrator, as CI's do: in a forked child that gives up the
// administrator's rights for the user and group "nobody" (65534, no supplementary groups) before the
// check. The child starts in the folder the check works in, entered before the rights are given up, so
// that the folders above it (a checkout below a home folder closed to others) need not be open to nobody.

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace talv::test
{

inline constexpr uid_t kNobody = 65534;

/// In a child: gives up the administrator's rights for good, for the user nobody's (nothing to do for an
/// ordinary user); false when they could not be given up.
inline bool BecomeOrdinaryUser()
{
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 && geteuid() == kNobody;
}

/// Runs `check` in a forked child working in `folder`, as an ordinary user (see BecomeOrdinaryUser), and
/// gives back what it returned: empty when all was as the check expects, else what differed. A child that
/// cannot enter the folder or become an ordinary user, or ends otherwise than by returning, is said so.
/// The child allocates: a test that uses this runs in a process of its own (no other thread alive).
inline std::string CheckAsOrdinaryUser(const std::filesystem::path& folder,
                                       const std::function<std::string()>& check)
{
    int words[2];
    if (pipe(words) != 0)
        return "no pipe for the child's words";
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(words[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(125);
        if (!BecomeOrdinaryUser())
            _exit(126);
        const std::string said = check();
        for (std::size_t done = 0; done < said.size();)
        {
            const ssize_t n = write(words[1], said.data() + done, said.size() - done);
            if (n <= 0)
                _exit(124);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(words[1]);
    std::string said;
    char buffer[4096];
    ssize_t n = 0;
    while (pid > 0 && ((n = read(words[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    {
        if (n > 0)
            said.append(buffer, static_cast<std::size_t>(n));
    }
    close(words[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return "the child could not be started or waited for";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 125)
        return "the child could not enter " + folder.string();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
        return "the child could not become the user nobody";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with wait status " + std::to_string(status) + " having said: " + said;
    return said;
}

struct SOrdinaryRun
{
    int m_ExitCode = -1;
    std::string m_Stdout;
    std::string m_Stderr;
};

/// Starts the program `argvText[0]` (a full name) with the rest as its arguments in `folder`, as an
/// ordinary user (see BecomeOrdinaryUser), its standard output and error collected (through files beside
/// the folder, which holds only what the program writes); headless and finding no installation (DISPLAY and
/// TALVORIN_FOLDER removed). The program is opened before the rights are given up and started from that
/// descriptor, so that the folders on its path need not be open to nobody. Exit code 125: the folder could
/// not be entered, 126: the rights could not be given up, 127: the program could not be started.
inline SOrdinaryRun RunAsOrdinaryUser(std::vector<std::string> argvText, const std::filesystem::path& folder)
{
    const std::filesystem::path outName = folder.string() + ".stdout";
    const std::filesystem::path errName = folder.string() + ".stderr";
    std::vector<char*> argv;
    for (std::string& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int program = open(argv[0], O_RDONLY | O_CLOEXEC);
        const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (program < 0 || out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        if (chdir(folder.c_str()) != 0)
            _exit(125);
        if (!BecomeOrdinaryUser())
            _exit(126);
        unsetenv("DISPLAY");
        unsetenv("TALVORIN_FOLDER");
        fexecve(program, argv.data(), environ);
        _exit(127);
    }
    SOrdinaryRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.m_ExitCode = WEXITSTATUS(status);
    const auto take = [](const std::filesystem::path& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        std::error_code ec;
        std::filesystem::remove(name, ec);
        return text;
    };
    run.m_Stdout = take(outName);
    run.m_Stderr = take(errName);
    return run;
}

} // namespace talv::test
