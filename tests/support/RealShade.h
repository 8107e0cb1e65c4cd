#pragma once
// Test helper: reads a two-dimensional shade file as the real Bellhop writes it (one frequency, one
// bearing, one source): receiver depths (m), receiver ranges (m) and the complex pressure, one row of
// ranges per depth. The file is made of fixed-length records whose length in 4-byte words is its first
// integer; record 2 holds the counts (frequencies, bearings, source x, y, z, receiver depths, receiver
// ranges), record 8 the receiver depths (float32), record 9 the ranges (float64), records 10 on the
// pressure rows (complex float32).

#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace talv::test
{

struct SShade
{
    std::vector<float> depths;
    std::vector<double> ranges;
    std::vector<std::vector<std::complex<float>>> pressure;
};

inline bool ReadRealShade(const std::filesystem::path& file, SShade& shade)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 4)
        return false;
    std::int32_t words = 0;
    std::memcpy(&words, bytes.data(), 4);
    const std::size_t record = 4 * static_cast<std::size_t>(words);
    if (words < 21 || bytes.size() < 10 * record)
        return false;
    std::int32_t counts[7];
    std::memcpy(counts, bytes.data() + 2 * record, sizeof(counts));
    const auto numDepths = static_cast<std::size_t>(counts[5]);
    const auto numRanges = static_cast<std::size_t>(counts[6]);
    if (counts[0] != 1 || counts[1] != 1 || counts[4] != 1 || 4 * numDepths > record ||
        8 * numRanges > record || bytes.size() < (10 + numDepths) * record)
        return false;
    shade.depths.resize(numDepths);
    std::memcpy(shade.depths.data(), bytes.data() + 8 * record, 4 * numDepths);
    shade.ranges.resize(numRanges);
    std::memcpy(shade.ranges.data(), bytes.data() + 9 * record, 8 * numRanges);
    shade.pressure.assign(numDepths, std::vector<std::complex<float>>(numRanges));
    for (std::size_t d = 0; d < numDepths; ++d)
        std::memcpy(shade.pressure[d].data(), bytes.data() + (10 + d) * record, 8 * numRanges);
    return true;
}

} // namespace talv::test
