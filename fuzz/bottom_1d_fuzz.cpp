// Bottom range profiles in the "1D" text form.

#include "support/BottomOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "bottom.txt");
    talv::Grid grid;
    if (grid.ReadBottom(file.str()))
    {
        talv::fuzz::CheckBottomProfile(grid, true);
    }
    return 0;
}
