#pragma once
// The counts the program that refuses a chosen allocation (tests/refusing, talvorin_refusing) keeps in the
// file TALV_ALLOCATION_RECORD names, as it keeps them however the process ends; and the loop every refusal
// test runs over them (ForEachRefusal).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

/// Which count a refusal was asked of: every allocation's (TALV_REFUSE_ALLOCATION or
/// TALV_SWALLOW_ALLOCATION), or the FFT library's own (TALV_REFUSE_FFT_ALLOCATION).
enum class eCounted
{
    Any,
    FftLibrary,
};

/// Whether the run whose counts `record` holds met its refusal and ends on it: not when none was refused (the
/// run made fewer allocations than the one asked), nor when the one refused was a nothrow form's, whose
/// caller falls back by design and goes on as if none was.
inline bool RefusalMet(const SAllocationRecord& record, eCounted counted)
{
    if (counted == eCounted::FftLibrary)
        return record.m_FftRefused != 0;
    return record.m_Refused != 0 && !record.m_bFallback;
}

/// The refusal loop: for each k of `ks`, `run(k)` runs the refusing program refusing its k-th allocation, its
/// counts kept in `record`, and gives back how it ended (a type with m_ExitCode and m_Stderr); the record
/// then says whether the run met its refusal (RefusalMet). A run that outlived it must end 0, as a run
/// refused nothing does. `check(k, ended, bMet)` then holds the run to what its test says. Returns the number
/// of runs that met their refusal.
template <typename Refusals, typename Run, typename Check>
std::uint64_t ForEachRefusal(const Refusals& ks, const std::filesystem::path& record, eCounted counted,
                             Run run, Check check)
{
    std::uint64_t met = 0;
    for (const std::uint64_t k : ks)
    {
        SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
        const auto ended = run(k);
        const bool bMet = RefusalMet(ReadAllocationRecord(record), counted);
        if (!bMet)
        {
            EXPECT_EQ(ended.m_ExitCode, 0) << "a run that outlived its refusal\n" << ended.m_Stderr;
        }
        met += bMet ? 1 : 0;
        check(k, ended, bMet);
    }
    return met;
}

} // namespace talv::test
