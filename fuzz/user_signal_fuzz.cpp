// Feeds arbitrary text to the user-signal text reader through a scratch file (the reader takes a
// file name), then hands what it accepted to the signal's checks.

#include "core/Logger.h"
#include "platform/SignalUser.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        talv::Logger::Instance().ToScreen(false);
        talv::UseLogFile(false);
        return true;
    }();
    (void)quiet;
    const talv::fuzz::ScratchFile file(data, size, "signal.txt");
    std::vector<double> times;
    std::vector<std::complex<double>> samples;
    if (talv::ReadSignalFileText(file.str(), times, samples))
    {
        // Accepted values are finite and within [-1, 1].
        for (std::size_t k = 0; k < samples.size(); ++k)
        {
            TALV_FUZZ_CHECK(std::isfinite(times[k]) && std::abs(samples[k].real()) <= 1.0 &&
                            std::abs(samples[k].imag()) <= 1.0);
        }
        talv::SignalUser signal;
        if (signal.SetSignal(samples, times))
        {
            signal.Generate();
        }
    }
    return 0;
}
