#pragma once
// The partial files an output writer leaves in a folder: ".{stem}.partial-{process}-{n}{extension}".

#include <filesystem>
#include <string>
#include <vector>

namespace talv::test
{

/// True for the name of a partial file (of any output when `stem` is empty).
inline bool IsPartialFile(const std::filesystem::path& file, const std::string& stem = "")
{
    const std::string name = file.filename().string();
    return stem.empty() ? name.front() == '.' && name.find(".partial-") != std::string::npos
                        : name.rfind("." + stem + ".partial-", 0) == 0;
}

/// The partial files in the folder (of the output `stem` when given), not below it.
inline std::vector<std::filesystem::path> PartialFiles(const std::filesystem::path& folder,
                                                       const std::string& stem = "")
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (IsPartialFile(entry.path(), stem))
            found.push_back(entry.path());
    return found;
}

} // namespace talv::test
