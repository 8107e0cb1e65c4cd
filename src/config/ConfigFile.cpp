// Loading, normalising and writing whole configurations, and the configuration text form.

#include "config/Config.h"

#include "config/ConfigInternal.h"
#include "core/Console.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"
#include "output/Hdf5Writer.h"

#include <H5Cpp.h>
#include <fmt/format.h>
#include <libconfig.h++>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talv::config
{

namespace
{

// Number text must not depend on the user's locale while libconfig parses; the numeric
// category is held at "C" for the length of a load and restored afterwards.
class NumericLocaleGuard
{
public:
    NumericLocaleGuard()
    {
        if (const char* cur = std::setlocale(LC_NUMERIC, nullptr))
            m_Saved = cur;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~NumericLocaleGuard()
    {
        if (!m_Saved.empty())
            std::setlocale(LC_NUMERIC, m_Saved.c_str());
    }
    NumericLocaleGuard(const NumericLocaleGuard&) = delete;
    NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

private:
    std::string m_Saved;
};

// The parser reads a number without a decimal point or exponent as a 32-bit integer and wraps
// larger ones, so an integral value outside that range keeps a decimal point.
std::string KeepOutOfRangeAsFloat(std::string text, double v)
{
    const bool bOutside = v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max();
    if (bOutside && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

// Shortest text that reads back as the same double. Infinities become numbers too large for a
// double, which the parser reads back as infinity.
std::string DoubleText(double v)
{
    if (std::isinf(v))
        return v > 0 ? "1e+999" : "-1e+999";
    return KeepOutOfRangeAsFloat(fmt::format("{}", v), v);
}

// Matrix entries in general notation with 15 significant digits, widened to 16 or 17 only
// where 15 would not read back as the same double.
std::string MatrixEntryText(double v)
{
    if (std::isinf(v))
        return v > 0 ? "1e+999" : "-1e+999";
    std::string text;
    for (int precision = 15; precision <= 17; ++precision)
    {
        text = fmt::format("{:.{}g}", v, precision);
        if (std::strtod(text.c_str(), nullptr) == v)
            break;
    }
    return KeepOutOfRangeAsFloat(text, v);
}

std::string MatrixText(const Eigen::MatrixXd& m)
{
    std::vector<std::string> cells(static_cast<std::size_t>(m.size()));
    std::size_t width = 0;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
        {
            std::string& cell = cells[static_cast<std::size_t>(r * m.cols() + c)];
            cell = MatrixEntryText(m(r, c));
            width = std::max(width, cell.size());
        }
    std::string out = "(";
    for (Eigen::Index r = 0; r < m.rows(); ++r)
    {
        if (r > 0)
            out += ",\n ";
        out += "(";
        for (Eigen::Index c = 0; c < m.cols(); ++c)
        {
            if (c > 0)
                out += ", ";
            out += fmt::format("{:>{}}", cells[static_cast<std::size_t>(r * m.cols() + c)], width);
        }
        out += ")";
    }
    out += ")";
    return out;
}

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What reading a configuration file came to.
enum class EConfigRead
{
    eRead,
    eFolder,
    eNotRegular,
    eTooLong,
    eUnreadable,
    eMissing
};

// The system's error that kept the last file of a load (the configuration or a file it includes) from
// being read, so that a load the system refused for want of room is told from a file that is wrong.
thread_local int t_ReadError = 0;

void NoteReadError(int error)
{
    t_ReadError = error;
}

struct SConfigFile
{
    EConfigRead m_Result = EConfigRead::eUnreadable;
    std::string m_Text;
    std::uintmax_t m_Size = 0;
    // The system's error of an unreadable file (0 when none is known).
    int m_Error = 0;
};

// The kind of a named file without opening it (opening a pipe for reading waits for a writer).
// A name whose kind cannot be found counts as regular: opening it then reports the failure.
EConfigRead ConfigFileKind(const std::string& name)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(PathFromName(name), ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return EConfigRead::eMissing;
    if (ec || std::filesystem::is_regular_file(status))
        return EConfigRead::eRead;
    return std::filesystem::is_directory(status) ? EConfigRead::eFolder : EConfigRead::eNotRegular;
}

// The whole of a regular file of at most kMaxConfigTextBytes bytes. A pipe or a device is never
// opened (reading a pipe waits for a writer, a device may never end); on POSIX systems the file is
// then opened without waiting and its kind taken again from the open file, so that it cannot change
// between the check and the read.
SConfigFile ReadConfigFile(const std::string& name)
{
    SConfigFile out;
    out.m_Result = ConfigFileKind(name);
    // A folder or a missing name carries the reason the system would give for reading it.
    const auto kindError = [](EConfigRead kind) {
        return kind == EConfigRead::eFolder ? EISDIR : kind == EConfigRead::eMissing ? ENOENT : 0;
    };
    out.m_Error = kindError(out.m_Result);
    if (out.m_Result != EConfigRead::eRead)
        return out;
    out.m_Result = EConfigRead::eUnreadable;
    const std::filesystem::path path = PathFromName(name);
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st
    {
    };
    if (fd < 0)
    {
        out.m_Error = errno;
        return out;
    }
    struct SCloser
    {
        int m_Fd;
        ~SCloser() { ::close(m_Fd); }
    } const closer{fd};
    if (::fstat(fd, &st) != 0)
    {
        out.m_Error = errno;
        return out;
    }
    if (!S_ISREG(st.st_mode))
    {
        out.m_Result = S_ISDIR(st.st_mode) ? EConfigRead::eFolder : EConfigRead::eNotRegular;
        out.m_Error = kindError(out.m_Result);
        return out;
    }
    out.m_Size = static_cast<std::uintmax_t>(std::max<off_t>(st.st_size, 0));
    if (out.m_Size > kMaxConfigTextBytes)
    {
        out.m_Result = EConfigRead::eTooLong;
        return out;
    }
    out.m_Text.reserve(static_cast<std::size_t>(out.m_Size));
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            out.m_Error = errno;
            return out;
        }
        if (got == 0)
            break;
        out.m_Text.append(buffer, static_cast<std::size_t>(got));
        if (out.m_Text.size() > kMaxConfigTextBytes)
        {
            // The file grew while it was read.
            out.m_Size = out.m_Text.size();
            out.m_Result = EConfigRead::eTooLong;
            return out;
        }
    }
#else
    std::error_code ec;
    out.m_Size = std::filesystem::file_size(path, ec);
    if (ec)
        return out;
    if (out.m_Size > kMaxConfigTextBytes)
    {
        out.m_Result = EConfigRead::eTooLong;
        return out;
    }
    errno = 0;
    ReadStream in(path, std::ios::binary);
    if (!in)
    {
        // The reason of the open that failed, where the stream left it.
        const int error = errno;
        out.m_Error = error != 0 ? error : OpenErrorNow(path, false);
        return out;
    }
    out.m_Text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return out;
    if (out.m_Text.size() > kMaxConfigTextBytes)
    {
        out.m_Size = out.m_Text.size();
        out.m_Result = EConfigRead::eTooLong;
        return out;
    }
#endif
    out.m_Size = out.m_Text.size();
    // Lines end in LF, CR LF or CR as in every text file the program reads; the parser knows LF alone.
    LoneCrAsLf(out.m_Text);
    out.m_Result = EConfigRead::eRead;
    return out;
}

void LogNotRegular(const std::string& name)
{
    LogErrorFmt("Configuration file - {} is not a regular file (a pipe or a device is not read)", name);
}

// The size of a configuration text against its bound and, with bLineBound, its longest line, the
// first one passed named. A line is counted without its line feed.
bool ConfigTextWithinBounds(const std::string& text, const std::string& source, bool bLineBound)
{
    if (text.size() > kMaxConfigTextBytes)
    {
        LogErrorFmt("Configuration file - {} is {} bytes long; at most {}", source, text.size(),
                    kMaxConfigTextBytes);
        return false;
    }
    if (!bLineBound)
        return true;
    std::size_t start = 0;
    for (int line = 1;; ++line)
    {
        const std::size_t eol = text.find('\n', start);
        const std::size_t length = (eol == std::string::npos ? text.size() : eol) - start;
        if (length > kMaxConfigLineLength)
        {
            LogErrorFmt("Configuration file - {}: line {} is {} characters long; at most {}", source, line,
                        length, kMaxConfigLineLength);
            return false;
        }
        if (eol == std::string::npos)
            return true;
        start = eol + 1;
    }
}

// Deepest include nesting followed (the parser's own limit).
constexpr int kMaxIncludeDepth = 10;

// A file already checked: the depth it was checked at, and the length of its text with its own
// includes in place.
struct SCheckedInclude
{
    int m_Depth = 0;
    std::uintmax_t m_Expanded = 0;
};

// The files on the chain of includes being checked, from the configuration to the file now read, and the
// files already checked: a file is read again only when it is included at a shallower depth, where more
// of its own includes are followed. m_Expanded counts the text the parser will see, each include
// directive's line replaced by its file's text, up to where the scan has come; a file included many
// times counts each time, from the length noted when it was checked, so the bound holds without
// reading it again.
struct SIncludeScan
{
    std::vector<std::string> m_Chain; // resolved names; empty for a text that is no file
    std::vector<std::string> m_Shown; // as written
    std::map<std::string, SCheckedInclude> m_Checked;
    std::vector<SReadFile>* m_Includes = nullptr;
    std::uintmax_t m_Expanded = 0;
};

// The chain of includes as shown: "run.cfg → inc.cfg → run.cfg"; without `last`, down to the text now
// read.
std::string ShownChain(const SIncludeScan& scan, const std::string& last)
{
    std::string chain;
    for (const std::string& shown : scan.m_Shown)
        chain += (chain.empty() ? "" : " → ") + shown;
    return last.empty() ? chain : chain + " → " + last;
}

// The text the includes expand to is held to the bound of any text, as the expansion goes: a file
// included many times (a diamond of includes) is refused as soon as the copies pass the bound, with
// the chain of includes that passed it.
bool ExpandedWithinBound(const SIncludeScan& scan, std::uintmax_t adding, const std::string& name,
                         const std::string& source, int line)
{
    if (scan.m_Expanded + adding <= kMaxConfigTextBytes)
        return true;
    LogErrorFmt("Configuration file - The includes expand the text past {} bytes at {}:{}: {}",
                kMaxConfigTextBytes, source, line, ShownChain(scan, name));
    return false;
}

// A NUL byte would end the text for the parser, which drops the rest silently; it is refused.
// The parser reads an integer literal without the suffix L as 32 bits and wraps a larger one
// (4294967297 becomes 1); with the suffix it saturates at the 64-bit range. Both would change the
// value silently, so the text is scanned first, with the parser's lexical rules (strings, comments,
// names, numbers), and such a literal is refused with its line. Included files are scanned the
// same way; an include naming something other than a regular file (a device or a pipe would never
// end) is refused, and so is an include of a file already on the chain of includes (the parser would
// follow it to its nesting limit, each level as often as the file includes itself) and any include
// where bAllowInclude is false. Each file included is added to the scan's list, so that no output of
// the run may replace it.
bool CheckConfigTextAt(const std::string& text, const std::string& source, bool bAllowInclude, int depth,
                       SIncludeScan& scan)
{
    // The text itself is parsed from memory, in time that grows with its length; an included file is
    // read by the parser's file scanner, whose time grows with the square of its longest token, so
    // only included files are held to the line and string bound.
    const bool bLineBound = depth > 0;
    if (!ConfigTextWithinBounds(text, source, bLineBound))
        return false;
    std::size_t counted = 0; // the text before this is counted in scan.m_Expanded
    const std::size_t n = text.size();
    std::size_t i = 0;
    int line = 1;
    auto skipTo = [&](std::size_t end)
    {
        for (; i < end && i < n; ++i)
            line += text[i] == '\n' ? 1 : 0;
    };
    while (i < n)
    {
        const char c = text[i];
        const char next = i + 1 < n ? text[i + 1] : '\0';
        // The parser would end the text at a NUL byte and drop the rest without a word.
        if (c == '\0')
        {
            LogErrorFmt("Configuration file - {} holds a NUL byte at line {}", source, line);
            return false;
        }
        if (c == '#' || (c == '/' && next == '/'))
        {
            const std::size_t eol = text.find('\n', i);
            i = eol == std::string::npos ? n : eol;
        }
        else if (c == '/' && next == '*')
        {
            const std::size_t end = text.find("*/", i + 2);
            skipTo(end == std::string::npos ? n : end + 2);
        }
        else if (c == '"')
        {
            std::size_t j = i + 1;
            while (j < n && text[j] != '"')
                j += text[j] == '\\' ? 2 : 1;
            // A line holds a string that ends on it; one that runs over lines is bounded the same.
            const std::size_t length = std::min(j, n) - i - 1;
            if (bLineBound && length > kMaxConfigLineLength)
            {
                LogErrorFmt(
                    "Configuration file - {}: the string at line {} is {} characters long; at most {}",
                    source, line, length, kMaxConfigLineLength);
                return false;
            }
            skipTo(j + 1);
        }
        else if (c == '@' && text.compare(i, 8, "@include") == 0)
        {
            const int includeLine = line;
            const std::size_t directiveStart = i;
            std::size_t open = text.find_first_not_of(" \t", i + 8);
            if (open == std::string::npos || text[open] != '"')
            {
                skipTo(i + 8);
                continue;
            }
            const std::size_t close = text.find('"', open + 1);
            if (close == std::string::npos)
            {
                skipTo(n);
                continue;
            }
            const std::string name = text.substr(open + 1, close - open - 1);
            skipTo(close + 1);
            if (!bAllowInclude)
            {
                LogErrorFmt("Configuration file - {} may not include other files ({} at line {})", source,
                            name, includeLine);
                return false;
            }
            const std::string resolved = FullPathName(name);
            if (!resolved.empty() &&
                std::find(scan.m_Chain.begin(), scan.m_Chain.end(), resolved) != scan.m_Chain.end())
            {
                LogErrorFmt("Configuration file - {} includes itself: {} ({}:{})", name,
                            ShownChain(scan, name), source, includeLine);
                return false;
            }
            if (depth >= kMaxIncludeDepth)
                continue; // the parser reports the nesting itself
            if (scan.m_Includes != nullptr)
                scan.m_Includes->push_back({fmt::format("included by {}", source), name});
            // The directive's line, which holds nothing else the parser reads, gives way to the file's text.
            const std::size_t lineEnd = text.find('\n', close);
            const std::size_t directiveEnd = lineEnd == std::string::npos ? n : lineEnd + 1;
            scan.m_Expanded += directiveStart - std::min(counted, directiveStart);
            counted = std::max(counted, directiveEnd);
            if (const auto checked = scan.m_Checked.find(resolved);
                checked != scan.m_Checked.end() && checked->second.m_Depth <= depth + 1)
            {
                if (!ExpandedWithinBound(scan, checked->second.m_Expanded, name, source, includeLine))
                    return false;
                scan.m_Expanded += checked->second.m_Expanded;
                continue;
            }
            const SConfigFile included = ReadConfigFile(name);
            if (included.m_Result == EConfigRead::eTooLong)
            {
                LogErrorFmt("Configuration file - Included {} at {}:{} is {} bytes long; at most {}", name,
                            source, includeLine, included.m_Size, kMaxConfigTextBytes);
                return false;
            }
            if (included.m_Result == EConfigRead::eFolder || included.m_Result == EConfigRead::eNotRegular ||
                included.m_Result == EConfigRead::eMissing)
            {
                LogErrorFmt("Configuration file - Included {} at {}:{} is not a readable file", name, source,
                            includeLine);
                return false;
            }
            // One the system refuses is named with the system's reason; any other is left to the parser,
            // which names it.
            if (included.m_Result != EConfigRead::eRead && included.m_Error != 0)
            {
                NoteReadError(included.m_Error);
                LogErrorFmt(
                    "{} ({}:{})",
                    RefusedText(fmt::format("Configuration file - I/O error while reading file {}", name),
                                included.m_Error),
                    source, includeLine);
                return false;
            }
            if (included.m_Result != EConfigRead::eRead)
                continue;
            if (!ExpandedWithinBound(scan, included.m_Text.size(), name, source, includeLine))
                return false;
            const std::uintmax_t before = scan.m_Expanded;
            scan.m_Chain.push_back(resolved);
            scan.m_Shown.push_back(name);
            if (!CheckConfigTextAt(included.m_Text, name, bAllowInclude, depth + 1, scan))
                return false;
            scan.m_Chain.pop_back();
            scan.m_Shown.pop_back();
            scan.m_Checked[resolved] = {depth + 1, scan.m_Expanded - before};
        }
        else if (IsNameStart(c))
        {
            while (i < n && IsNameChar(text[i]))
                ++i;
        }
        else if (IsDigit(c) || ((c == '-' || c == '+') && (IsDigit(next) || next == '.')) ||
                 (c == '.' && IsDigit(next)))
        {
            const std::size_t start = i;
            const bool bHex =
                c == '0' && (next == 'x' || next == 'X') && i + 2 < n && IsHexDigit(text[i + 2]);
            bool bFloat = false;
            if (bHex)
            {
                i += 2;
                while (i < n && IsHexDigit(text[i]))
                    ++i;
            }
            else
            {
                if (c == '-' || c == '+')
                    ++i;
                while (i < n && IsDigit(text[i]))
                    ++i;
                if (i < n && text[i] == '.')
                {
                    bFloat = true;
                    ++i;
                    while (i < n && IsDigit(text[i]))
                        ++i;
                }
                if (i < n && (text[i] == 'e' || text[i] == 'E'))
                {
                    std::size_t j = i + 1;
                    if (j < n && (text[j] == '-' || text[j] == '+'))
                        ++j;
                    if (j < n && IsDigit(text[j]))
                    {
                        bFloat = true;
                        i = j;
                        while (i < n && IsDigit(text[i]))
                            ++i;
                    }
                }
            }
            if (bFloat)
                continue;
            const std::string literal = text.substr(start, i - start);
            const bool bLong = i < n && text[i] == 'L';
            while (i < n && text[i] == 'L' && i - start < literal.size() + 2)
                ++i;
            const char* first = literal.data() + (literal[0] == '+' ? 1 : 0);
            const char* last = literal.data() + literal.size();
            bool bInRange = false;
            if (bHex)
            {
                std::uint64_t v = 0;
                const auto [ptr, ec] = std::from_chars(first + 2, last, v, 16);
                const std::uint64_t limit = bLong ? std::numeric_limits<std::int64_t>::max()
                                                  : std::numeric_limits<std::int32_t>::max();
                bInRange = ec == std::errc() && ptr == last && v <= limit;
            }
            else
            {
                std::int64_t v = 0;
                const auto [ptr, ec] = std::from_chars(first, last, v);
                bInRange = ec == std::errc() && ptr == last &&
                           (bLong || (v >= std::numeric_limits<std::int32_t>::min() &&
                                      v <= std::numeric_limits<std::int32_t>::max()));
            }
            if (!bInRange)
            {
                LogErrorFmt("Configuration file - Integer {} at {}:{} is out of range{}", literal, source,
                            line,
                            bLong ? " for 64 bits" : " (a 64-bit integer is written with the suffix L)");
                return false;
            }
        }
        else
        {
            skipTo(i + 1);
        }
    }
    // The rest of the text after its last include.
    const int lastLine = n > 0 && text[n - 1] == '\n' ? line - 1 : line;
    if (!ExpandedWithinBound(scan, n - std::min(counted, n), std::string(), source, lastLine))
        return false;
    scan.m_Expanded += n - std::min(counted, n);
    return true;
}

// The configuration text `source` checked as CheckConfigTextAt does, with its includes; `file` is the file
// the text was read from (empty for a text given as such), the first link of the chain of includes.
bool CheckConfigText(const std::string& text, const std::string& source, const std::string& file,
                     bool bAllowInclude, std::vector<SReadFile>* includes = nullptr)
{
    SIncludeScan scan;
    scan.m_Chain.push_back(file.empty() ? std::string() : FullPathName(file));
    scan.m_Shown.push_back(source);
    scan.m_Includes = includes;
    return CheckConfigTextAt(text, source, bAllowInclude, 0, scan);
}

bool HoldsNaN(const ConfigValue& v)
{
    if (const double* d = std::get_if<double>(&v))
        return std::isnan(*d);
    if (const auto* vec = std::get_if<std::vector<double>>(&v))
        return std::any_of(vec->begin(), vec->end(), [](double x) { return std::isnan(x); });
    if (const auto* m = std::get_if<Eigen::MatrixXd>(&v))
        return m->hasNaN();
    return false;
}

} // namespace

namespace internal
{

std::string QuoteConfigString(const std::string& text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char ch : text)
    {
        switch (ch)
        {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
        {
            const auto u = static_cast<unsigned char>(ch);
            if (u < 0x20 || u == 0x7f)
                out += fmt::format("\\x{:02X}", static_cast<unsigned>(u));
            else
                out += ch;
        }
        }
    }
    out += "\"";
    return out;
}

} // namespace internal

// --- Loading ---

bool Config::LoadConfig(const std::string& filename)
{
    m_bLoaded = false;
    m_ReadFiles.clear();
    t_ReadError = 0;
    struct SShortage
    {
        Config& m_Store;
        ~SShortage() { m_Store.m_bLoadShortage = !m_Store.m_bLoaded && IsShortageError(t_ReadError); }
    } const shortage{*this};
    bool bExists = false;
    try
    {
        bExists = FileExists(filename);
    }
    catch (const std::filesystem::filesystem_error& e)
    {
        LogErrorFmt("Configuration file {} cannot be read: {}", filename, e.what());
        return false;
    }
    if (!bExists)
    {
        LogErrorFmt("Configuration file {} does not exist", filename);
        return false;
    }

    // A pipe or a device would be waited on, or read for ever: only regular files (and folders, which
    // fail to read below as before) go further.
    if (ConfigFileKind(filename) == EConfigRead::eNotRegular)
    {
        LogNotRegular(filename);
        return false;
    }

    NumericLocaleGuard localeGuard;
    try
    {
        if (IsHdf5FileName(filename))
        {
            QuietHdf5Library();
            TakeHdf5Reason();
            std::string text;
            if (std::string problem; !CheckHdf5RootGroup(filename, problem, {"/config_file"}))
            {
                LogErrorFmt("Configuration file - {} could not be opened as an HDF5 file: {}", filename,
                            problem);
                return false;
            }
            try
            {
                H5::H5File file = OpenedHdf5File(filename);
                text = ReadEntryHdf5<std::string>(file, "/config_file", false, true);
            }
            catch (const H5::Exception&)
            {
                // The library's own allocation refused is the run's shortage, not a file it cannot open.
                ThrowWhenHdf5Memory();
                LogErrorFmt("Configuration file - {} could not be opened as an HDF5 file", filename);
                return false;
            }
            if (text.empty())
            {
                LogErrorFmt("Could not read configuration from {}", filename);
                return false;
            }
            if (!CheckConfigText(text, filename, std::string(), false))
                return false;
            try
            {
                m_KeyUse->m_Index.Reset();
                m_Config->readString(text);
            }
            catch (const libconfig::ParseException& e)
            {
                LogErrorFmt("Configuration file - Parse error at {}:{} - {}",
                            e.getFile() ? e.getFile() : filename, e.getLine(), e.getError());
                return false;
            }
        }
        else
        {
            // The text checked is the text parsed, from memory: the file is opened once, and the
            // parser's time grows with the text's length.
            const SConfigFile file = ReadConfigFile(filename);
            switch (file.m_Result)
            {
            case EConfigRead::eRead:
                break;
            case EConfigRead::eNotRegular:
                LogNotRegular(filename);
                return false;
            case EConfigRead::eTooLong:
                LogErrorFmt("Configuration file - {} is {} bytes long; at most {}", filename, file.m_Size,
                            kMaxConfigTextBytes);
                return false;
            default:
                NoteReadError(file.m_Error);
                LogErrorFmt(
                    "{}",
                    RefusedText(fmt::format("Configuration file - I/O error while reading file {}", filename),
                                file.m_Error));
                return false;
            }
            if (!CheckConfigText(file.m_Text, filename, filename, true, &m_ReadFiles))
                return false;
            m_KeyUse->m_Index.Reset();
            m_Config->readString(file.m_Text);
        }
    }
    catch (const libconfig::FileIOException&)
    {
        LogErrorFmt("Configuration file - I/O error while reading file {}", filename);
        return false;
    }
    catch (const libconfig::ParseException& e)
    {
        LogErrorFmt("Configuration file - Parse error at {}:{} - {}", e.getFile() ? e.getFile() : filename,
                    e.getLine(), e.getError());
        return false;
    }

    m_Config->setOptions(libconfig::Setting::OptionAutoConvert);
    m_bLoaded = true;
    m_Filename = filename;
    ResetKeyUse();
    NormalizeKeys();
    return true;
}

bool Config::LoadConfigFromString(const std::string& text)
{
    m_bLoaded = false;
    m_ReadFiles.clear();
    if (!CheckConfigText(text, "configuration text", std::string(), true, &m_ReadFiles))
        return false;
    NumericLocaleGuard localeGuard;
    try
    {
        m_KeyUse->m_Index.Reset();
        m_Config->readString(text);
    }
    catch (const libconfig::ParseException& e)
    {
        LogErrorFmt("Configuration - Parse error at line {} - {}", e.getLine(), e.getError());
        return false;
    }
    m_Config->setOptions(libconfig::Setting::OptionAutoConvert);
    m_bLoaded = true;
    m_Filename = "String";
    ResetKeyUse();
    NormalizeKeys();
    return true;
}

namespace
{

// Removes every member, the last first: removing the first moves all the others down.
void EmptyGroup(libconfig::Setting& group)
{
    while (group.getLength() > 0)
        group.remove(static_cast<unsigned int>(group.getLength() - 1));
}

bool HoldsOnly(const libconfig::Setting& list, libconfig::Setting::Type type)
{
    for (int i = 0; i < list.getLength(); ++i)
    {
        if (list[i].getType() != type)
            return false;
    }
    return list.getLength() > 0;
}

// A setting as loading leaves it: a boolean, integer, float or string; a list of integers or of
// floats; a list of float arrays of one length. Arrays become lists, 64-bit integers integers or
// floats, and lists of integers and floats lists of floats; empty lists go.
bool HeldAsLoaded(const libconfig::Setting& setting)
{
    switch (setting.getType())
    {
    case libconfig::Setting::TypeInt:
    case libconfig::Setting::TypeFloat:
    case libconfig::Setting::TypeString:
    case libconfig::Setting::TypeBoolean:
        return true;
    case libconfig::Setting::TypeList:
    {
        if (HoldsOnly(setting, libconfig::Setting::TypeInt) ||
            HoldsOnly(setting, libconfig::Setting::TypeFloat))
            return true;
        const int columns = setting.getLength() > 0 && setting[0].isArray() ? setting[0].getLength() : 0;
        for (int i = 0; i < setting.getLength(); ++i)
        {
            const libconfig::Setting& row = setting[i];
            if (!row.isArray() || row.getLength() != columns ||
                !HoldsOnly(row, libconfig::Setting::TypeFloat))
                return false;
        }
        return columns > 0;
    }
    default:
        return false;
    }
}

// Whether a group needs no rebuilding at its own level: every member named in lower case, every
// member that is no group held as loaded, and every member group holding a kept value somewhere
// below it (a group left empty goes). `kept` holds the keys of the kept values.
bool GroupHeldAsLoaded(const libconfig::Setting& group, const std::string& key,
                       const std::set<std::string>& kept)
{
    for (int i = 0; i < group.getLength(); ++i)
    {
        const libconfig::Setting& member = group[i];
        const std::string name = member.getName();
        if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            return false;
        if (!member.isGroup())
        {
            if (!HeldAsLoaded(member))
                return false;
            continue;
        }
        const std::string below = (key.empty() ? "" : key + ".") + name + ".";
        const auto first = kept.lower_bound(below);
        if (first == kept.end() || first->compare(0, below.size(), below) != 0)
            return false;
    }
    return true;
}

// For every group key ("" for the root), the range of the pairs below it: the pairs are in document
// order, so a group's values follow each other.
std::map<std::string, std::pair<std::size_t, std::size_t>> GroupRanges(const ConfigPairs& pairs)
{
    std::map<std::string, std::pair<std::size_t, std::size_t>> ranges;
    auto extend = [&ranges](const std::string& group, std::size_t i)
    {
        const auto [range, bNew] = ranges.try_emplace(group, i, i + 1);
        if (!bNew)
            range->second.second = i + 1;
    };
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        const std::string& key = pairs[i].first;
        extend(std::string(), i);
        for (std::size_t dot = key.find('.'); dot != std::string::npos; dot = key.find('.', dot + 1))
            extend(key.substr(0, dot), i);
    }
    return ranges;
}

// The lists below `setting` that hold something else than numbers and so have no value the store
// keeps (those not among `kept`): each as its lower-cased key and "a list of {n}".
void CollectDroppedLists(const libconfig::Setting& setting, const std::string& prefix,
                         const std::set<std::string>& kept, std::map<std::string, std::string>& dropped)
{
    for (int i = 0; i < setting.getLength(); ++i)
    {
        const libconfig::Setting& member = setting[i];
        const char* name = member.getName();
        const std::string key = (prefix.empty() ? "" : prefix + ".") + std::string(name ? name : "");
        if (member.isGroup())
            CollectDroppedLists(member, key, kept, dropped);
        else if ((member.isList() || member.isArray()) && member.getLength() > 0 && kept.count(key) == 0)
            dropped.emplace(StringToLower(key), fmt::format("a list of {}", member.getLength()));
    }
}

// Every list or array below the setting, by dotted lower-case key.
void CollectListKeys(const libconfig::Setting& setting, const std::string& prefix,
                     std::vector<std::string>& out)
{
    for (int i = 0; i < setting.getLength(); ++i)
    {
        const libconfig::Setting& member = setting[i];
        const char* name = member.getName();
        const std::string key = StringToLower(prefix.empty() ? std::string(name ? name : "")
                                                             : prefix + "." + std::string(name ? name : ""));
        if (member.isGroup())
            CollectListKeys(member, key, out);
        else if (member.isAggregate())
            out.push_back(key);
    }
}

} // namespace

bool Config::NormalizeKeys()
{
    const PauseWriteNotes pause(*this);
    m_ListKeys.clear();
    CollectListKeys(m_Config->getRoot(), "", m_ListKeys);
    const ConfigPairs pairs = GetAllKeys();
    libconfig::Setting& root = m_Config->getRoot();
    // A list given with an element that is not a number is not kept, but it was given: a read that
    // asks for its key, or a known key name, ends the set-up rather than run without it.
    std::set<std::string> kept;
    for (const ConfigPair& pair : pairs)
        kept.insert(pair.first);
    std::map<std::string, std::string> dropped;
    CollectDroppedLists(root, "", kept, dropped);
    for (const auto& [key, text] : dropped)
        NoteDroppedList(key, text);

    // Only the groups that are not held as loading leaves them are rebuilt, each from its own keys:
    // adding a member to a group costs libconfig a comparison with every member it holds, so
    // rebuilding a group of n members takes n squared comparisons, minutes for 65,536.
    const std::map<std::string, std::pair<std::size_t, std::size_t>> ranges = GroupRanges(pairs);
    bool bAllSet = true;
    auto rebuild = [&](libconfig::Setting& group, const std::string& key)
    {
        if (key.empty())
        {
            EmptyGroup(group);
            m_KeyUse->m_Index.Reset();
        }
        else
        {
            for (int i = 0; i < group.getLength(); ++i)
                m_KeyUse->m_Index.Removing(key + "." + group[i].getName(), group[i]);
            EmptyGroup(group);
        }
        const auto range = ranges.find(key);
        if (range == ranges.end())
            return;
        // Every pair that can be set is set; each refused key is named, none silently dropped.
        for (std::size_t i = range->second.first; i < range->second.second; ++i)
        {
            if (!SetKeyVariant(StringToLower(pairs[i].first), pairs[i].second))
            {
                LogErrorFmt("Configuration file - Key {} could not be stored and is ignored", pairs[i].first);
                bAllSet = false;
            }
        }
    };
    auto normalise = [&](auto& self, libconfig::Setting& group, const std::string& key) -> void
    {
        if (!GroupHeldAsLoaded(group, key, kept))
        {
            rebuild(group, key);
            return;
        }
        for (int i = 0; i < group.getLength(); ++i)
        {
            if (group[i].isGroup())
                self(self, group[i], (key.empty() ? "" : key + ".") + group[i].getName());
        }
    };
    normalise(normalise, root, "");
    return bAllSet;
}

std::string Config::ReadHdf5Config(const std::string& filename)
{
    QuietHdf5Library();
    TakeHdf5Reason();
    if (std::string problem; !CheckHdf5RootGroup(filename, problem, {"/config_file"}))
        return "";
    try
    {
        H5::H5File file = OpenedHdf5File(filename);
        return ReadEntryHdf5<std::string>(file, "/config_file", false, true);
    }
    catch (const H5::Exception&)
    {
        ThrowWhenHdf5Memory();
        return "";
    }
}

// --- State ---

bool Config::IsEmpty()
{
    return m_Config->getRoot().getLength() == 0;
}

void Config::SetFilename(const std::string& name)
{
    // Absolute, not canonical: the working folder joined with a relative name.
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(name, ec);
    m_Filename = ec ? name : abs.string();
}

void Config::Clear()
{
    libconfig::Setting& root = m_Config->getRoot();
    EmptyGroup(root);
    m_KeyUse->m_Index.Reset();
    m_Filename.clear();
    m_ReadFiles.clear();
    m_ListKeys.clear();
    m_bLoaded = false;
    ResetKeyUse();
}

void Config::AddReadFile(std::string what, std::string name)
{
    m_ReadFiles.push_back({std::move(what), std::move(name)});
}

std::vector<std::string> Config::MemberKeys(const std::string& group) const
{
    std::vector<std::string> keys;
    const libconfig::Setting* s = FindSetting(StringToLower(group));
    if (s == nullptr || !s->isGroup())
        return keys;
    for (int i = 0; i < s->getLength(); ++i)
        if (const char* name = (*s)[i].getName())
        {
            std::string key = StringToLower(group + "." + name);
            if (!IsSetAside(key))
                keys.push_back(std::move(key));
        }
    return keys;
}

// --- Writing ---

bool Config::SaveConfig(const std::string& filename) const
{
    // Written in the store's own text form: libconfig's writer rounds floats to six digits.
    const std::string text = SaveConfigToString();
    const std::string failed = fmt::format("Configuration file - I/O error while writing file {}", filename);
    return WriteOutputFile(filename, {failed, failed},
                           [&text](std::ostream& out)
                           {
                               out.write(text.data(), static_cast<std::streamsize>(text.size()));
                               return true;
                           });
}

std::string Config::SaveConfigToString() const
{
    std::string out;
    const libconfig::Setting& root = m_Config->getRoot();
    for (int i = 0; i < root.getLength(); ++i)
        CfgToStr(root[i], out, 0);
    return out;
}

std::string GenLevelSpaces(int depth)
{
    return fmt::format("{: >{}}", "", 2 * std::max(depth, 0));
}

void CfgToStr(const libconfig::Setting& setting, std::string& out, int depth)
{
    const std::string indent = GenLevelSpaces(depth);
    const char* rawName = setting.getName();
    const std::string name = rawName ? rawName : "";

    switch (setting.getType())
    {
    case libconfig::Setting::TypeInt:
        out += fmt::format("{}{} = {};\n", indent, name, setting.operator int());
        return;
    case libconfig::Setting::TypeInt64:
        out += fmt::format("{}{} = {}L;\n", indent, name, setting.operator long long());
        return;
    case libconfig::Setting::TypeFloat:
    {
        const double v = setting.operator double();
        if (std::isnan(v))
            break;
        out += fmt::format("{}{} = {};\n", indent, name, DoubleText(v));
        return;
    }
    case libconfig::Setting::TypeBoolean:
        out += fmt::format("{}{} = {};\n", indent, name, BoolToStr(setting.operator bool()));
        return;
    case libconfig::Setting::TypeString:
        out += fmt::format("{}{} = {};\n", indent, name, internal::QuoteConfigString(setting.c_str()));
        return;
    case libconfig::Setting::TypeGroup:
        out += fmt::format("{}{} =\n", indent, name);
        out += fmt::format("{}{{\n", indent);
        for (int i = 0; i < setting.getLength(); ++i)
            CfgToStr(setting[i], out, depth + 1);
        out += fmt::format("{}}};\n", indent);
        return;
    case libconfig::Setting::TypeArray:
    case libconfig::Setting::TypeList:
    {
        const std::optional<ConfigValue> value = GetValue(setting, false);
        if (!value)
            return; // an empty or non-numeric list has no text; it would be dropped on loading
        if (HoldsNaN(*value))
            break;
        if (const auto* ivec = std::get_if<std::vector<int>>(&*value))
        {
            out += fmt::format("{}{} = (", indent, name);
            for (std::size_t i = 0; i + 1 < ivec->size(); ++i)
                out += fmt::format("{}, ", (*ivec)[i]);
            out += fmt::format("{});\n", ivec->back());
        }
        else if (const auto* dvec = std::get_if<std::vector<double>>(&*value))
        {
            out += fmt::format("{}{} = (", indent, name);
            for (std::size_t i = 0; i + 1 < dvec->size(); ++i)
                out += fmt::format("{}, ", DoubleText((*dvec)[i]));
            out += fmt::format("{});\n", DoubleText(dvec->back()));
        }
        else if (const auto* m = std::get_if<Eigen::MatrixXd>(&*value))
        {
            out += fmt::format("{}{} = \n", indent, name);
            out += MatrixText(*m);
            out += ";\n";
        }
        else
        {
            LogErrorFmt("Configuration file has an unknown array type");
        }
        return;
    }
    default:
        LogErrorFmt("Configuration file has an unknown entry type");
        return;
    }

    // A value that is not a number has no configuration text; it is left out, visibly.
    LogWarningFmt("Configuration text - Key {} holds a value that is not a number and is left out", name);
    out += fmt::format("{}# {} is not a number\n", indent, name);
}

std::string ConfigAsString(const Config& config)
{
    return config.SaveConfigToString();
}

void PrintAllKeys(const Config& config)
{
    for (const ConfigPair& pair : config.GetAllKeys())
        ConsoleWrite(pair.first + '\n');
}

} // namespace talv::config
