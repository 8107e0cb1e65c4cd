#pragma once
// The text of a shipped example with some of its lines replaced, for tests and benchmarks that run the
// real program on a variant of it. Free of GoogleTest, so a benchmark can use it too.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace talv::test
{

inline std::string ReadWhole(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using ExampleEdits = std::vector<std::pair<std::string, std::string>>;

/// The shipped example with each text replaced by its replacement in turn (first occurrence); empty
/// when a text is not there, so that a changed example fails the test instead of testing something else.
inline std::string EditedExample(const std::string& name, const ExampleEdits& edits = {})
{
    std::string text = ReadWhole(std::filesystem::path(TALV_SOURCE_DIR) / "examples" / name);
    for (const auto& [from, to] : edits)
    {
        const std::size_t at = text.find(from);
        if (at == std::string::npos)
            return std::string();
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace talv::test
