#pragma once
// Test helpers for what a program writes on a terminal: a pseudo-terminal pair, and a guard that
// points this process's standard output at another descriptor for the length of a scope.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace talv::test
{

/// A pseudo-terminal: `Master()` is read by the test, the slave side (`Slave()`, or `SlaveName()`
/// opened by a child) is what should look like a terminal. `Open()` is false when the system has
/// none to give. Reading to the end needs every slave descriptor closed (`CloseSlave()`).
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_Master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_Master < 0 || grantpt(m_Master) != 0 || unlockpt(m_Master) != 0)
            return;
        if (const char* name = ptsname(m_Master))
            m_SlaveName = name;
        if (!m_SlaveName.empty())
            m_Slave = open(m_SlaveName.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal()
    {
        CloseSlave();
        if (m_Master >= 0)
            close(m_Master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Open() const { return m_Master >= 0 && m_Slave >= 0; }
    int Master() const { return m_Master; }
    int Slave() const { return m_Slave; }
    const std::string& SlaveName() const { return m_SlaveName; }
    void CloseSlave()
    {
        if (m_Slave >= 0)
            close(m_Slave);
        m_Slave = -1;
    }

    /// Everything written on the terminal until its last writer closes it.
    std::string ReadUntilClosed() const;

private:
    int m_Master = -1;
    int m_Slave = -1;
    std::string m_SlaveName;
};

/// A pipe whose ends are closed at the end of the scope.
class Pipe
{
public:
    Pipe()
    {
        if (pipe(m_Ends) != 0)
            m_Ends[0] = m_Ends[1] = -1;
    }
    ~Pipe()
    {
        CloseWriteEnd();
        if (m_Ends[0] >= 0)
            close(m_Ends[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Open() const { return m_Ends[0] >= 0; }
    int ReadEnd() const { return m_Ends[0]; }
    int WriteEnd() const { return m_Ends[1]; }
    void CloseWriteEnd()
    {
        if (m_Ends[1] >= 0)
            close(m_Ends[1]);
        m_Ends[1] = -1;
    }

private:
    int m_Ends[2] = {-1, -1};
};

/// Everything readable from `fd` until its writers are gone (end of file, or EIO on a terminal).
inline std::string ReadUntilClosed(int fd)
{
    std::string text;
    char buffer[4096];
    while (true)
    {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return text;
    }
}

inline std::string PseudoTerminal::ReadUntilClosed() const
{
    return talv::test::ReadUntilClosed(m_Master);
}

/// Standard output (descriptor 1) goes to `fd` until the end of the scope; buffered output is
/// flushed on both changes so that nothing lands on the wrong side.
class ScopedStdoutTo
{
public:
    explicit ScopedStdoutTo(int fd)
    {
        std::cout.flush();
        std::fflush(stdout);
        m_Saved = dup(1);
        dup2(fd, 1);
    }
    ~ScopedStdoutTo()
    {
        std::cout.flush();
        std::fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
    }
    ScopedStdoutTo(const ScopedStdoutTo&) = delete;
    ScopedStdoutTo& operator=(const ScopedStdoutTo&) = delete;

private:
    int m_Saved = -1;
};

} // namespace talv::test
