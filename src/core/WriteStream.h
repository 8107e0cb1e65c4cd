#pragma once
// A file stream for writing that keeps the system's reason for a write it refused. A standard file
// stream only sets its failure state; the error number of the write, flush or close that failed is
// gone by the time the writer looks. This one keeps the first such number, so that the writer can say
// why ("file too large (the file-size limit is 58 KiB)", "no space left on device").
// The file is opened close-on-exec: no program the run starts (or a program that started the run and
// starts another) inherits its descriptor.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#ifndef _WIN32
#include <ext/stdio_filebuf.h>
#endif

namespace talv
{

/// Whether a stream of `mode` empties the file it opens (out with trunc, or out with neither app nor in).
/// Here app with trunc is a stream that appends to a file emptied as it opens: every write goes to the
/// file's end, wherever another descriptor of the file has written meanwhile.
bool EmptiesFile(std::ios::openmode mode);

/// Opens `name` with open(2) for a stream of `mode` (read: in alone; write: out, made when missing,
/// appended to with app, emptied as EmptiesFile says; with `bKeepContents`, never emptied), close-on-exec;
/// -1 with errno set when the system refuses. Not on Windows.
int OpenStreamFile(const std::filesystem::path& name, std::ios::openmode mode, bool bKeepContents = false);

#ifndef _WIN32
/// The file buffer of the program's file streams: one over a descriptor the stream opened itself
/// (OpenStreamFile), and closes.
using StreamFileBuffer = __gnu_cxx::stdio_filebuf<char>;

/// Closes `fd`, errno left as it was.
void CloseKeepingErrno(int fd);

/// Empties the file open on `fd` (a no-op for one that cannot be emptied: a device, a pipe); false, errno
/// set, when the system refuses.
bool EmptyOpenFile(int fd);

/// The open of every file stream of the program: opens `name` for `mode` (OpenStreamFile) and makes the
/// stream's buffer over the descriptor with `make(fd)`. Null, errno telling why and no descriptor left
/// open, when the system refuses the file or the buffer does not take it. A file the mode empties is
/// emptied only once the buffer is made: a refused allocation on the way leaves it as it was.
template <typename Buffer, typename Make>
std::unique_ptr<Buffer> OpenStreamBuffer(const std::filesystem::path& name, std::ios::openmode mode,
                                         Make make)
{
    errno = 0;
    const int fd = OpenStreamFile(name, mode, true);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<Buffer> buffer;
    try
    {
        buffer = make(fd);
    }
    catch (...)
    {
        CloseKeepingErrno(fd);
        throw;
    }
    if (!buffer->is_open())
    {
        CloseKeepingErrno(fd);
        return nullptr;
    }
    if (EmptiesFile(mode) && !EmptyOpenFile(fd))
        return nullptr; // the buffer closes the descriptor
    return buffer;
}
#else
using StreamFileBuffer = std::filebuf;
#endif

class WriteStream : public std::ostream
{
public:
    WriteStream();
    /// Opens the file at once (as open()).
    WriteStream(const std::filesystem::path& name, std::ios::openmode mode);
    ~WriteStream() override;
    WriteStream(const WriteStream&) = delete;
    WriteStream& operator=(const WriteStream&) = delete;

    /// Opens the file with the mode plus output; the stream is left failed when it cannot be opened, with
    /// the open's error number kept (Error). A stream open already is closed first.
    void open(const std::filesystem::path& name, std::ios::openmode mode);
    bool is_open() const { return m_Buffer->is_open(); }
    /// Writes what is buffered and closes the file; a failure sets the failure state.
    void close();
    /// The system's error number for the open, or the first write, flush or close of this file, that
    /// failed; 0 when none failed (or the stream failed for another reason). Cleared by open().
    int Error() const { return m_Error; }

private:
    using FileBuffer = StreamFileBuffer;
    // The file buffer of a standard stream, noting errno wherever the system refused its data.
    class Buffer : public FileBuffer
    {
    public:
        /// A buffer with no file.
        explicit Buffer(int& error) : m_Error(error) {}
#ifndef _WIN32
        /// A buffer writing the open descriptor `fd`, which it closes.
        Buffer(int fd, std::ios::openmode mode, int& error) : FileBuffer(fd, mode), m_Error(error) {}
#endif
        /// close() of the file buffer, noting why it failed.
        bool CloseNoting();
        /// Notes errno as the reason, unless one is kept already.
        void Note();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char_type* s, std::streamsize n) override;
        int sync() override;

    private:
        int& m_Error;
    };

    int m_Error = 0;
    // Never null: a stream with no file open has a buffer with none, as a standard file stream has.
    std::unique_ptr<Buffer> m_Buffer;
};

} // namespace talv
