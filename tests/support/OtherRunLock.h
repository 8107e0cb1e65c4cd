#pragma once
// Test helper: a lock on a file taken as another run takes it, with an open of its own and flock, held
// while the object lives. The kernel sees it as another holder even within this process.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace talv::test
{

class OtherRunLock
{
public:
    explicit OtherRunLock(const std::filesystem::path& file)
        : m_Fd(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644))
    {
        m_bHeld = m_Fd >= 0 && flock(m_Fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~OtherRunLock()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    OtherRunLock(const OtherRunLock&) = delete;
    OtherRunLock& operator=(const OtherRunLock&) = delete;

    bool Held() const { return m_bHeld; }

private:
    int m_Fd = -1;
    bool m_bHeld = false;
};

/// Whether another run could lock the file now (the lock is let go at once).
inline bool Lockable(const std::filesystem::path& file)
{
    return OtherRunLock(file).Held();
}

} // namespace talv::test
