/*
 * Keeps an input stream and the file buffer it owns in step through construction, moves, opening
 * and closing, and records why a read failed. The buffer's read overrides note the error number
 * and rethrow, so the istream still turns bad as usual, and StreamReadError fetches the number
 * afterwards.
 */
#include "core/ReadStream.h"

#include <cerrno>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace talv
{

// The base is constructed before m_Buffer exists, so it starts with no buffer; init then attaches
// the real one and clears the bad state that the null buffer caused.
ReadStream::ReadStream() : std::istream(nullptr), m_Buffer(std::make_unique<Buffer>())
{
    init(m_Buffer.get());
}

ReadStream::ReadStream(const std::filesystem::path& name, std::ios::openmode mode) : ReadStream()
{
    open(name, mode);
}

ReadStream::ReadStream(ReadStream&& other) noexcept
    : std::istream(std::move(other)), m_Buffer(std::move(other.m_Buffer)), m_Name(std::move(other.m_Name)),
      m_Part(std::move(other.m_Part)), m_Key(std::move(other.m_Key))
{
    // Moving the istream base does not carry the buffer pointer over, so it is set here; the
    // moved-from stream is left with none.
    set_rdbuf(m_Buffer.get());
    other.set_rdbuf(nullptr);
}

ReadStream& ReadStream::operator=(ReadStream&& other) noexcept
{
    if (this != &other)
    {
        std::istream::operator=(std::move(other));
        m_Buffer = std::move(other.m_Buffer);
        m_Name = std::move(other.m_Name);
        m_Part = std::move(other.m_Part);
        m_Key = std::move(other.m_Key);
        set_rdbuf(m_Buffer.get());
        other.set_rdbuf(nullptr);
    }
    return *this;
}

ReadStream::~ReadStream()
{
    // m_Buffer is destroyed before the istream base, which must not keep a pointer to it.
    set_rdbuf(nullptr);
}

void ReadStream::open(const std::filesystem::path& name, std::ios::openmode mode)
{
    if (is_open())
        m_Buffer->close();
    // Flags other than binary are dropped, so a caller's out or trunc cannot take effect.
    mode = (mode & std::ios::binary) | std::ios::in;
    m_Name = name.string();
    // Cleared so that an old error number is not taken for the reason of this open.
    errno = 0;
#ifndef _WIN32
    auto buffer =
        OpenStreamBuffer<Buffer>(name, mode, [mode](int fd) { return std::make_unique<Buffer>(fd, mode); });
    if (buffer == nullptr)
    {
        setstate(std::ios::failbit);
        return;
    }
    // The stream is pointed at the new buffer before the assignment destroys the old one.
    rdbuf(buffer.get());
    m_Buffer = std::move(buffer);
#else
    if (m_Buffer == nullptr)
        m_Buffer = std::make_unique<Buffer>();
    m_Buffer->m_Error = 0;
    if (m_Buffer->open(name, mode) == nullptr)
    {
        setstate(std::ios::failbit);
        return;
    }
    rdbuf(m_Buffer.get());
#endif
    clear();
}

void ReadStream::Describe(std::string part, std::string key)
{
    m_Part = std::move(part);
    m_Key = std::move(key);
}

void ReadStream::Buffer::Note(const std::ios_base::failure& failure)
{
    // The first failure is kept; later ones may be mere consequences of it.
    if (m_Error != 0)
        return;
    // The file buffer raises the error number of the read with the failure; errno is the fallback.
    const std::error_code code = failure.code();
    m_Error = code.category() == std::system_category() && code.value() != 0 ? code.value()
              : errno != 0                                                   ? errno
                                                                             : EIO;
}

ReadStream::Buffer::int_type ReadStream::Buffer::underflow()
{
    try
    {
        return FileBuffer::underflow();
    }
    catch (const std::ios_base::failure& failure)
    {
        Note(failure);
        throw;
    }
}

std::streamsize ReadStream::Buffer::xsgetn(char_type* s, std::streamsize n)
{
    try
    {
        return FileBuffer::xsgetn(s, n);
    }
    catch (const std::ios_base::failure& failure)
    {
        Note(failure);
        throw;
    }
}

int StreamReadError(const std::istream& in)
{
    if (const auto* stream = dynamic_cast<const ReadStream*>(&in); stream != nullptr && stream->Error() != 0)
        return stream->Error();
    // Reaching the end of the file or failing to parse a value does not set bad, so both give 0.
    return in.bad() ? EIO : 0;
}

void ReadStream::close()
{
    // A moved-from stream has no buffer and fails like one with no open file.
    if (m_Buffer == nullptr || m_Buffer->close() == nullptr)
        setstate(std::ios::failbit);
}

} // namespace talv
