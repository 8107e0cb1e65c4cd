#include "core/Logger.h"
#include "core/os/AddressReserve.h"
#include "core/os/MemoryBudget.h"
#include "core/os/StartRoom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/resource.h>

namespace
{

std::string Words(std::uint64_t limitBytes, std::uint64_t size = 256)
{
    char text[256];
    const std::uint64_t length = talv::os::StartRoomWords(limitBytes, text, size);
    return std::string(text, length);
}

// The limit in MiB, whole where it is whole (as `ulimit -v` in KiB gives it), else to a tenth; a figure
// rounded so is followed by the exact limit, so that two limits never read alike.
TEST(StartRoom, TheWordsGiveTheLimitInMiB)
{
    const struct
    {
        std::uint64_t m_KiB;
        const char* m_Limit; // as the words give it
    } rows[] = {
        {101376, "99 MiB"},                // 99 MiB
        {101888, "99.5 MiB"},              // 99.5 MiB
        {101380, "99 MiB (101380 KiB)"},   // 4 KiB over: 99.004 MiB
        {101324, "98.9 MiB (101324 KiB)"}, // 98.949 MiB
        {102350, "100 MiB (102350 KiB)"},  // 99.951 MiB rounds up to the next whole
        {101785, "99.4 MiB (101785 KiB)"}, // 99.399 MiB, and
        {101825, "99.4 MiB (101825 KiB)"}, // 99.438 MiB: the same tenth
        {512, "0.5 MiB"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_KiB);
        EXPECT_EQ(Words(row.m_KiB * 1024), std::string("Out of memory - the address-space limit of ") +
                                               row.m_Limit +
                                               " leaves no room for the program's libraries to start");
    }
    EXPECT_EQ(Words(101376 * 1024, 20), "Out of memory - the ") << "cut at the buffer's end";
}

// Sets the address-space limit to `above` bytes above what the process maps now (rounded down to a whole
// MiB of it first when asked), checks the room to start, and ends 0 where it went on with the reserve held.
// A silent run's command line is read first where asked.
void StartUnderLimit(std::uint64_t above, bool bWholeMiB, bool bSilent = false)
{
    if (bSilent)
        talv::StartLogForProgram(true);
    const std::optional<std::uint64_t> mapped = talv::os::MappedBytes();
    if (!mapped)
        std::exit(3);
    const std::uint64_t limit = (bWholeMiB ? *mapped >> 20 << 20 : *mapped) + above;
    const rlimit space{limit, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &space) != 0)
        std::exit(3);
    talv::os::EnsureRoomToStart();
    std::exit(talv::os::AddressReserveHeld() ? 0 : 5);
}

// A limit without the room ends the process with the words; one with it takes the reserve and goes on.
TEST(StartRoomDeathTest, ALimitWithoutTheLibrariesRoomEndsTheProcessSaid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Half the libraries' room above what is mapped, and a limit of some whole MiB and a half.
    EXPECT_EXIT(StartUnderLimit(talv::os::kStartRoomBytes / 2 + (std::uint64_t{1} << 19), true),
                ::testing::ExitedWithCode(100),
                "^Error! Out of memory - the address-space limit of [0-9]+\\.5 MiB leaves no room for the "
                "program's libraries to start\n$");
    EXPECT_EXIT(StartUnderLimit(2 * (talv::os::kStartRoomBytes + talv::os::kAddressReserveBytes), false),
                ::testing::ExitedWithCode(0), "^$");
}

// The room is 12 MiB above what is mapped: 8 for the libraries' start and the program's first steps, and
// the 4 MiB reserve (written out here, not taken from the constants, so that a change of either is seen).
// A silent run (-s, read from the command line before the room is checked) ends with both lines.
TEST(StartRoomDeathTest, TheRoomIsTwelveMiBAndASilentRunSaysItsFailure)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    const std::string words =
        "^Error! Out of memory - the address-space limit of [0-9.]+ MiB( \\([0-9]+ (KiB|bytes)\\))? leaves no "
        "room for the program's libraries to start\n";
    for (const std::uint64_t above : {9 * kMiB, 11 * kMiB + kMiB / 2})
    {
        SCOPED_TRACE(std::to_string(above / 1024) + " KiB above what is mapped");
        EXPECT_EXIT(StartUnderLimit(above, false), ::testing::ExitedWithCode(100), words + "$");
        EXPECT_EXIT(StartUnderLimit(above, false, true), ::testing::ExitedWithCode(100),
                    words + "TALVORIN - the run failed \\(exit code 100\\)\n$");
    }
    EXPECT_EXIT(StartUnderLimit(13 * kMiB, false, true), ::testing::ExitedWithCode(0), "^$");
}

} // namespace
