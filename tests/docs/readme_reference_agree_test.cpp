// The README and the configuration reference say the same of a key where both give its default: every
// number the README's default cell holds is one the reference's row holds too (its default or the runs
// it is required in), so that neither gives a default the other contradicts.

#include "support/ReferenceTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

struct STableRow
{
    std::vector<std::string> m_Header;
    std::vector<std::string> m_Cells;
};

// Every row of every table of the file with its table's header.
std::vector<STableRow> TableRows(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<STableRow> rows;
    std::vector<std::string> header;
    bool bRule = false;
    for (std::string line; std::getline(in, line);)
    {
        std::vector<std::string> cells = talv::test::TableCells(line);
        if (cells.empty())
        {
            header.clear();
            continue;
        }
        if (header.empty())
        {
            header = std::move(cells);
            bRule = true;
            continue;
        }
        if (bRule)
        {
            bRule = false; // the rule under the header
            continue;
        }
        rows.push_back({header, std::move(cells)});
    }
    return rows;
}

// The key a cell names when it names exactly one ("`a.b`"), else empty.
std::string OneKey(const std::string& cell)
{
    if (cell.size() < 3 || cell.front() != '`' || cell.back() != '`' || cell.find('`', 1) != cell.size() - 1)
        return {};
    return cell.substr(1, cell.size() - 2);
}

// The numbers written in a text ("1,000" as 1000), as written.
std::set<std::string> Numbers(const std::string& text)
{
    std::set<std::string> numbers;
    std::string current;
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        const char c = i < text.size() ? text[i] : ' ';
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        const bool inside = !current.empty() && (c == '.' || c == ',') && i + 1 < text.size() &&
                            std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0;
        if (digit || inside)
        {
            if (c != ',')
                current += c;
            continue;
        }
        if (!current.empty())
            numbers.insert(current);
        current.clear();
    }
    return numbers;
}

} // namespace

TEST(ReadmeAndReference, GiveTheSameDefaults)
{
    // The reference's default and required cells of each key.
    std::map<std::string, std::string> reference;
    for (const STableRow& row : TableRows(talv::test::ReferenceFile()))
    {
        const auto column = [&row](const char* name) -> std::string
        {
            for (std::size_t i = 0; i < row.m_Header.size() && i < row.m_Cells.size(); ++i)
                if (row.m_Header[i] == name)
                    return row.m_Cells[i];
            return {};
        };
        const std::string key = OneKey(row.m_Cells.front());
        if (!key.empty() && !column("Default").empty())
            reference.try_emplace(key, column("Default") + " " + column("Required"));
    }
    ASSERT_GT(reference.size(), 200U) << "the reference's key tables are read";

    std::size_t compared = 0;
    const std::vector<std::string> readmeHeader{"Key", "Meaning", "Default"};
    for (const STableRow& row : TableRows(std::filesystem::path(TALV_SOURCE_DIR) / "README.md"))
    {
        if (row.m_Header != readmeHeader || row.m_Cells.size() != 3)
            continue;
        const std::string key = OneKey(row.m_Cells[0]);
        const auto at = reference.find(key);
        if (at == reference.end())
            continue;
        ++compared;
        const std::set<std::string> stated = Numbers(at->second);
        for (const std::string& number : Numbers(row.m_Cells[2]))
            EXPECT_TRUE(stated.count(number) != 0)
                << key << ": the README's default \"" << row.m_Cells[2] << "\" gives " << number
                << ", the reference's row \"" << at->second << "\" does not";
    }
    // The README's tables of ray-trace, imaging, post-processing and time-series keys.
    EXPECT_GT(compared, 40U);
}
