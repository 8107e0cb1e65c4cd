// Three-dimensional shade files: counts and record lengths come from the file.
#include "propagation/Bellhop3D.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::prop::Bellhop3D model;
    model.SetEcho(false);
    model.ParseShade({data, size});
    return 0;
}
