// Ping-time reader on arbitrary bytes, then the user-times schedule built from what it read. The
// reader takes the whole text or refuses it with a line: what it gives is finite and not negative, and
// a refusal names a line the text has. A schedule that takes the times yields them in increasing order
// with intervals that are not negative.
#include "core/Logger.h"
#include "platform/MotionStationary.h"
#include "platform/PingTimeFile.h"
#include "platform/PingUser.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::vector<double> times;
    std::string fault;
    const bool read = talv::ParsePingTimes(in, times, fault);
    TALV_FUZZ_CHECK(read == fault.empty());
    if (!read)
    {
        // "line {n}: ...", n within the lines the text has (every LF, CR LF or CR ends one).
        TALV_FUZZ_CHECK(fault.rfind("line ", 0) == 0);
        const long line = std::strtol(fault.c_str() + 5, nullptr, 10);
        const auto ends = static_cast<long>(std::count(text.begin(), text.end(), '\n') +
                                            std::count(text.begin(), text.end(), '\r'));
        TALV_FUZZ_CHECK(line >= 1 && line <= ends + 1);
        return 0;
    }
    // Times small enough that no interval between two of them overflows.
    bool modest = true;
    for (double t : times)
    {
        TALV_FUZZ_CHECK(std::isfinite(t) && t >= 0.0);
        modest = modest && t <= 1e300;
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
