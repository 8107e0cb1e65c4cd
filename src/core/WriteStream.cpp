#include "core/WriteStream.h"

#include <cerrno>

namespace talv
{

WriteStream::WriteStream() : std::ostream(nullptr)
{
    init(&m_Buffer);
}

WriteStream::WriteStream(const std::filesystem::path& name, std::ios::openmode mode) : WriteStream()
{
    open(name, mode);
}

WriteStream::~WriteStream() = default;

void WriteStream::open(const std::filesystem::path& name, std::ios::openmode mode)
{
    if (m_Buffer.is_open())
        close();
    m_Buffer.Clear();
    errno = 0;
    if (m_Buffer.open(name, mode | std::ios::out) == nullptr)
    {
        m_Buffer.NoteOpen();
        setstate(std::ios::failbit);
    }
    else
        clear();
}

void WriteStream::close()
{
    if (!m_Buffer.CloseNoting())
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
    const int_type result = std::filebuf::overflow(c);
    // End of file is the answer of a failure only: a flush (c at end of file) that succeeds answers
    // something else.
    if (traits_type::eq_int_type(result, traits_type::eof()))
        Note();
    return result;
}

std::streamsize WriteStream::Buffer::xsputn(const char_type* s, std::streamsize n)
{
    errno = 0;
    const std::streamsize written = std::filebuf::xsputn(s, n);
    if (written < n)
        Note();
    return written;
}

int WriteStream::Buffer::sync()
{
    errno = 0;
    const int result = std::filebuf::sync();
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
