// Height maps in the HDF5 form (".h5").

#include "support/HeightmapOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "map.h5");
    talv::fuzz::CheckHeightmap(talv::HeightmapReader(file.str()));
    return 0;
}
