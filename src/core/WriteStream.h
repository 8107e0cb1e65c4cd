#pragma once
// A file stream for writing that keeps the system's reason for a write it refused. A standard file
// stream only sets its failure state; the error number of the write, flush or close that failed is
// gone by the time the writer looks. This one keeps the first such number, so that the writer can say
// why ("file too large (the file-size limit is 58 KiB)", "no space left on device").

#include <filesystem>
#include <fstream>
#include <ostream>

namespace talv
{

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
    bool is_open() const { return m_Buffer.is_open(); }
    /// Writes what is buffered and closes the file; a failure sets the failure state.
    void close();
    /// The system's error number for the open, or the first write, flush or close of this file, that
    /// failed; 0 when none failed (or the stream failed for another reason). Cleared by open().
    int Error() const { return m_Buffer.Error(); }

private:
    // The file buffer of a standard stream, noting errno wherever the system refused its data.
    class Buffer : public std::filebuf
    {
    public:
        int Error() const { return m_Error; }
        void Clear() { m_Error = 0; }
        /// Notes why the open failed (errno, read at once after it).
        void NoteOpen() { Note(); }
        /// close() of the file buffer, noting why it failed.
        bool CloseNoting();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char_type* s, std::streamsize n) override;
        int sync() override;

    private:
        void Note();
        int m_Error = 0;
    };

    Buffer m_Buffer;
};

} // namespace talv
