// File and folder operations of Files.h: line reading, folder listing and creation, whole-file reads,
// renaming and the working folder.
#include "core/Files.h"
#include "core/Console.h"
#include "core/Logger.h"
#include "core/Stop.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"

#include <cctype>
#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <re2/re2.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace talv
{

// Takes characters straight from the stream's buffer, so the fail bit is not set at the end of the
// input. A last line without an ending is given without the end-of-file state, and the next call
// sets it: "a\nb" gives "a", then "b", then an empty line with eof() true.
std::istream& GetLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
    {
        in.setstate(std::ios::eofbit);
        return in;
    }
    for (;;)
    {
        int c = std::char_traits<char>::eof();
        try
        {
            c = buffer->sbumpc();
        }
        catch (const std::ios_base::failure&)
        {
            // A read the system refused is no end of the text: the stream is left bad, and ended, so
            // that a loop until eof() stops and the reader can tell the two apart.
            line.clear();
            in.setstate(std::ios::badbit | std::ios::eofbit);
            return in;
        }
        if (c == std::char_traits<char>::eof())
        {
            if (line.empty())
                in.setstate(std::ios::eofbit);
            return in;
        }
        if (c == '\n')
            return in;
        if (c == '\r')
        {
            // Only looks at the next character: "\r\n" is taken as one ending, while after a lone
            // "\r" the character stays for the next line.
            if (buffer->sgetc() == '\n')
                buffer->sbumpc();
            return in;
        }
        line.push_back(static_cast<char>(c));
    }
}

void LoneCrAsLf(std::string& text)
{
    // Each change swaps one character for another, so the length and the positions still to be
    // searched stay valid. "a\r\r\nb" becomes "a\n\r\nb": the first "\r" has no "\n" after it, the
    // second has.
    for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1))
    {
        if (i + 1 == text.size() || text[i + 1] != '\n')
            text[i] = '\n';
    }
}

std::vector<std::string> ListFilenames(const std::string& folder, const std::string& pattern)
{
    // Made before the pattern is looked at, so a folder that cannot be listed raises even when the
    // pattern is invalid.
    fs::directory_iterator it(PathFromName(folder));
    RE2::Options options;
    options.set_log_errors(false);
    const RE2 regex(pattern, options);
    std::vector<std::string> names;
    if (!regex.ok())
        return names;
    for (const fs::directory_entry& entry : it)
    {
        const std::string filename = narrow_str(entry.path().filename());
        // The pattern sees the bare file name; the folder is joined on afterwards and cannot cause
        // a match.
        if (RE2::PartialMatch(filename, regex))
            names.push_back(AppendFileToFolder(folder, filename));
    }
    return names;
}

// "a/b/c.txt" pushes "a/b" and then "a", so popping the stack gives the outermost folder first,
// the order in which folders have to be made. For "/x/y" the last one pushed is "/".
bool SplitFolderNames(const std::string& name, std::stack<std::string>& names)
{
    std::string current = name;
    for (;;)
    {
        std::string parent = ParentPath(current);
        // The chain ends at the first relative component, or at the root (its own parent).
        if (parent.empty() || parent == current)
            return true;
        names.push(parent);
        current = std::move(parent);
    }
}

bool CreateFolders(const fs::path& name)
{
    // An empty name, or one with a NUL byte, names no folder at all.
    const std::string text = name.string();
    if (text.empty() || text.find('\0') != std::string::npos)
    {
        LogErrorFmt("Could not parse folder path {}", text);
        return false;
    }
    if (fs::exists(name))
        return true;
    std::error_code ec;
    // The error is taken as a code, so that the check below can still accept a folder that is
    // there despite it.
    fs::create_directories(name, ec);
    // A folder made meanwhile by someone else is as good as one made here.
    if (!ec || fs::is_directory(name))
        return true;
    throw fs::filesystem_error("Could not create folder", name, ec);
}

bool CreateFolders(const std::string& name)
{
    return CreateFolders(PathFromName(name));
}

bool CreateFolders(const char* name)
{
    // The explicit string picks the std::string overload; passing the pointer on would call this
    // same function again without end.
    return CreateFolders(std::string(name));
}

std::string ReadFullTextFile(const std::string& name)
{
    // Cleared so that a number left by an earlier call is not reported as the reason of this open.
    errno = 0;
    ReadStream in = OpenInputFile(name, std::ios::in | std::ios::binary);
    if (!in.is_open())
    {
        // The reason of the open that failed, where the stream left it.
        LogErrorFmt("{}", RefusedOpenText(fmt::format("Could not open {}", name), name, false, errno));
        return {};
    }
    const std::uintmax_t size = fs::file_size(PathFromName(name));
    std::string content(static_cast<std::size_t>(size), '\0');
    // A file that shrank after its size was taken sets the end-of-file and fail bits, not the bad
    // bit, so it passes the check below. One that grew is read only up to the size taken.
    in.read(content.data(), static_cast<std::streamsize>(size));
    // A read refused part-way is no end of the file: nothing of it is given.
    if (in.bad())
    {
        LogErrorFmt("{}", RefusedText(fmt::format("Could not read {}", name), StreamReadError(in)));
        return {};
    }
    // Cuts the zero bytes that no read filled: with a size of 10 and 7 bytes read, 7 remain.
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

std::vector<std::uint8_t> ReadFullBinaryFile(const std::string& name)
{
    // Asked before the open, so a missing file raises here and never reaches the logged refusal
    // below.
    const std::uintmax_t size = fs::file_size(PathFromName(name));
    errno = 0;
    ReadStream in(PathFromName(name), std::ios::in | std::ios::binary);
    if (!in.is_open())
    {
        LogErrorFmt("{}", RefusedOpenText(fmt::format("Could not open {}", name), name, false, errno));
        return {};
    }
    std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(size));
    if (in.bad())
    {
        LogErrorFmt("{}", RefusedText(fmt::format("Could not read {}", name), StreamReadError(in)));
        return {};
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

bool WorkingFolderFromFile(const fs::path& name)
{
    std::error_code ec;
    // With an error code given, a refused change is logged and returned as false instead of
    // raised.
    fs::current_path(PathFromName(ParentPath(narrow_str(name))), ec);
    if (ec)
    {
        LogErrorFmt("Changing working folder failed with message: {}", ec.message());
        return false;
    }
    return true;
}

void PrintCurrentPath()
{
    talv::ConsolePrint("Current path: {}\n", narrow_str(fs::current_path()));
}

bool RenameFile(const std::string& oldName, const std::string& newName, bool overwrite)
{
    if (!FileExists(oldName) || newName.empty())
        return false;
    // Has to come before the overwrite step, which would otherwise remove the very file that is to
    // be renamed.
    if (newName == oldName)
        return true;
    if (FileExists(newName))
    {
        // The existing file is removed only when `overwrite` is set, as the left side of the test
        // is decided first.
        if (!overwrite || !fs::remove(PathFromName(newName)))
        {
            LogErrorFmt("File {} already exists. Cannot rename {}.", newName, oldName);
            return false;
        }
    }
    // A refusal here raises; with `overwrite`, the file that stood under the new name is already
    // gone by then.
    fs::rename(PathFromName(oldName), PathFromName(newName));
    return true;
}

ReadStream OpenUnicodeFile(const std::string& name, std::ios::openmode mode)
{
    return ReadStream(PathFromName(name), mode);
}

bool IsSpecialFile(const std::string& name)
{
    if (name.empty())
        return false;
    std::error_code ec;
    // Given an error code, a missing name yields a not-found status instead of an exception, and
    // the result is false.
    const std::filesystem::file_status status = std::filesystem::status(PathFromName(name), ec);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

ReadStream OpenInputFile(const std::string& name, const SInputFile& expected, std::ios::openmode mode)
{
    // A folder opens as a stream on some systems and fails only at the first read, with an exception.
    std::error_code ec;
    const bool folder = !name.empty() && fs::is_directory(PathFromName(name), ec);
    // Decided before the open, because opening a pipe for reading can itself wait until a writer
    // comes.
    if (folder || IsSpecialFile(name))
    {
        if (!folder)
            LogErrorFmt("Input file - {} is not a regular file (a pipe or a device is not read)", name);
        else if (expected.m_Key.empty())
            LogErrorFmt("{} - {} is a folder, not {}", expected.m_Part, name, expected.m_Kind);
        else
            LogErrorFmt("{} - {} is a folder, not {} ({})", expected.m_Part, name, expected.m_Kind,
                        expected.m_Key);
        ReadStream refused;
        // This stream was never opened; the fail bit makes a test of its state refuse it as
        // is_open() does.
        refused.setstate(std::ios::failbit);
        return refused;
    }
    return OpenUnicodeFile(name, mode);
}

ReadStream OpenInputFile(const std::string& name, std::ios::openmode mode)
{
    // The default description words a folder's refusal as "Input file - {name} is a folder, not a
    // file", with no key in brackets.
    return OpenInputFile(name, SInputFile{}, mode);
}

bool WriteWholeFile(const std::string& name, const std::string& text, int* error)
{
    // Both results are set from inside the step below. If a stop keeps it from running, they stay
    // false and 0, which is what the caller gets.
    bool bWritten = false;
    int failure = 0;
    CreateUnlessStopped(
        [&]()
        {
#ifndef _WIN32
            // O_NOFOLLOW refuses a link only as the last part of the name; links among its folders
            // are followed. O_TRUNC empties an existing file at once, so a write that fails later
            // leaves it empty or partly written.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0)
            {
                failure = errno;
                return;
            }
            // The system may take fewer bytes than offered, so the view shrinks by what was taken:
            // of 10 bytes with 4 written, 6 are offered next. An empty text skips the loop and
            // leaves an empty file.
            std::string_view left = text;
            while (!left.empty())
            {
                const ssize_t n = ::write(fd, left.data(), left.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                {
                    // A write that returns 0 sets no errno, so a full disc is reported for it. The
                    // number is kept before close, which may change errno.
                    failure = n < 0 ? errno : ENOSPC;
                    ::close(fd);
                    return;
                }
                left.remove_prefix(static_cast<std::size_t>(n));
            }
            // Some file systems report a failed write only at close, so the file counts as written
            // only once close succeeds.
            bWritten = ::close(fd) == 0;
            if (!bWritten)
                failure = errno;
#else
            std::error_code ec;
            if (std::filesystem::is_symlink(PathFromName(name), ec))
                return;
            std::ofstream out(PathFromName(name), std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            // Read after close, so that it covers the open, the write and the last flush together.
            bWritten = static_cast<bool>(out);
#endif
        });
    if (error != nullptr)
        *error = bWritten ? 0 : failure;
    return bWritten;
}

} // namespace talv
