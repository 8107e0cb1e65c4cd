// Fuzz target: the target-strength table files. The first byte picks the 1-D (even) or the 2-D (odd)
// reader; a loaded table is then looked up at a few angles, the end cells included.
#include "core/Logger.h"
#include "support/FuzzSupport.h"
#include "targets/TargetTS.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace
{
// A looked-up response is an amplitude: finite and not negative.
bool Amplitude(double value)
{
    return std::isfinite(value) && value >= 0.0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        talv::PauseLogging();
        talv::LogToScreen(false);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const bool twoD = (data[0] & 1) != 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const double angles[] = {-400.0, -90.0, 0.0, 45.5, 359.999, 360.0, 1e300};
    if (twoD)
    {
        talv::targets::Target2DTS table;
        if (table.LoadTS(in, size - 1, "fuzz"))
            for (const double h : angles)
                for (const double v : angles)
                    TALV_FUZZ_CHECK(Amplitude(table.Response(1e3, talv::HorAngle(h), talv::VerAngle(v))));
    }
    else
    {
        talv::targets::Target1DTS table;
        if (table.LoadTS(in, size - 1, "fuzz"))
            for (const double h : angles)
                TALV_FUZZ_CHECK(Amplitude(table.Response(1e3, talv::HorAngle(h), talv::VerAngle(0.0))));
    }
    return 0;
}
