// Custom colour-map files on arbitrary bytes: an accepted map holds finite colours only, and
// converting through the registry's lookup never reads outside it.
#include "core/Logger.h"
#include "support/FuzzSupport.h"
#include "viewer/Colormaps.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    const auto map =
        talv::gui::ParseColormap(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    if (!map)
        return 0;
    for (const talv::gui::mRGB& c : map->colours)
        TALV_FUZZ_CHECK(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b));
    for (double v : {-1.0, 0.0, 0.5, 1.0, 2.0})
    {
        const auto c = talv::gui::GetColor(v, map->colours);
        TALV_FUZZ_CHECK(std::isfinite(c.r));
    }
    return 0;
}
