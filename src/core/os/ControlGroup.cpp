// The limits this process's control groups set, read from the cgroup file systems.

#include "core/os/ControlGroup.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <sstream>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talv::os
{

namespace
{

// Figures at or above this are no limit: v1 writes "no limit" as the largest signed 64-bit number
// rounded down to a page, and no machine has memory or tasks of that order.
constexpr std::uint64_t kNoLimitFigure = std::uint64_t{1} << 62;

// The most a limit or usage file may hold: one number and its line end.
constexpr std::size_t kFigureFileBytes = 64;

// The most a memory.stat file may hold: a few dozen named figures.
constexpr std::size_t kStatFileBytes = 16 * 1024;

// The most /proc/self/cgroup and /proc/self/mountinfo are read to; a longer text counts as unreadable.
constexpr std::size_t kCgroupTextBytes = 64 * 1024;
constexpr std::size_t kMountinfoTextBytes = 4 * 1024 * 1024;

// The error number of the first file of the groups this thread could not open for want of descriptors
// (EMFILE, ENFILE) since it was last cleared: a limit not read for that is not a limit the system lacks.
thread_local int t_ShortOfDescriptors = 0;

// The whole file when it holds at most `bound` bytes; empty when it is longer or cannot be read. It is
// opened without blocking, so a pipe put in place of the file gives nothing rather than a wait.
std::optional<std::string> ReadBounded(const std::string& name, std::size_t bound)
{
#ifdef _WIN32
    (void)name;
    (void)bound;
    return std::nullopt;
#else
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        if ((errno == EMFILE || errno == ENFILE) && t_ShortOfDescriptors == 0)
            t_ShortOfDescriptors = errno;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    bool failed = false;
    while (text.size() <= bound)
    {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0)
        {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (failed || text.size() > bound)
        return std::nullopt;
    return text;
#endif
}

// The figure a limit or usage file holds: digits alone, or "max", each with at most one line end.
// Empty for anything else; "max" and v1's no-limit figure give kNoLimitFigure.
std::optional<std::uint64_t> ParseFigure(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text == "max")
        return kNoLimitFigure;
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return std::min(value, kNoLimitFigure);
}

std::optional<std::uint64_t> ReadFigure(const std::string& name)
{
    const std::optional<std::string> text = ReadBounded(name, kFigureFileBytes);
    return text ? ParseFigure(*text) : std::nullopt;
}

std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

bool ListHolds(const std::string& commaList, const std::string& name)
{
    const std::vector<std::string> items = SplitOn(commaList, ',');
    return std::find(items.begin(), items.end(), name) != items.end();
}

// The figure of the line "`key` N" of a file of named figures (memory.stat, memory.events,
// memory.oom_control); empty when the file or its line cannot be read.
std::optional<std::uint64_t> NamedFigure(const std::string& file, const std::string& key)
{
    const std::optional<std::string> text = ReadBounded(file, kStatFileBytes);
    if (!text)
        return std::nullopt;
    for (const std::string& line : SplitOn(*text, '\n'))
    {
        if (line.rfind(key, 0) == 0)
        {
            const std::optional<std::uint64_t> figure = ParseFigure(line.substr(key.size()));
            return figure && *figure < kNoLimitFigure ? figure : std::nullopt;
        }
    }
    return std::nullopt;
}

// The file pages of the group that have not been used lately (memory.stat's "total_inactive_file" in
// v1, "inactive_file" in v2, both counting the groups below): the kernel reclaims them before it
// kills, so they are no part of what the group holds. 0 when the file or its line cannot be read.
std::uint64_t InactiveFileBytes(const std::string& statFile, bool unified)
{
    return NamedFigure(statFile, unified ? "inactive_file " : "total_inactive_file ").value_or(0);
}

// A mountinfo field with its octal escapes (\040 for a space and so on) undone.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7')
        {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        }
        else
            out += field[i];
    }
    return out;
}

// An absolute path whose parts hold no "." or "..": a group path or mount field that could lead
// outside its hierarchy is not followed.
bool PlainAbsolute(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    for (const std::string& part : SplitOn(path, '/'))
    {
        if (part == "." || part == "..")
            return false;
    }
    return true;
}

// The group path of `group` below the mount root `mountRoot`, starting with "/" ("" for the mount's
// own root); empty optional when the group is not under that root.
std::optional<std::string> BelowMountRoot(const std::string& group, const std::string& mountRoot)
{
    if (mountRoot == "/")
        return group == "/" ? std::string() : group;
    if (group == mountRoot)
        return std::string();
    if (group.size() > mountRoot.size() && group.compare(0, mountRoot.size(), mountRoot) == 0 &&
        group[mountRoot.size()] == '/')
        return group.substr(mountRoot.size());
    return std::nullopt;
}

std::string UnderRoot(const std::string& root, const std::string& path)
{
    std::string base = root;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + path;
}

const char* ControllerName(eGroupResource resource)
{
    return resource == eGroupResource::Memory ? "memory" : "pids";
}

// A group's folder as mounted: the mount point, the part of its path below the mount root, and
// whether it is the unified hierarchy.
struct SMountedGroup
{
    std::string m_MountPoint;
    std::string m_Below;
    bool m_bUnified = false;
};

std::vector<SMountedGroup> MountedGroups(eGroupResource resource, const std::string& cgroupText,
                                         const std::string& mountinfoText)
{
    const std::string controller = ControllerName(resource);
    // The process's path in the v1 hierarchy holding the controller, and in the unified hierarchy.
    std::optional<std::string> v1Path;
    std::optional<std::string> v2Path;
    for (const std::string& line : SplitOn(cgroupText, '\n'))
    {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (!PlainAbsolute(path))
            continue;
        if (id == "0" && controllers.empty())
            v2Path = path;
        else if (ListHolds(controllers, controller))
            v1Path = path;
    }
    std::vector<SMountedGroup> v1Groups;
    std::vector<SMountedGroup> v2Groups;
    for (const std::string& line : SplitOn(mountinfoText, '\n'))
    {
        std::vector<std::string> fields;
        for (const std::string& field : SplitOn(line, ' '))
        {
            if (!field.empty())
                fields.push_back(field);
        }
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 2 || dash - fields.begin() < 6)
            continue;
        const std::string mountRoot = Unescape(fields[3]);
        const std::string mountPoint = Unescape(fields[4]);
        const std::string& type = *(dash + 1);
        const std::string superOptions = fields.end() - dash >= 4 ? *(dash + 3) : std::string();
        if (!PlainAbsolute(mountRoot) || !PlainAbsolute(mountPoint))
            continue;
        const bool unified = type == "cgroup2";
        const std::optional<std::string>& path = unified ? v2Path : v1Path;
        if (!path || (!unified && !(type == "cgroup" && ListHolds(superOptions, controller))))
            continue;
        if (const std::optional<std::string> below = BelowMountRoot(*path, mountRoot))
            (unified ? v2Groups : v1Groups)
                .push_back({mountPoint == "/" ? std::string() : mountPoint, *below, unified});
    }
    v1Groups.insert(v1Groups.end(), v2Groups.begin(), v2Groups.end());
    return v1Groups;
}

} // namespace

std::vector<SGroupFolder> ControlGroupFolders(eGroupResource resource, const std::string& cgroupText,
                                              const std::string& mountinfoText, const std::string& root)
{
    std::vector<SGroupFolder> folders;
    for (const SMountedGroup& group : MountedGroups(resource, cgroupText, mountinfoText))
        folders.push_back({UnderRoot(root, group.m_MountPoint + group.m_Below), group.m_bUnified});
    return folders;
}

std::optional<SGroupLimit> ControlGroupLimit(eGroupResource resource, const std::string& cgroupText,
                                             const std::string& mountinfoText, const std::string& root)
{
    std::optional<SGroupLimit> tightest;
    for (const SMountedGroup& group : MountedGroups(resource, cgroupText, mountinfoText))
    {
        const char* limitFile = resource == eGroupResource::Pids ? "pids.max"
                                : group.m_bUnified               ? "memory.max"
                                                                 : "memory.limit_in_bytes";
        const char* usedFile = resource == eGroupResource::Pids ? "pids.current"
                               : group.m_bUnified               ? "memory.current"
                                                                : "memory.usage_in_bytes";
        // The group's own folder, then each one above it up to the mount's root.
        std::string below = group.m_Below;
        for (;;)
        {
            const std::string folder = group.m_MountPoint + below;
            const std::string onDisk = UnderRoot(root, folder.empty() ? "/" : folder);
            const std::optional<std::uint64_t> limit = ReadFigure(onDisk + "/" + limitFile);
            if (limit && *limit < kNoLimitFigure)
            {
                // Usage that cannot be read counts as none: the limit still holds.
                const std::optional<std::uint64_t> read = ReadFigure(onDisk + "/" + usedFile);
                std::uint64_t used = read && *read < kNoLimitFigure ? *read : 0;
                if (resource == eGroupResource::Memory)
                    used -= std::min(used, InactiveFileBytes(onDisk + "/memory.stat", group.m_bUnified));
                SGroupLimit level{*limit, used, folder.empty() ? "/" : folder};
                if (!tightest || level.Room() < tightest->Room())
                    tightest = level;
            }
            if (below.empty())
                break;
            below.erase(below.rfind('/'));
        }
    }
    return tightest;
}

std::uint64_t MemoryOomKills(const std::string& cgroupText, const std::string& mountinfoText,
                             const std::string& root)
{
    std::uint64_t kills = 0;
    for (const SGroupFolder& group :
         ControlGroupFolders(eGroupResource::Memory, cgroupText, mountinfoText, root))
        kills += NamedFigure(group.m_Folder + (group.m_bUnified ? "/memory.events" : "/memory.oom_control"),
                             "oom_kill ")
                     .value_or(0);
    return kills;
}

std::uint64_t MemoryOomKills()
{
    return MemoryOomKills(OwnCgroupText(), OwnMountinfoText(), "/");
}

std::string OwnCgroupText()
{
    return ReadBounded("/proc/self/cgroup", kCgroupTextBytes).value_or(std::string());
}

std::string OwnMountinfoText()
{
    return ReadBounded("/proc/self/mountinfo", kMountinfoTextBytes).value_or(std::string());
}

std::optional<SGroupLimit> ControlGroupLimit(eGroupResource resource)
{
    return ControlGroupLimit(resource, OwnCgroupText(), OwnMountinfoText(), "/");
}

std::optional<SGroupLimit> ControlGroupLimit(eGroupResource resource, int& shortOfDescriptors)
{
    t_ShortOfDescriptors = 0;
    std::optional<SGroupLimit> limit = ControlGroupLimit(resource);
    shortOfDescriptors = std::exchange(t_ShortOfDescriptors, 0);
    return limit;
}

} // namespace talv::os
