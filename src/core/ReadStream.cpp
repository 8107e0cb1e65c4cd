#include "core/ReadStream.h"

#include <cerrno>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace talv
{

ReadStream::ReadStream() : std::istream(nullptr), m_Buffer(std::make_unique<FileBuffer>())
{
    init(m_Buffer.get());
}

ReadStream::ReadStream(const std::filesystem::path& name, std::ios::openmode mode) : ReadStream()
{
    open(name, mode);
}

ReadStream::ReadStream(ReadStream&& other) noexcept
    : std::istream(std::move(other)), m_Buffer(std::move(other.m_Buffer))
{
    set_rdbuf(m_Buffer.get());
    other.set_rdbuf(nullptr);
}

ReadStream& ReadStream::operator=(ReadStream&& other) noexcept
{
    if (this != &other)
    {
        std::istream::operator=(std::move(other));
        m_Buffer = std::move(other.m_Buffer);
        set_rdbuf(m_Buffer.get());
        other.set_rdbuf(nullptr);
    }
    return *this;
}

ReadStream::~ReadStream()
{
    set_rdbuf(nullptr);
}

void ReadStream::open(const std::filesystem::path& name, std::ios::openmode mode)
{
    if (is_open())
        m_Buffer->close();
    mode = (mode & std::ios::binary) | std::ios::in;
    errno = 0;
#ifndef _WIN32
    auto buffer = OpenStreamBuffer<FileBuffer>(
        name, mode, [mode](int fd) { return std::make_unique<FileBuffer>(fd, mode); });
    if (buffer == nullptr)
    {
        setstate(std::ios::failbit);
        return;
    }
    rdbuf(buffer.get());
    m_Buffer = std::move(buffer);
#else
    if (m_Buffer == nullptr)
        m_Buffer = std::make_unique<FileBuffer>();
    if (m_Buffer->open(name, mode) == nullptr)
    {
        setstate(std::ios::failbit);
        return;
    }
    rdbuf(m_Buffer.get());
#endif
    clear();
}

void ReadStream::close()
{
    if (m_Buffer == nullptr || m_Buffer->close() == nullptr)
        setstate(std::ios::failbit);
}

} // namespace talv
