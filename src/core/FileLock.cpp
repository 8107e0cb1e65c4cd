#include "core/FileLock.h"

#include "core/ReadStream.h"
#include "core/StringUtilities.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace talv
{

namespace
{
// The whole text read as a number of the base, or nothing.
template <typename T> bool ParseWhole(std::string_view text, int base, T& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// "major:minor:inode" (hexadecimal device numbers, a decimal inode) naming the file.
bool IsFile(std::string_view field, unsigned major, unsigned minor, std::uint64_t inode)
{
    const std::size_t first = field.find(':');
    const std::size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    unsigned fieldMajor = 0;
    unsigned fieldMinor = 0;
    std::uint64_t fieldInode = 0;
    return ParseWhole(field.substr(0, first), 16, fieldMajor) &&
           ParseWhole(field.substr(first + 1, second - first - 1), 16, fieldMinor) &&
           ParseWhole(field.substr(second + 1), 10, fieldInode) && fieldMajor == major &&
           fieldMinor == minor && fieldInode == inode;
}

#ifndef _WIN32
// The locks this process holds, by file (device, inode): one open file carries the lock, shared by every
// FileLock of that file, and closed with the last.
struct SHeldFile
{
    int m_Fd = -1;
    int m_Parts = 0;
};
using FileKey = std::pair<std::uint64_t, std::uint64_t>;

std::mutex g_HeldMutex;

// Made on first use and never destroyed: a lock released by a static object's destructor still finds it.
std::map<FileKey, SHeldFile>& HeldFiles()
{
    static auto* s_Held = new std::map<FileKey, SHeldFile>();
    return *s_Held;
}

// The file `file` leads to: a symbolic link followed to the file it names, whether that exists or not (a
// link made to a log before the log is), a name that is no link itself. A chain longer than the system
// follows is left where it stands: its open fails as the system's does.
std::filesystem::path LinkedFile(const std::filesystem::path& file)
{
    constexpr int kMostLinks = 40;
    std::filesystem::path named = file;
    for (int links = 0; links < kMostLinks; ++links)
    {
        std::error_code error;
        if (!std::filesystem::is_symlink(named, error))
            break;
        const std::filesystem::path target = std::filesystem::read_symlink(named, error);
        if (error)
            break;
        named = target.is_absolute() ? target : named.parent_path() / target;
    }
    return named;
}

// The process holding the lock on the open file, as /proc/locks tells; 0 when it does not.
long HolderOf(const struct stat& st)
{
    ReadStream in("/proc/locks", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FlockHolder(text, major(st.st_dev), minor(st.st_dev), st.st_ino);
}
#endif
} // namespace

long FlockHolder(std::string_view procLocks, unsigned major, unsigned minor, std::uint64_t inode)
{
    // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"; a waiting process's line reads "1: -> FLOCK ...".
    std::size_t begin = 0;
    while (begin < procLocks.size())
    {
        const std::size_t end = std::min(procLocks.find('\n', begin), procLocks.size());
        const std::vector<std::string> words = SplitString(std::string(procLocks.substr(begin, end - begin)));
        begin = end + 1;
        long pid = 0;
        if (words.size() >= 6 && words[1] == "FLOCK" && IsFile(words[5], major, minor, inode) &&
            ParseWhole(words[4], 10, pid) && pid > 0)
            return pid;
    }
    return 0;
}

#ifdef _WIN32
// The Windows build takes no lock: a run there goes on as a file system without locks would let it.
FileLock::FileLock(const std::filesystem::path& /*file*/) : m_State(eFileLock::Unsupported) {}

void FileLock::DropMadeFile()
{
    Release();
}

void FileLock::Release()
{
    m_State = eFileLock::None;
}
#else
FileLock::FileLock(const std::filesystem::path& file)
{
    // The file a link leads to is the one locked, made when it does not exist yet: the name a run writes
    // through and the file itself are one log.
    const std::filesystem::path target = LinkedFile(file);
    // Never inherited by a program the run starts; a pipe made meanwhile under the name is not waited on.
    // A file that does not exist is made, and known to be this lock's own (DropMadeFile).
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(target.c_str(), kFlags);
    bool bMade = false;
    if (fd < 0 && errno == ENOENT)
    {
        fd = ::open(target.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        bMade = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(target.c_str(), kFlags);
    }
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        m_State = eFileLock::NotOpened;
        return;
    }
    try
    {
        Take(fd, st, bMade ? target : std::filesystem::path());
    }
    catch (...)
    {
        // A refused allocation leaves no lock, no descriptor and no file made for it.
        ::close(fd);
        if (bMade)
            ::unlink(target.c_str());
        throw;
    }
}

void FileLock::Take(int fd, const struct stat& st, std::filesystem::path made)
{
    const FileKey key{st.st_dev, st.st_ino};
    std::lock_guard lock(g_HeldMutex);
    const auto held = HeldFiles().find(key);
    if (held != HeldFiles().end())
    {
        // This process holds the file already.
        ::close(fd);
        ++held->second.m_Parts;
        m_Fd = held->second.m_Fd;
    }
    else
    {
        int done = 0;
        do
            done = ::flock(fd, LOCK_EX | LOCK_NB);
        while (done != 0 && errno == EINTR);
        if (done != 0)
        {
            const bool bHeldElsewhere = errno == EWOULDBLOCK;
            if (bHeldElsewhere)
                m_Holder = HolderOf(st);
            ::close(fd);
            m_State = bHeldElsewhere ? eFileLock::HeldByAnotherRun : eFileLock::Unsupported;
            return;
        }
        HeldFiles()[key] = {fd, 1};
        // Nothing writes through the lock's own descriptor but an entry that cannot wait (AppendDescriptor).
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
        m_Fd = fd;
    }
    m_Device = key.first;
    m_Inode = key.second;
    m_State = eFileLock::Held;
    m_MadeFile = std::move(made);
}

void FileLock::DropMadeFile()
{
    struct stat named
    {
    };
    // Still the file this lock made, and still empty: nothing but this lock has used it.
    if (m_State == eFileLock::Held && !m_MadeFile.empty() && ::stat(m_MadeFile.c_str(), &named) == 0 &&
        named.st_dev == m_Device && named.st_ino == m_Inode && named.st_size == 0)
        ::unlink(m_MadeFile.c_str());
    Release();
}

void FileLock::Release()
{
    if (m_State == eFileLock::Held)
    {
        std::lock_guard lock(g_HeldMutex);
        const auto held = HeldFiles().find({m_Device, m_Inode});
        if (held != HeldFiles().end() && --held->second.m_Parts == 0)
        {
            ::close(held->second.m_Fd);
            HeldFiles().erase(held);
        }
    }
    m_Fd = -1;
    m_State = eFileLock::None;
}
#endif

FileLock::~FileLock()
{
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_Device(other.m_Device), m_Inode(other.m_Inode), m_Fd(other.m_Fd),
      m_MadeFile(std::move(other.m_MadeFile)), m_State(other.m_State), m_Holder(other.m_Holder)
{
    other.m_State = eFileLock::None;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_Device = other.m_Device;
        m_Inode = other.m_Inode;
        m_Fd = other.m_Fd;
        m_MadeFile = std::move(other.m_MadeFile);
        m_State = std::exchange(other.m_State, eFileLock::None);
        m_Holder = other.m_Holder;
    }
    return *this;
}

} // namespace talv
