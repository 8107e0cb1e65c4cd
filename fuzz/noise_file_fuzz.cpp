// Feeds arbitrary bytes to the noise-file reader as SetFile hands it an opened file, from memory. A
// record taken is the whole text: the three header words and one or two words a sample.

#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "simulation/NoiseData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        talv::Logger::Instance().ToScreen(false);
        talv::UseLogFile(false);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::vector<std::complex<double>> record;
    if (!talv::ReadNoiseRecord(in, "fuzz", 48000.0, record))
    {
        return 0;
    }
    const std::vector<std::string> words = talv::SplitString(text);
    const std::size_t parts = !words.empty() && words.front() == "complex" ? 2 : 1;
    if (words.size() != 3 + parts * record.size())
    {
        __builtin_trap();
    }
    // Every accepted sample took at least two bytes of the input (a digit and a separator) and is
    // finite.
    if (record.empty() || record.size() > size)
    {
        __builtin_trap();
    }
    for (const auto& v : record)
    {
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
        {
            __builtin_trap();
        }
    }
    return 0;
}
