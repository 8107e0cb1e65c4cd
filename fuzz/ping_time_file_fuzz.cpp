// Ping-time reader on arbitrary bytes, then the user-times schedule built from what it read. The
// reader gives only finite times; a schedule that takes them yields them in increasing order with
// intervals that are not negative.
#include "core/Logger.h"
#include "platform/MotionStationary.h"
#include "platform/PingTimeFile.h"
#include "platform/PingUser.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    const std::vector<double> times =
        talv::ParsePingTimes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.txt");
    // Times small enough that no interval between two of them overflows.
    bool modest = true;
    for (double t : times)
    {
        TALV_FUZZ_CHECK(std::isfinite(t));
        modest = modest && std::fabs(t) <= 1e300;
    }
    talv::PingUser controller(std::make_shared<talv::StationaryMotionController>());
    if (controller.SetPingTimes(times) && controller.Init())
    {
        double t = 0.0;
        std::size_t count = 0;
        double last = 0.0;
        while (controller.NextPingTime(t))
        {
            TALV_FUZZ_CHECK(count < times.size() && t == times[count]);
            TALV_FUZZ_CHECK(count == 0 || t > last);
            const double interval = controller.PingInterval();
            TALV_FUZZ_CHECK(interval >= 0.0 && (!modest || std::isfinite(interval)));
            last = t;
            ++count;
        }
        TALV_FUZZ_CHECK(count == times.size());
    }
    return 0;
}
