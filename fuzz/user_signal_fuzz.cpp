// Feeds arbitrary text to the user-signal text reader through a scratch file (the reader takes a
// file name), then hands what it accepted to the signal's checks.

#include "core/Logger.h"
#include "platform/SignalUser.h"

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = []
    {
        talv::Logger::Instance().ToScreen(false);
        talv::UseLogFile(false);
        return "/tmp/talv_user_signal_fuzz_" + std::to_string(::getpid()) + ".txt";
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<double> times;
    std::vector<std::complex<double>> samples;
    if (talv::ReadSignalFileText(path, times, samples))
    {
        // Accepted values are finite and within [-1, 1].
        for (std::size_t k = 0; k < samples.size(); ++k)
        {
            if (!std::isfinite(times[k]) || std::abs(samples[k].real()) > 1.0 ||
                std::abs(samples[k].imag()) > 1.0)
            {
                __builtin_trap();
            }
        }
        talv::SignalUser signal;
        if (signal.SetSignal(samples, times))
        {
            signal.Generate();
        }
    }
    return 0;
}
