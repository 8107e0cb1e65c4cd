#pragma once
// An advisory exclusive lock on a file (flock), held while the object lives. The kernel lets it go when
// the process ends, however it ends, so a killed run never blocks the next one. Within one process the
// lock of a file is shared: a second lock of the same file takes part in the one the process holds.

#include <cstdint>
#include <filesystem>
#include <string_view>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace talv
{

/// What taking a lock came to.
enum class eFileLock
{
    None,             ///< no lock asked for (a default-made lock)
    Held,             ///< this process holds the lock
    HeldByAnotherRun, ///< another process holds it; nothing was taken
    Unsupported,      ///< the file opens, but its file system takes no lock: the caller goes on without
    NotOpened,        ///< the file cannot be opened (a missing folder, no permission)
};

class FileLock
{
public:
    FileLock() = default;
    /// Opens the file (made empty when it does not exist; an existing one is not changed) and takes an
    /// exclusive lock on it without waiting.
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    eFileLock State() const { return m_State; }
    bool Held() const { return m_State == eFileLock::Held; }
    /// The process holding the file when another run does (HeldByAnotherRun); 0 when it is not known.
    long Holder() const { return m_Holder; }
    /// The descriptor the lock is held by, open for appending to the locked file, while it is Held; -1
    /// otherwise. For an entry that must reach the file without waiting for its writer (a stop's): it
    /// stays open as long as this process holds the lock.
    int AppendDescriptor() const { return m_State == eFileLock::Held ? m_Fd : -1; }
    /// For a caller that could not use the file it locked (its own open refused): removes the file when this
    /// lock made it and it is still empty, so that a refusal leaves no new file behind, and gives up the
    /// lock. A file that existed before the lock is never removed.
    void DropMadeFile();

private:
    /// Gives up this object's part in the process's lock; the last part closes the file.
    void Release();
#ifndef _WIN32
    /// Takes the lock on the open file `fd` (its status `st`), or a part in the one this process holds;
    /// `made` names the file when this lock made it.
    void Take(int fd, const struct stat& st, std::filesystem::path made);
#endif

    std::uint64_t m_Device = 0; ///< the locked file (when Held)
    std::uint64_t m_Inode = 0;
    int m_Fd = -1;                    ///< the process's descriptor of the locked file (when Held)
    std::filesystem::path m_MadeFile; ///< the file's name, when this lock made it (Held)
    eFileLock m_State = eFileLock::None;
    long m_Holder = 0;
};

/// The process that holds a whole-file lock (flock) on the file of device major:minor and inode, read
/// from the text of /proc/locks (devices in hexadecimal, as the kernel prints them); 0 when no such lock
/// is listed or its process is not shown. Processes waiting for the lock are not holders.
long FlockHolder(std::string_view procLocks, unsigned major, unsigned minor, std::uint64_t inode);

} // namespace talv
