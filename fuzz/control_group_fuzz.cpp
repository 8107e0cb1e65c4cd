// This process's control groups and their limits (/proc/self/cgroup, /proc/self/mountinfo and the limit
// files of the groups they lead to), read to bound a run's memory and threads, and the groups' counts of
// out-of-memory kills. The input holds three texts
// parted by an empty line: the cgroup list, the mount list, and what every limit file of a small fixed tree
// of groups holds.

#include "core/os/ControlGroup.h"
#include "support/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace
{

// A tree standing for "/": v1 pids and memory hierarchies and the unified one, each with a group "job"
// below a group "top", every limit file of which holds `limit`.
std::string Tree(const std::string& limit)
{
    namespace fs = std::filesystem;
    const fs::path root = talv::fuzz::ScratchFile::Sibling("cgroot");
    const char* const groups[] = {"sys/fs/cgroup/pids/top/job", "sys/fs/cgroup/memory/top/job",
                                  "sys/fs/cgroup/unified/top/job"};
    const char* const files[] = {"pids.max", "pids.current", "memory.max", "memory.current",
                                 "memory.limit_in_bytes", "memory.usage_in_bytes", "memory.stat",
                                 "memory.events", "memory.oom_control"};
    for (const char* group : groups)
    {
        std::error_code ec;
        fs::create_directories(root / group, ec);
        for (const fs::path& folder : {root / group, (root / group).parent_path()})
            for (const char* file : files)
                std::ofstream(folder / file, std::ios::trunc) << limit;
    }
    return root.string();
}

bool Under(const std::string& folder, const std::string& root)
{
    return folder.compare(0, root.size(), root) == 0 && folder.find("/../") == std::string::npos &&
           (folder.size() < 3 || folder.compare(folder.size() - 3, 3, "/..") != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find("\n\n");
    const std::size_t second = first == std::string_view::npos ? first : input.find("\n\n", first + 2);
    if (second == std::string_view::npos)
        return 0;
    const std::string cgroup(input.substr(0, first));
    const std::string mountinfo(input.substr(first + 2, second - first - 2));
    const std::string root = Tree(std::string(input.substr(second + 2)));

    for (const auto resource : {talv::os::eGroupResource::Memory, talv::os::eGroupResource::Pids})
    {
        for (const auto& folder : talv::os::ControlGroupFolders(resource, cgroup, mountinfo, root))
            TALV_FUZZ_CHECK(Under(folder.m_Folder, root));
        if (const auto limit = talv::os::ControlGroupLimit(resource, cgroup, mountinfo, root))
        {
            TALV_FUZZ_CHECK(Under(limit->m_Group, "/")); // named as the system names it
            TALV_FUZZ_CHECK(limit->Room() <= limit->m_Limit);
        }
    }
    // The out-of-memory kills of the groups' event files: a sum of figures each below the no-limit one.
    talv::os::MemoryOomKills(cgroup, mountinfo, root);
    return 0;
}
