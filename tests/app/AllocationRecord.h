#pragma once
// The counts the program that refuses a chosen allocation (tests/refusing, talvorin_refusing) keeps in the
// file TALV_ALLOCATION_RECORD names, as it keeps them however the process ends.

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace talv::test
{

struct SAllocationRecord
{
    /// Allocations counted, and the number of the one refused (0: none was).
    std::uint64_t m_Count = 0;
    std::uint64_t m_Refused = 0;
    /// The same, counted apart, for the FFT library's own allocations.
    std::uint64_t m_FftCount = 0;
    std::uint64_t m_FftRefused = 0;
    /// The one refused was a nothrow form's: its caller falls back by design, and the run goes on.
    bool m_bFallback = false;
    /// Allocations counted once the start had made everything the end uses (0: the start did not get there).
    std::uint64_t m_StartMade = 0;
};

/// The record in `path`; all zero where there is none.
inline SAllocationRecord ReadAllocationRecord(const std::filesystem::path& path)
{
    std::uint64_t numbers[6] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(numbers), sizeof(numbers));
    if (!in)
        return SAllocationRecord{};
    return SAllocationRecord{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4] != 0, numbers[5]};
}

} // namespace talv::test
