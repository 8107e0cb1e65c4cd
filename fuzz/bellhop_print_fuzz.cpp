// Bellhop print files, scanned line by line.
#include "core/Logger.h"
#include "propagation/BellhopPrint.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::LogToScreen(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    talv::prop::CheckPrtStream(in);
    return 0;
}
