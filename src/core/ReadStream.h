#pragma once
// A file stream for reading whose file is opened close-on-exec (a standard file stream's open cannot ask
// for it): no program the run starts, nor one started by a program that runs the run's code, inherits
// its descriptor. Used as std::ifstream is.

#include "core/WriteStream.h"

#include <filesystem>
#include <istream>
#include <memory>

namespace talv
{

class ReadStream : public std::istream
{
public:
    ReadStream();
    /// Opens the file at once (as open()).
    explicit ReadStream(const std::filesystem::path& name, std::ios::openmode mode = std::ios::in);
    ReadStream(ReadStream&& other) noexcept;
    ReadStream& operator=(ReadStream&& other) noexcept;
    ~ReadStream() override;

    /// Opens the file for reading (the mode's binary flag changes nothing here); the stream is left
    /// failed, errno telling why, when it cannot be opened. A stream open already is closed first.
    void open(const std::filesystem::path& name, std::ios::openmode mode = std::ios::in);
    bool is_open() const { return m_Buffer != nullptr && m_Buffer->is_open(); }
    /// Closes the file; the failure state is set when none was open.
    void close();

private:
    using FileBuffer = StreamFileBuffer;
    // A stream with no file open has a buffer with none, as a standard file stream has (null only once
    // moved from).
    std::unique_ptr<FileBuffer> m_Buffer;
};

} // namespace talv
