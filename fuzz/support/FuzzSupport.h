#pragma once
// Shared pieces of the fuzz targets: the oracle check, quiet logging and input bytes written to a
// scratch file for readers that take a file name.

#include "core/Logger.h"
#include "core/StringUtilities.h"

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

// A broken promise of a reader: reported like a sanitizer finding, by aborting (the scratch folder is
// removed first, as no exit handler runs after an abort).
#define TALV_FUZZ_CHECK(cond)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
        {                                                                                                    \
            std::fprintf(stderr, "%s:%d: fuzz oracle failed: %s\n", __FILE__, __LINE__, #cond);              \
            ::talv::fuzz::ScratchFile::RemoveFolder();                                                       \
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

// The input written to a file with the given name in a scratch folder of this process, removed again
// when the object goes (also when the reader throws); the folder is removed when the process ends.
// The folder lies in TALV_TEST_TMP when that is set (the replay tests set it to a folder of the build
// tree, so that not even a crashed replay leaves anything in the system's temporary folder), else in
// the system's temporary folder.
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

    // Removes the scratch folder and all in it (nothing when it was never made).
    static void RemoveFolder()
    {
        std::error_code ec;
        if (!Made().empty())
            std::filesystem::remove_all(Made(), ec);
    }

private:
    static std::filesystem::path& Made()
    {
        static std::filesystem::path made;
        return made;
    }

    static const std::filesystem::path& Folder()
    {
        static const std::filesystem::path folder = []
        {
            const char* base = std::getenv("TALV_TEST_TMP");
            const std::filesystem::path root = base != nullptr && *base != '\0'
                                                   ? std::filesystem::path(base)
                                                   : std::filesystem::temp_directory_path();
            const std::filesystem::path p = root / ("talv-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(p);
            Made() = p;
            std::atexit(RemoveFolder);
            return p;
        }();
        return folder;
    }

    std::filesystem::path m_Path;
};

/// The words of a data-file text as a user counts them: every line but a comment line (one beginning,
/// after its blanks, with "#", "%" or "//"), lines ending at LF or CR, a UTF-8 byte-order mark at the start
/// left out, each of ( ) , ; [ ] { } a blank.
inline std::size_t DataTextWords(const std::uint8_t* data, std::size_t size)
{
    std::size_t words = 0;
    std::string line;
    const bool mark = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    for (std::size_t i = mark ? 3 : 0; i <= size; ++i)
    {
        if (i < size && data[i] != '\n' && data[i] != '\r')
        {
            line.push_back(static_cast<char>(data[i]));
            continue;
        }
        if (!IsComment(line))
            words += SplitString(ReplacePunctuation(line)).size();
        line.clear();
    }
    return words;
}

} // namespace talv::fuzz
