#pragma once
// Test helper: a control group of tasks (no limit yet) for a fresh copy of the test program, as a death test
// of the "threadsafe" style starts one. The copy runs the test from its start: it finds the group in the
// environment instead of making another, joins it and lowers its limit itself.

#include "core/os/ControlGroup.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace talv::test
{

// Whether `text` could be written into the file `name` (a control group's file takes it in one write).
inline bool WriteGroupFile(const std::string& name, const std::string& text)
{
    std::ofstream out(name);
    out << text;
    out.close();
    return bool(out);
}

// The group the environment variable `variable` names; else a new one below this process's own pids group,
// named after `name` and this process, with no task limit, then named in `variable` for the copy. Empty, with
// `why` set, when none can be made.
inline std::string TaskGroupForCopy(const char* variable, const std::string& name, std::string& why)
{
    if (const char* given = std::getenv(variable); given != nullptr && *given != '\0')
        return given;
    const auto folders = talv::os::ControlGroupFolders(
        talv::os::eGroupResource::Pids, talv::os::OwnCgroupText(), talv::os::OwnMountinfoText(), "/");
    if (folders.empty())
    {
        why = "no pids control group is mounted";
        return {};
    }
    const std::string group =
        folders.front().m_Folder + fmt::format("/talvorin-test-{}-{}", name, ::getpid());
    if (::mkdir(group.c_str(), 0755) != 0 && errno != EEXIST)
    {
        why = fmt::format("a control group cannot be made in {} ({})", folders.front().m_Folder,
                          std::strerror(errno));
        return {};
    }
    if (!WriteGroupFile(group + "/pids.max", "max"))
    {
        ::rmdir(group.c_str());
        why = "the task limit of a control group made in " + folders.front().m_Folder + " cannot be set";
        return {};
    }
    ::setenv(variable, group.c_str(), 1);
    return group;
}

// Ends what TaskGroupForCopy began once the copy has ended: the variable goes, and the group once the kernel
// has let go of it; whether it went.
inline bool RemoveTaskGroupForCopy(const char* variable, const std::string& group)
{
    ::unsetenv(variable);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (::rmdir(group.c_str()) == 0)
            return true;
        if (errno != EBUSY)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace talv::test
