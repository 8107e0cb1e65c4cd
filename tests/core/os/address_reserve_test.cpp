#include "core/Logger.h"
#include "core/RunStep.h"
#include "core/Stop.h"
#include "core/os/AddressReserve.h"
#include "core/os/MemoryBudget.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/mman.h>
#include <sys/resource.h>

namespace
{

// A mapping of `bytes` as the HDF5 library's allocator would make one; true when the system gave it.
bool MapsAndUnmaps(std::uint64_t bytes)
{
    void* const at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return false;
    munmap(at, bytes);
    return true;
}

// Guards nest: the outermost gives the room and takes it back, the inner ones change nothing.
TEST(AddressReserve, TheOutermostGuardGivesTheRoomAndTakesItBack)
{
    ASSERT_TRUE(talv::os::TakeAddressReserve());
    EXPECT_TRUE(talv::os::TakeAddressReserve()) << "a second take changes nothing";
    EXPECT_TRUE(talv::os::AddressReserveHeld());
    {
        const talv::os::AddressRoom outer;
        EXPECT_FALSE(talv::os::AddressReserveHeld());
        {
            const talv::os::AddressRoom inner;
            EXPECT_FALSE(talv::os::AddressReserveHeld());
        }
        EXPECT_FALSE(talv::os::AddressReserveHeld()) << "an inner guard took the room back";
    }
    EXPECT_TRUE(talv::os::AddressReserveHeld());
}

// Takes the reserve, sets the address-space limit just above what the process maps with it held, and maps
// the reserve's size with and without a guard's room; the mapping made with it is kept past the guard.
// Ends 4 where the mapping without room was made, 5 where the one with room was refused, 0 where the
// reserve was taken back.
void KeepWhatTheRoomGave(const std::filesystem::path& partial)
{
    talv::LogToScreen(false);
    talv::HandleStopSignals();
    std::ofstream(partial) << "half written";
    const talv::StopAction remove([partial] { std::filesystem::remove(partial); });
    talv::SetRunStep("Writing staves.h5");
    if (!talv::os::TakeAddressReserve())
        std::exit(3);
    const std::optional<std::uint64_t> mapped = talv::os::MappedBytes();
    if (!mapped)
        std::exit(3);
    const rlimit tight{*mapped + (std::uint64_t{256} << 10), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &tight) != 0)
        std::exit(3);
    if (MapsAndUnmaps(talv::os::kAddressReserveBytes))
        std::exit(4);
    {
        const talv::os::AddressRoom room;
        if (mmap(nullptr, talv::os::kAddressReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0) == MAP_FAILED)
            std::exit(5);
    }
    std::exit(0);
}

// Under an address-space limit just above what the process maps with its reserve held, a mapping of the
// reserve's size is refused, and made while a guard gives the room. Kept by the calls, it leaves no room to
// take the reserve back: the run ends as out of memory, its partial file removed, naming its step.
TEST(AddressReserveDeathTest, TheReserveCountsAgainstTheLimitAndOneNotTakenBackEndsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const talv::test::TempFolder tmp;
    const std::filesystem::path partial = tmp.path() / ".out.partial-1-1.h5";
    EXPECT_EXIT(KeepWhatTheRoomGave(partial), ::testing::ExitedWithCode(100),
                "Error! Out of memory at \"Writing staves.h5\" - please try running a smaller simulation.");
    EXPECT_FALSE(std::filesystem::exists(partial));
}

} // namespace
