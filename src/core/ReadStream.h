#pragma once
// A file stream for reading whose file is opened close-on-exec (a standard file stream's open cannot ask
// for it): no program the run starts, nor one started by a program that runs the run's code, inherits
// its descriptor. Used as std::ifstream is. A read the system refuses part-way keeps its reason (Error),
// where a standard stream would only fail, so that a reader can say why it did not read the file whole.

#include "core/WriteStream.h"

#include <filesystem>
#include <istream>
#include <memory>
#include <string>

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
    /// The system's error number of the first read of the file that failed (the stream is then bad); 0
    /// when none failed. Cleared by open().
    int Error() const { return m_Buffer != nullptr ? m_Buffer->m_Error : 0; }

    /// What the file is, for a reader's words about it: the part of the system and the key that named it
    /// (either may be empty). The name is the one the stream was opened with.
    void Describe(std::string part, std::string key);
    const std::string& Name() const { return m_Name; }
    const std::string& Part() const { return m_Part; }
    const std::string& Key() const { return m_Key; }

private:
    using FileBuffer = StreamFileBuffer;
    // The file buffer of a standard stream, keeping the error number of a read that failed.
    class Buffer : public FileBuffer
    {
    public:
        Buffer() = default;
#ifndef _WIN32
        /// A buffer reading the open descriptor `fd`, which it closes.
        Buffer(int fd, std::ios::openmode mode) : FileBuffer(fd, mode) {}
#endif
        int m_Error = 0;

    protected:
        int_type underflow() override;
        std::streamsize xsgetn(char_type* s, std::streamsize n) override;

    private:
        // Notes the reason of the failed read that raised `failure`.
        void Note(const std::ios_base::failure& failure);
    };
    // A stream with no file open has a buffer with none, as a standard file stream has (null only once
    // moved from).
    std::unique_ptr<Buffer> m_Buffer;
    std::string m_Name;
    std::string m_Part;
    std::string m_Key;
};

/// The system's error number of a read of `in` that failed: a ReadStream's kept reason (Error), else EIO
/// for any other stream left bad; 0 when no read failed.
int StreamReadError(const std::istream& in);

} // namespace talv
