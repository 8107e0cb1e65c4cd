// Bottom range profiles in the Bellhop form (".bty").

#include "support/BottomOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "bottom.bty");
    talv::Grid grid;
    if (grid.ReadBottom(file.str()))
    {
        talv::fuzz::CheckBottomProfile(grid, false);
    }
    return 0;
}
