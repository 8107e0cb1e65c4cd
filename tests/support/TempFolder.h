/*
 * Keeps what a test writes to disc apart from other tests and processes. TempFolder owns a
 * directory for its lifetime, Write fills it and ReadAll reads files back byte for byte. A
 * ScopedWorkingFolder that enters a TempFolder belongs after it in the same scope, so that it is
 * destroyed first and the process has left the folder before its removal.
 */
#pragma once
// A fresh empty folder for one test, removed again at the end, and a guard that makes a folder the
// working folder for the length of a scope.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace talv::test
{

class TempFolder
{
public:
    TempFolder()
    {
        // Shared by all instances in the process, so two folders made in one test still differ,
        // ending in "-0" and "-1" for instance.
        static std::atomic<int> counter{0};
        const char* base = std::getenv("TALV_TEST_TMP");
        const std::filesystem::path root =
            base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        // Null outside a running test; the name then falls back to "talv".
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "talv";
        // Parameterised tests have slashes in their names: "Sizes/Grid.Reads/0" becomes
        // "Sizes_Grid.Reads_0", one folder instead of nested ones whose parents would stay behind.
        for (char& c : name)
        {
            if (c == '/')
                c = '_';
        }
        m_Path = root / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a run that died may have left a folder of this name.
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~TempFolder()
    {
        // With an error code a failed removal does not throw, which in a destructor would end the
        // program.
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_Path; }
    std::string str() const { return m_Path.string(); }
    std::string operator/(const std::string& name) const { return (m_Path / name).string(); }

    /// Writes `content` as the whole file `name` (binary, no line-ending conversion).
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path p = m_Path / name;
        std::ofstream out(p, std::ios::binary);
        out << content;
        return p.string();
    }

private:
    std::filesystem::path m_Path;
};

class ScopedWorkingFolder
{
public:
    // The working folder belongs to the whole process, so other threads' relative paths change
    // too.
    explicit ScopedWorkingFolder(const std::filesystem::path& folder)
        : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(m_Previous, ec);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path m_Previous;
};

/// Reads a whole file as bytes.
inline std::string ReadAll(const std::filesystem::path& p)
{
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace talv::test
