#pragma once
// The example blocks of the configuration reference (docs/configuration.md) as runs: each block put into
// the imaging example, with the files it names written by the test.

#include "config/Config.h"
#include "support/ExampleText.h"
#include "support/ReferenceTable.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace talv::test
{

/// The fenced blocks of a kind ("```cfg"), in order.
inline std::vector<std::string> FencedBlocks(const std::vector<std::string>& lines, const std::string& kind)
{
    std::vector<std::string> blocks;
    std::string* block = nullptr;
    for (const std::string& line : lines)
    {
        if (block == nullptr && line == "```" + kind)
            block = &blocks.emplace_back();
        else if (block != nullptr && line == "```")
            block = nullptr;
        else if (block != nullptr)
            *block += line + "\n";
    }
    return blocks;
}

/// What the test writes for a file an example names, by the key that names it.
struct SSuppliedFile
{
    const char* m_KeySuffix;
    const char* m_Content;
};

/// A square plate of two triangles, 2 m on a side (Wavefront OBJ); a straight two-point path, 2 m long
/// at 10 m depth; a target list of one sphere.
inline constexpr SSuppliedFile kSuppliedFiles[] = {
    {".filename", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n"},
    {".path_file", "0.0 -1.0 10.0 0 0 90\n0.0 1.0 10.0 0 0 90\n"},
    {"targets.target_list",
     "targets = { rock = { model = \"Sphere\"; position = [15.0, 0.0, 0.5]; zref = \"bottom\"; radius = 0.5; "
     "}; };\n"},
};

/// The imaging example with the block in it, cut to one ping, logging to "run.log" and writing its
/// staves to "staves.txt": each group of the block that holds keys stands in place of the example's
/// group of that name, the example's other groups stay. The files the block names are added to
/// `files` (name, content). Empty when the block or the example does not load.
inline std::string MergedRun(const std::string& block,
                             std::vector<std::pair<std::string, std::string>>& files)
{
    talv::config::Config run;
    talv::config::Config fragment;
    if (!run.LoadConfigFromString(
            ReadWhole(std::filesystem::path(TALV_SOURCE_DIR) / "examples" / "imaging.cfg")) ||
        !fragment.LoadConfigFromString(block))
        return {};
    std::set<std::string> replaced;
    for (const auto& [key, value] : fragment.GetAllKeys())
        replaced.insert(key.substr(0, key.rfind('.') + 1));
    for (const auto& setting : run.GetAllKeys())
    {
        const std::string& key = setting.first;
        const bool inReplaced = std::any_of(replaced.begin(), replaced.end(),
                                            [&key](const std::string& group)
                                            { return !group.empty() && key.rfind(group, 0) == 0; });
        if (inReplaced && !run.DeleteKey(key))
            return {};
    }
    if (!run.AddConfigForceOverwrite(fragment) || !run.SetKeyInt("platforms.num_pings", 1) ||
        !run.SetKeyString("log.file", "run.log") || !run.SetKeyString("output.file", "staves.txt"))
        return {};
    for (const auto& [key, value] : fragment.GetAllKeys())
    {
        const std::optional<std::string> name = fragment.GetKeyString(key);
        for (const SSuppliedFile& supplied : kSuppliedFiles)
        {
            const std::string suffix = supplied.m_KeySuffix;
            if (name && key.size() >= suffix.size() &&
                key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.emplace_back(*name, supplied.m_Content);
        }
    }
    return run.SaveConfigToString();
}

} // namespace talv::test
