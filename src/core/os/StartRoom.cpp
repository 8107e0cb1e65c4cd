// The room the program's libraries need to start, checked before any of them starts.

#include "core/os/StartRoom.h"

#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/os/AddressReserve.h"
#include "core/os/MemoryBudget.h"

#include <cstring>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace talv::os
{

namespace
{

// Appends `text` to the buffer at `at`, cut at its end.
void Append(char* buffer, std::uint64_t size, std::uint64_t& at, const char* text)
{
    for (; *text != '\0' && at < size; ++text)
        buffer[at++] = *text;
}

// Appends the decimal digits of `value`.
void AppendNumber(char* buffer, std::uint64_t size, std::uint64_t& at, std::uint64_t value)
{
    char digits[24];
    int count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && at < size)
        buffer[at++] = digits[--count];
}

} // namespace

std::uint64_t StartRoomWords(std::uint64_t limitBytes, char* text, std::uint64_t size)
{
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    std::uint64_t at = 0;
    Append(text, size, at, "Out of memory - the address-space limit of ");
    // Tenths of a MiB, rounded to the nearest.
    const std::uint64_t tenths = limitBytes / kMiB * 10 + (limitBytes % kMiB * 10 + kMiB / 2) / kMiB;
    AppendNumber(text, size, at, tenths / 10);
    if (tenths % 10 != 0)
    {
        Append(text, size, at, ".");
        AppendNumber(text, size, at, tenths % 10);
    }
    Append(text, size, at, " MiB");
    // A rounded figure is followed by the exact one, so that two limits never read alike.
    if (limitBytes * 10 % kMiB != 0)
    {
        Append(text, size, at, " (");
        AppendNumber(text, size, at, limitBytes % 1024 == 0 ? limitBytes / 1024 : limitBytes);
        Append(text, size, at, limitBytes % 1024 == 0 ? " KiB)" : " bytes)");
    }
    Append(text, size, at, " leaves no room for the program's libraries to start");
    return at;
}

void EnsureRoomToStart()
{
#ifndef _WIN32
    struct rlimit limit
    {
    };
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    {
        // Without a limit nothing refuses the libraries their room.
        TakeAddressReserve();
        return;
    }
    const std::optional<std::uint64_t> mapped = MappedBytes();
    const std::uint64_t need = (mapped ? *mapped : 0) + kStartRoomBytes + kAddressReserveBytes;
    if (limit.rlim_cur >= need && TakeAddressReserve())
        return;
    char line[320] = "Error! ";
    std::uint64_t length = std::strlen(line);
    length += StartRoomWords(limit.rlim_cur, line + length, sizeof(line) - length - 1);
    line[length++] = '\n';
    // A silent run (-s, known from its command line before this) ends with its failure line.
    if (ScreenSilenced())
        length += FailedRunLine(100, line + length, sizeof(line) - length);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length);
    ::_exit(100);
#endif
}

} // namespace talv::os
