#include "core/WriteStream.h"

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talv
{

#ifndef _WIN32
bool EmptiesFile(std::ios::openmode mode)
{
    return (mode & std::ios::out) != 0 &&
           ((mode & std::ios::trunc) != 0 || ((mode & std::ios::app) == 0 && (mode & std::ios::in) == 0));
}

int OpenStreamFile(const std::filesystem::path& name, std::ios::openmode mode, bool bKeepContents)
{
    int flags = O_CLOEXEC;
    if ((mode & std::ios::out) == 0)
        flags |= O_RDONLY;
    else
    {
        flags |= O_CREAT | ((mode & std::ios::in) != 0 ? O_RDWR : O_WRONLY);
        if ((mode & std::ios::app) != 0)
            flags |= O_APPEND;
        if (EmptiesFile(mode) && !bKeepContents)
            flags |= O_TRUNC;
    }
    int fd = -1;
    do
        fd = ::open(name.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseKeepingErrno(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

bool EmptyOpenFile(int fd)
{
    int done = 0;
    do
        done = ::ftruncate(fd, 0);
    while (done != 0 && errno == EINTR);
    // A device or a pipe is not emptied by an open either (the null device, a terminal).
    return done == 0 || errno == EINVAL;
}
#endif

WriteStream::WriteStream() : std::ostream(nullptr), m_Buffer(std::make_unique<Buffer>(m_Error))
{
    init(m_Buffer.get());
}

WriteStream::WriteStream(const std::filesystem::path& name, std::ios::openmode mode) : WriteStream()
{
    open(name, mode);
}

WriteStream::~WriteStream()
{
    // What is buffered is written and the file closed while the error number it may note still exists.
    m_Buffer->CloseNoting();
}

void WriteStream::open(const std::filesystem::path& name, std::ios::openmode mode)
{
    if (is_open())
        close();
    m_Error = 0;
    mode |= std::ios::out;
    errno = 0;
#ifndef _WIN32
    // A stream that appends to a file it empties (app with trunc) has a buffer that appends: the file is
    // emptied by the open, not by the buffer.
    const std::ios::openmode bufferMode = (mode & std::ios::app) != 0 ? mode & ~std::ios::trunc : mode;
    auto buffer = OpenStreamBuffer<Buffer>(
        name, mode, [this, bufferMode](int fd) { return std::make_unique<Buffer>(fd, bufferMode, m_Error); });
    if (buffer == nullptr)
    {
        m_Error = errno;
        setstate(std::ios::failbit);
        return;
    }
    rdbuf(buffer.get());
    m_Buffer = std::move(buffer);
#else
    // Windows' buffer takes no append with emptying: the file is emptied and written from its start.
    const bool bEmptied = (mode & std::ios::app) != 0 && (mode & std::ios::trunc) != 0;
    if (m_Buffer->open(name, bEmptied ? mode & ~std::ios::app : mode) == nullptr)
    {
        m_Buffer->Note();
        setstate(std::ios::failbit);
        return;
    }
#endif
    clear();
}

void WriteStream::close()
{
    if (!m_Buffer->CloseNoting())
        setstate(std::ios::failbit);
}

// Each call clears errno first: a failure the buffer reports without a system call behind it (no file
// open) leaves no stale number from an earlier call of the process.

bool WriteStream::Buffer::CloseNoting()
{
    errno = 0;
    if (close() != nullptr)
        return true;
    Note();
    return false;
}

WriteStream::Buffer::int_type WriteStream::Buffer::overflow(int_type c)
{
    errno = 0;
    const int_type result = FileBuffer::overflow(c);
    // End of file is the answer of a failure only: a flush (c at end of file) that succeeds answers
    // something else.
    if (traits_type::eq_int_type(result, traits_type::eof()))
        Note();
    return result;
}

std::streamsize WriteStream::Buffer::xsputn(const char_type* s, std::streamsize n)
{
    errno = 0;
    const std::streamsize written = FileBuffer::xsputn(s, n);
    if (written < n)
        Note();
    return written;
}

int WriteStream::Buffer::sync()
{
    errno = 0;
    const int result = FileBuffer::sync();
    if (result != 0)
        Note();
    return result;
}

void WriteStream::Buffer::Note()
{
    if (m_Error == 0)
        m_Error = errno;
}

} // namespace talv
