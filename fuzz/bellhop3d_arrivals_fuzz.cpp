// Three-dimensional binary arrivals files: list and arrival counts come from the file.
#include "propagation/Bellhop3D.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::prop::Bellhop3D model;
    model.SetEcho(false);
    model.ParseArrivals({data, size});
    return 0;
}
