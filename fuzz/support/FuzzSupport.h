#pragma once
// Shared pieces of the fuzz targets: the oracle check, quiet logging and input bytes written to a
// scratch file for readers that take a file name.

#include "core/Logger.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

// A broken promise of a reader: reported like a sanitizer finding, by aborting.
#define TALV_FUZZ_CHECK(cond)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
        {                                                                                                    \
            std::fprintf(stderr, "%s:%d: fuzz oracle failed: %s\n", __FILE__, __LINE__, #cond);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace talv::fuzz
{

inline bool Finite(double v)
{
    return std::isfinite(v);
}

// Logging off once per process: the readers' messages are not what is tested, and writing them
// would slow every run.
inline void QuietLogging()
{
    static const bool bDone = []
    {
        PauseLogging();
        return true;
    }();
    (void)bDone;
}

// The input written to a file with the given name in a scratch folder of this process; the folder
// is removed when the process ends.
class ScratchFile
{
public:
    ScratchFile(const std::uint8_t* data, std::size_t size, const std::string& name) : m_Path(Folder() / name)
    {
        std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_Path, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string str() const { return m_Path.string(); }

    // Another name in the same scratch folder (for files a reader's caller writes).
    static std::string Sibling(const std::string& name) { return (Folder() / name).string(); }

private:
    static const std::filesystem::path& Folder()
    {
        static const std::filesystem::path folder = []
        {
            const std::filesystem::path p =
                std::filesystem::temp_directory_path() / ("talv-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(p);
            std::atexit(
                []
                {
                    std::error_code ec;
                    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                    ("talv-fuzz-" + std::to_string(::getpid())),
                                                ec);
                });
            return p;
        }();
        return folder;
    }

    std::filesystem::path m_Path;
};

} // namespace talv::fuzz
