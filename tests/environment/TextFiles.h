#pragma once
// A scratch folder for one test that writes small text files, removed when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace talv::test
{

class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TALV_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        m_Path = (base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
                 "talv_environment" / name;
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// Writes the text into a file of this name and returns its full path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const auto path = m_Path / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string Path(const std::string& name) const { return (m_Path / name).string(); }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path m_Path;
};

} // namespace talv::test
