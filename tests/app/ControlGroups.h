#pragma once
// Control groups made by the whole-program tests below this process's own, as a container runtime or a
// batch scheduler sets them: a memory limit, or a task limit. The program is started inside one.

#include "ProgramRunner.h"
#include "core/os/ControlGroup.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace talv::test
{

// A control group of its own below this process's group, with a limit on `resource`; removed at the end.
class ControlGroupForTest
{
public:
    ControlGroupForTest(talv::os::eGroupResource resource, std::uint64_t limit) : m_Resource(resource)
    {
        const std::vector<talv::os::SGroupFolder> folders = talv::os::ControlGroupFolders(
            resource, talv::os::OwnCgroupText(), talv::os::OwnMountinfoText(), "/");
        if (folders.empty())
            m_Why =
                std::string("no ") + Controller() +
                " control group of this process is found through /proc/self/cgroup and /proc/self/mountinfo";
        for (const talv::os::SGroupFolder& folder : folders)
        {
            if (Make(folder, limit))
                return;
        }
    }
    ~ControlGroupForTest()
    {
        if (m_Path.empty())
            return;
        // The kernel lets go of a group a moment after its last process has ended.
        for (int attempt = 0; attempt < 100 && ::rmdir(m_Path.c_str()) != 0 && errno == EBUSY; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ControlGroupForTest(const ControlGroupForTest&) = delete;
    ControlGroupForTest& operator=(const ControlGroupForTest&) = delete;

    bool Made() const { return !m_Path.empty(); }

    /// A `prepare` for Started: the started process joins the group before the program runs, or ends with
    /// exit code 125 when it cannot. Nothing is allocated after the fork ("0" names the writer itself).
    std::function<void()> Joins() const
    {
        return [procs = m_Path + "/cgroup.procs"]()
        {
            const int fd = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::write(fd, "0", 1) != 1)
                ::_exit(125);
            ::close(fd);
        };
    }

    /// What the group holds now (pids.current, or the memory in use in bytes); -1 when it cannot be read.
    long long Used() const { return Figure(m_UsedFile); }

    /// Sets the group's limit anew (tasks or bytes, as made); whether the group took it.
    bool SetLimit(std::uint64_t limit) const
    {
        std::ofstream out(m_LimitFile);
        out << limit << "\n";
        out.close();
        return bool(out);
    }
    /// Why no group could be made.
    const std::string& Why() const { return m_Why; }
    const std::string& Path() const { return m_Path; }

    /// The program run with `args` in `folder`, started inside the group, with the changes `env`.
    SProgramResult Run(const std::vector<std::string>& args, const std::filesystem::path& folder,
                       const EnvChanges& env = {}) const
    {
        std::vector<std::string> argv{std::string(TALV_STANDIN_DIR) + "/in_cgroup", m_Path + "/cgroup.procs",
                                      TALV_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCommand(argv, folder, env);
    }

    /// The program run on `config` in `folder` inside the group, its output dropped: the exit status
    /// as a shell gives it (128 + the signal when killed) and the peak resident size in MB (wait4).
    std::pair<int, double> RunMeasured(const std::string& config, const std::filesystem::path& folder) const
    {
        const std::string launcher = std::string(TALV_STANDIN_DIR) + "/in_cgroup";
        const std::string procs = m_Path + "/cgroup.procs";
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (::chdir(folder.c_str()) == 0)
                ::execl(launcher.c_str(), launcher.c_str(), procs.c_str(), TALV_PROGRAM, config.c_str(),
                        static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        struct rusage usage
        {
        };
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
            return {-1, 0.0};
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return {code, static_cast<double>(usage.ru_maxrss) / 1024.0}; // kilobytes on Linux
    }

private:
    const char* Controller() const
    {
        return m_Resource == talv::os::eGroupResource::Pids ? "pids" : "memory";
    }

    bool Make(const talv::os::SGroupFolder& folder, std::uint64_t limit)
    {
        static int counter = 0;
        const std::string path =
            folder.m_Folder + "/talv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (::mkdir(path.c_str(), 0755) != 0)
        {
            Said("cannot make a group in " + folder.m_Folder + ": " + std::strerror(errno));
            return false;
        }
        const bool pids = m_Resource == talv::os::eGroupResource::Pids;
        m_LimitFile = path + (pids                ? "/pids.max"
                              : folder.m_bUnified ? "/memory.max"
                                                  : "/memory.limit_in_bytes");
        m_UsedFile = path + (pids                ? "/pids.current"
                             : folder.m_bUnified ? "/memory.current"
                                                 : "/memory.usage_in_bytes");
        if (!SetLimit(limit))
        {
            Said(folder.m_bUnified ? std::string("the ") + Controller() +
                                         " controller is not enabled for the groups below " + folder.m_Folder
                                   : std::string("cannot set the ") + Controller() + " limit of a group in " +
                                         folder.m_Folder);
            ::rmdir(path.c_str());
            return false;
        }
        m_Path = path;
        return true;
    }

    // The figure a file of the group holds; -1 when it cannot be read.
    static long long Figure(const std::string& name)
    {
        std::ifstream in(name);
        long long value = -1;
        in >> value;
        return in ? value : -1;
    }

    // Adds a reason a group could not be made where one was tried.
    void Said(const std::string& why) { m_Why += (m_Why.empty() ? "" : "; ") + why; }

    talv::os::eGroupResource m_Resource;
    std::string m_Path;
    std::string m_LimitFile;
    std::string m_UsedFile;
    std::string m_Why;
};

// A memory control group with a limit in bytes.
class MemoryGroup : public ControlGroupForTest
{
public:
    explicit MemoryGroup(std::uint64_t limit) : ControlGroupForTest(talv::os::eGroupResource::Memory, limit)
    {
    }
};

} // namespace talv::test
