#pragma once
// Test helper: the real outside programs (Bellhop as "bellhop.exe", BOUNCE as "bounce") that
// scripts/build-outside.sh builds for tests. They are looked up in the folder named by the environment
// variable TALV_OUTSIDE_BIN, else in "outside/bin" of the build folder; tests that need them skip with a
// message when they are absent.

#include "support/MachineSkip.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace talv::test
{

// The folder holding the real programs, or an empty path when it does not hold `program`.
inline std::filesystem::path OutsideProgramFolder(const char* program)
{
    std::filesystem::path folder;
    if (const char* named = std::getenv("TALV_OUTSIDE_BIN"); named != nullptr && *named != '\0')
        folder = named;
    else
        folder = std::filesystem::path(TALV_STANDIN_DIR).parent_path().parent_path() / "outside" / "bin";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / program, ec))
        return {};
    return std::filesystem::absolute(folder, ec);
}

} // namespace talv::test

// Skips the test when the real program is absent; otherwise names its folder `var`.
#define TALV_REQUIRE_OUTSIDE_PROGRAM(var, program)                                                           \
    const std::filesystem::path var = ::talv::test::OutsideProgramFolder(program);                           \
    if (var.empty())                                                                                         \
    TALV_SKIP_FOR_THIS_MACHINE() << "the real " << (program)                                                 \
                                 << " is not built (scripts/build-outside.sh BUILD_DIR, or "                 \
                                 << "TALV_OUTSIDE_BIN naming its folder)"
