// Ping-time reader on arbitrary bytes, then the user-times schedule built from what it read.
#include "core/Logger.h"
#include "platform/MotionStationary.h"
#include "platform/PingTimeFile.h"
#include "platform/PingUser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    const std::vector<double> times =
        talv::ParsePingTimes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.txt");
    talv::PingUser controller(std::make_shared<talv::StationaryMotionController>());
    if (controller.SetPingTimes(times) && controller.Init())
    {
        double t = 0.0;
        while (controller.NextPingTime(t))
            (void)controller.PingInterval();
    }
    return 0;
}
