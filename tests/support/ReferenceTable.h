#pragma once
// The configuration reference (docs/configuration.md) and the README as their tests read them: the file and
// the cells of their table rows.

#include "core/StringUtilities.h"

#include <filesystem>
#include <fstream>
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

/// The cells of every table row (header and rule rows included) in the section "## `heading`" of the
/// Markdown file `file`, up to the next "## " heading; empty where the file or the section is not there.
inline std::vector<std::vector<std::string>> SectionRows(const std::filesystem::path& file,
                                                         const std::string& heading)
{
    std::ifstream in(file);
    std::vector<std::vector<std::string>> rows;
    bool bInSection = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.starts_with("## "))
            bInSection = line == "## " + heading;
        if (!bInSection)
            continue;
        std::vector<std::string> cells = TableCells(line);
        if (!cells.empty())
            rows.push_back(std::move(cells));
    }
    return rows;
}

/// A row of a table below its header and rule, with the header's cells beside its own.
struct STableRow
{
    std::vector<std::string> m_Header;
    std::vector<std::string> m_Cells;
    /// The cell under the column of that heading; empty where there is none.
    std::string Cell(const std::string& column) const
    {
        for (std::size_t i = 0; i < m_Header.size() && i < m_Cells.size(); ++i)
            if (m_Header[i] == column)
                return m_Cells[i];
        return {};
    }
    bool HasColumn(const std::string& column) const
    {
        for (const std::string& heading : m_Header)
            if (heading == column)
                return true;
        return false;
    }
};

/// Every row of every table of the Markdown file below its header and rule row.
inline std::vector<STableRow> TableBodyRows(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<STableRow> rows;
    std::vector<std::string> header;
    for (std::string line; std::getline(in, line);)
    {
        std::vector<std::string> cells = TableCells(line);
        if (cells.empty())
            header.clear();
        else if (header.empty())
            header = std::move(cells);
        else if (!cells.front().starts_with("---"))
            rows.push_back({header, std::move(cells)});
    }
    return rows;
}

} // namespace talv::test
