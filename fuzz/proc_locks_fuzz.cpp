// The kernel's list of file locks (/proc/locks), read to name the process that holds a log. The first
// four bytes choose the file looked for: device major and minor, and an inode below 65536; the rest is
// the list.

#include "core/FileLock.h"
#include "support/FuzzSupport.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    if (size < 4)
    {
        return 0;
    }
    const unsigned major = data[0];
    const unsigned minor = data[1];
    const std::uint64_t inode = data[2] * 256U + data[3];
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

    const long holder = talv::FlockHolder(text, major, minor, inode);
    TALV_FUZZ_CHECK(holder >= 0);
    if (holder > 0)
    {
        TALV_FUZZ_CHECK(text.find("FLOCK") != std::string::npos);
        TALV_FUZZ_CHECK(text.find(std::to_string(holder)) != std::string::npos);
    }
    // A lock of another inode listed after the rest changes nothing.
    const std::string more =
        text + fmt::format("\n9: FLOCK  ADVISORY  WRITE 7 {:02x}:{:02x}:{} 0 EOF\n", major, minor, inode + 1);
    TALV_FUZZ_CHECK(talv::FlockHolder(more, major, minor, inode) == holder);
    // The lock of the file itself, listed alone, names its process.
    const std::string alone =
        fmt::format("1: FLOCK  ADVISORY  WRITE 4242 {:02x}:{:02x}:{} 0 EOF\n", major, minor, inode);
    TALV_FUZZ_CHECK(talv::FlockHolder(alone, major, minor, inode) == 4242);
    return 0;
}
