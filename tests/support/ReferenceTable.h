#pragma once
// The configuration reference (docs/configuration.md) as its tests read it: the file and the cells of its
// table rows.

#include "core/StringUtilities.h"

#include <filesystem>
#include <string>
#include <vector>

namespace talv::test
{

inline std::filesystem::path ReferenceFile()
{
    return std::filesystem::path(TALV_SOURCE_DIR) / "docs" / "configuration.md";
}

/// The cells of a table row ("| a | b |" gives "a", "b"), trimmed; empty for a line that is no row.
inline std::vector<std::string> TableCells(const std::string& line)
{
    std::vector<std::string> cells;
    const std::string row = talv::trim(line);
    if (row.size() < 2 || row.front() != '|' || row.back() != '|')
        return cells;
    for (const std::string& cell : talv::SplitString(row.substr(1, row.size() - 2), '|'))
        cells.push_back(talv::trim(cell));
    return cells;
}

} // namespace talv::test
