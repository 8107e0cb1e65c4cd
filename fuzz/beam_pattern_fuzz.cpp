// Fuzz target: the user beam-pattern text file, and a user element looking up whatever table it gives.
#include "core/Logger.h"
#include "platform/Beampattern.h"
#include "platform/TransducerKinds.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string file = "/tmp/talv_beam_pattern_fuzz_" + std::to_string(::getpid()) + ".txt";
    static const bool quiet = []
    {
        talv::PauseLogging();
        talv::LogToScreen(false);
        return true;
    }();
    (void)quiet;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto pattern = talv::ReadTextBeampattern(file);
    if (pattern)
    {
        talv::ReceiverUser element;
        if (element.SetBeampattern(pattern->m_DiHorizontal, pattern->m_DiVertical, pattern->m_MinAngle,
                                   pattern->m_MaxAngle))
        {
            element.SetAngles(talv::VerAngle(10.0), talv::HorAngle(-30.0));
            for (double b = -180.0; b <= 180.0; b += 7.5)
            {
                for (double d = -90.0; d <= 90.0; d += 7.5)
                {
                    volatile double v =
                        element.GetDirectivity(1.0, 1.0, talv::HorAngle(b), talv::VerAngle(d));
                    (void)v;
                }
            }
        }
    }
    return 0;
}
