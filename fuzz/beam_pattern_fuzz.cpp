// Fuzz target: the user beam-pattern text file, and a user element looking up whatever table it gives.
// An accepted table has two equal tables of at least two finite values and finite angles within
// -90..90 degrees, and the file held nothing else (the header and the two tables are every word of it);
// an element that takes it gives finite directivities.
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "platform/Beampattern.h"
#include "platform/TransducerKinds.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
bool AllFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Values whose products and differences cannot overflow.
bool AllModest(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::fabs(v) <= 1e100; });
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
    const talv::fuzz::ScratchFile file(data, size, "beam_pattern.txt");
    const auto pattern = talv::ReadTextBeampattern(file.str());
    if (pattern)
    {
        TALV_FUZZ_CHECK(pattern->m_DiHorizontal.size() >= 2);
        TALV_FUZZ_CHECK(pattern->m_DiHorizontal.size() == pattern->m_DiVertical.size());
        const std::string text(reinterpret_cast<const char*>(data), size);
        TALV_FUZZ_CHECK(talv::SplitString(text).size() == 3 + 2 * pattern->m_DiHorizontal.size());
        TALV_FUZZ_CHECK(AllFinite(pattern->m_DiHorizontal) && AllFinite(pattern->m_DiVertical));
        TALV_FUZZ_CHECK(std::isfinite(pattern->m_MinAngle.deg()) && std::isfinite(pattern->m_MaxAngle.deg()));
        TALV_FUZZ_CHECK(pattern->m_MinAngle.deg() >= -90.0 && pattern->m_MaxAngle.deg() <= 90.0);
        const bool modest = AllModest(pattern->m_DiHorizontal) && AllModest(pattern->m_DiVertical);
        talv::ReceiverUser element;
        if (element.SetBeampattern(pattern->m_DiHorizontal, pattern->m_DiVertical, pattern->m_MinAngle,
                                   pattern->m_MaxAngle))
        {
            element.SetAngles(talv::VerAngle(10.0), talv::HorAngle(-30.0));
            for (double b = -180.0; b <= 180.0; b += 7.5)
            {
                for (double d = -90.0; d <= 90.0; d += 7.5)
                {
                    const double v = element.GetDirectivity(1.0, 1.0, talv::HorAngle(b), talv::VerAngle(d));
                    TALV_FUZZ_CHECK(!modest || std::isfinite(v));
                }
            }
        }
    }
    return 0;
}
