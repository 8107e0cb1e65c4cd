/*
 * Turns error numbers into the wording of messages, and finds a number where the caller has none.
 * RefusedOpenText ties this together: it takes the caller's error or probes the name with
 * OpenErrorNow, then RefusedText appends what RefusalReason says. The probe may briefly create a
 * file, so it touches the file system. Other functions check free space and tell shortages from
 * other errors.
 */
#include "core/SystemReason.h"
#include "core/Files.h"

#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace talv
{

std::string FileSizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kKiB = 1024;
    // A larger unit is used only when it divides exactly, so no limit is rounded: 2621440 bytes
    // reads "2560 KiB", not "2.5 MiB", and 1536 stays "1536 bytes".
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0)
        return fmt::format("{} MiB", bytes / (kKiB * kKiB));
    if (bytes >= kKiB && bytes % kKiB == 0)
        return fmt::format("{} KiB", bytes / kKiB);
    return fmt::format("{} bytes", bytes);
}

std::string RefusalReason(int error)
{
    if (error == 0)
        return {};
#ifndef _WIN32
    if (error == EMFILE)
    {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return fmt::format("too many open files (this process may open {})", limit.rlim_cur);
        return "too many open files";
    }
#endif
    if (error == ENFILE)
        return "too many open files on this system";
#ifndef _WIN32
    // A write past the file-size limit (`ulimit -f`) is refused with EFBIG: the limit is what the user
    // can change, so it is said.
    if (error == EFBIG)
    {
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return fmt::format("file too large (the file-size limit is {})", FileSizeText(limit.rlim_cur));
        return "file too large";
    }
#endif
    std::string text = std::generic_category().message(error);
    // Lower-cases the first letter only when a lower-case one follows: "Permission denied"
    // changes, while a text opening with an abbreviation in capitals is kept.
    if (!text.empty() && text.size() > 1 && std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string RefusedText(const std::string& what, int error)
{
    const std::string why = RefusalReason(error);
    return why.empty() ? what : fmt::format("{}: {}", what, why);
}

int OpenErrorNow(const fs::path& name, bool bWrite)
{
#ifndef _WIN32
    // Made only where nothing is: an existing file is never emptied by the look.
    const int flags = bWrite ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    // O_NONBLOCK keeps the probe from waiting on a named pipe that has no process at its other
    // end.
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK, 0600);
    if (fd < 0)
    {
        const int error = errno;
        if (!bWrite || error != EEXIST)
            return error;
        // It exists: whether it opens for writing as it is.
        const int existing = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (existing < 0)
            return errno;
        ::close(existing);
        return 0;
    }
    ::close(fd);
    // For writing, reaching here means O_EXCL made the file in this call, so removing it cannot
    // delete one that was there before.
    if (bWrite)
        ::unlink(name.c_str());
    return 0;
#else
    std::error_code ec;
    const bool existed = fs::exists(name, ec);
    std::fstream probe(name, bWrite ? std::ios::out | std::ios::app : std::ios::in);
    // errno is read before the stream is closed, since closing could change it.
    const int error = probe.is_open() ? 0 : errno;
    probe.close();
    if (bWrite && !existed && error == 0)
        fs::remove(name, ec);
    return error;
#endif
}

std::string RefusedOpenText(const std::string& what, const std::string& name, bool bWrite, int error)
{
    return RefusedText(what, error != 0 ? error : OpenErrorNow(PathFromName(name), bWrite));
}

int NoRoomError(const fs::path& folder, std::uint64_t bytes)
{
#ifndef _WIN32
    struct statvfs room
    {
    };
    if (::statvfs(folder.c_str(), &room) != 0)
        return 0;
    // f_bavail counts blocks open to ordinary users, and the cast makes the product 64 bits wide.
    // Exactly `bytes` free counts as enough.
    const std::uint64_t free = static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
    return free < bytes ? ENOSPC : 0;
#else
    std::error_code ec;
    const fs::space_info room = fs::space(folder, ec);
    return !ec && room.available < bytes ? ENOSPC : 0;
#endif
}

// A full disc (ENOSPC) or a file-size limit (EFBIG) is not counted as a shortage here.
bool IsShortageError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN || error == ENOBUFS;
}

} // namespace talv
