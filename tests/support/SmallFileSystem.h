#pragma once
// A small file system mounted on an empty folder for the guard's life (a tmpfs of the size given), for a
// disc that fills: mounting needs the administrator, so a test says why it skips where none can be made
// (a reason that is this machine's, marked so).

#include "support/MachineSkip.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace talv::test
{

class SmallFileSystem
{
public:
    SmallFileSystem(const std::filesystem::path& folder, std::uint64_t bytes) : m_Folder(folder)
    {
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + std::to_string(bytes);
        if (geteuid() != 0)
            m_Why = std::string(kThisMachine) + "mounting a small file system needs the administrator";
        else if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            m_Why =
                std::string(kThisMachine) + "no small file system could be mounted: " + std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (m_Why.empty())
            umount2(m_Folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    /// Why none could be mounted; empty when it is there.
    const std::string& Why() const { return m_Why; }

private:
    std::filesystem::path m_Folder;
    std::string m_Why;
};

} // namespace talv::test
