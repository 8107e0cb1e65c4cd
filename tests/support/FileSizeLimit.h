#pragma once
// A disc that is full: while the guard lives, this process cannot make a file longer than the limit
// given; a write past it fails ("file too large") as a write to a full disc does, and the signal that
// would end the process is ignored. Unlike writing to /dev/full, it reaches writers that write aside.
// The process-wide log echoes nothing on the console meanwhile: the test program's own output may be a
// file, and a console write the limit refused would point the program's standard streams at the null
// device for the rest of its tests.

#include "core/Logger.h"

#include <sys/resource.h>

#include <csignal>

namespace talv::test
{

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_bSet = getrlimit(RLIMIT_FSIZE, &m_Old) == 0;
        if (!m_bSet)
            return;
        m_bEchoed = Logger::Instance().IsLoggingToScreen();
        Logger::Instance().ToScreen(false);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_Old.rlim_max};
        m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_bSet)
            setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
        if (m_bEchoed)
            Logger::Instance().ToScreen(true);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    /// False when the limit could not be set (the test then has nothing to show).
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = SIG_DFL;
    bool m_bSet = false;
    bool m_bEchoed = false;
};

} // namespace talv::test
