#pragma once
// 3-D model files made by the tests themselves: a flat plate of right triangles in the binary form of
// STL, of any size (a model of a million facets is 50 MB, too large to keep in the source tree).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace talv::test
{

/// Writes a plate of `columns` x `rows` squares of side `side` metres, each two triangles (2 x columns x
/// rows facets), in the x-y plane and centred on the origin, as a binary STL file. False when the file
/// cannot be written.
inline bool WritePlateStl(const std::filesystem::path& file, std::uint32_t columns, std::uint32_t rows,
                          float side)
{
    std::ofstream out(file, std::ios::binary);
    // The header must not begin with "solid", which marks the text form.
    std::string header = "binary plate written by the tests";
    header.resize(80, ' ');
    out.write(header.data(), std::streamsize(header.size()));
    const std::uint32_t facets = 2 * columns * rows;
    out.write(reinterpret_cast<const char*>(&facets), sizeof(facets));
    const float x0 = -0.5f * side * float(columns);
    const float y0 = -0.5f * side * float(rows);
    // Written a row of squares at a time: 50 bytes a facet (normal, three corners, attribute count).
    std::vector<char> row(std::size_t(columns) * 2 * 50);
    for (std::uint32_t j = 0; j < rows; ++j)
    {
        char* p = row.data();
        const auto put = [&p](const float(&v)[12])
        {
            std::memcpy(p, v, sizeof(v));
            std::memset(p + sizeof(v), 0, 2);
            p += 50;
        };
        const float ya = y0 + side * float(j);
        const float yb = ya + side;
        for (std::uint32_t i = 0; i < columns; ++i)
        {
            const float xa = x0 + side * float(i);
            const float xb = xa + side;
            put({0, 0, 1, xa, ya, 0, xb, ya, 0, xb, yb, 0});
            put({0, 0, 1, xa, ya, 0, xb, yb, 0, xa, yb, 0});
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    return bool(out);
}

/// The model shared by the tests of a model read under a shortage: a plate of 1,000,000 facets, 1 m x
/// 0.5 m (squares of 1 mm).
inline bool WriteMillionFacetPlate(const std::filesystem::path& file)
{
    return WritePlateStl(file, 1000, 500, 0.001f);
}

} // namespace talv::test
