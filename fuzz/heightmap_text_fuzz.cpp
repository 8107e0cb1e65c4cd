// Height maps in the text form (".txt").

#include "support/HeightmapOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "map.txt");
    talv::fuzz::CheckHeightmap(talv::HeightmapReader(file.str()));
    return 0;
}
