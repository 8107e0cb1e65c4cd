#include "core/DataFile.h"

#include "core/Logger.h"
#include "core/SystemReason.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace talv
{

ReadStream OpenDataFile(const std::string& name, const SInputFile& expected, const std::string& refusal,
                        std::ios::openmode mode)
{
    ReadStream in;
    in.setstate(std::ios::failbit);
    if (name.empty())
    {
        LogErrorFmt("{}: the name is empty{}", refusal, KeyNote(expected.m_Key));
        return in;
    }
    std::error_code ec;
    // A folder is said by the opener.
    if (fs::is_directory(PathFromName(name), ec))
        return OpenInputFile(name, expected, mode);
    if (IsSpecialFile(name))
    {
        LogErrorFmt("Input file - {} is not a regular file (a pipe or a device is not read){}", name,
                    KeyNote(expected.m_Key));
        return in;
    }
    errno = 0;
    in = OpenUnicodeFile(name, mode);
    if (!in.is_open())
    {
        LogErrorFmt("{}{}", RefusedOpenText(refusal, name, false, errno), KeyNote(expected.m_Key));
        return in;
    }
    // The one reader of data files says a failed read with the file's part and key.
    in.Describe(expected.m_Part, expected.m_Key);
    // Every data file holds something: an empty one is a file not yet written or cut short.
    if (fs::file_size(PathFromName(name), ec) == 0 && !ec)
    {
        LogErrorFmt("{} - {} is empty, not {}{}", expected.m_Part, name, expected.m_Kind,
                    KeyNote(expected.m_Key));
        in.close();
        in.setstate(std::ios::failbit);
    }
    return in;
}

} // namespace talv
