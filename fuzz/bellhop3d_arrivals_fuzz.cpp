// Three-dimensional binary arrivals files: list and arrival counts come from the file. An accepted file
// holds a finite frequency above 0, finite lists and arrivals, and as many arrivals as its counts add up
// to; a refused one leaves what the model held before.
#include "propagation/Bellhop3D.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// What the model holds of the last arrivals file it accepted.
struct SHeld
{
    double freq = 0;
    std::vector<double> sd;
    std::vector<double> rd;
    std::vector<double> ranges;
    std::vector<std::int32_t> counts;
    std::vector<talv::prop::SEigenRayBellhop3D> arrivals;

    explicit SHeld(const talv::prop::Bellhop3D& m)
        : freq(m.ArrivalFreq()), sd(m.ArrivalSourceDepths()), rd(m.ArrivalReceiverDepths()),
          ranges(m.ArrivalRanges()), counts(m.ArrivalCounts()), arrivals(m.Arrivals())
    {
    }

    bool operator==(const SHeld& o) const
    {
        const auto same = [](const talv::prop::SEigenRayBellhop3D& a, const talv::prop::SEigenRayBellhop3D& b)
        { return a.m_Value7 == b.m_Value7 && a.m_Value8 == b.m_Value8 && a.m_Values == b.m_Values; };
        return freq == o.freq && sd == o.sd && rd == o.rd && ranges == o.ranges && counts == o.counts &&
               std::equal(arrivals.begin(), arrivals.end(), o.arrivals.begin(), o.arrivals.end(), same);
    }
};

bool AllFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), talv::fuzz::Finite);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    static talv::prop::Bellhop3D model;
    model.SetEcho(false);
    const SHeld before(model);
    std::string failure;
    if (!model.ParseArrivals({data, size}, &failure))
    {
        TALV_FUZZ_CHECK(!failure.empty());
        TALV_FUZZ_CHECK(SHeld(model) == before);
        return 0;
    }
    TALV_FUZZ_CHECK(talv::fuzz::Finite(model.ArrivalFreq()) && model.ArrivalFreq() > 0);
    TALV_FUZZ_CHECK(AllFinite(model.ArrivalSourceDepths()) && AllFinite(model.ArrivalReceiverDepths()) &&
                    AllFinite(model.ArrivalRanges()));
    // Each block holds one count per (receiver depth, range) pair.
    const std::size_t perBlock = model.ArrivalReceiverDepths().size() * model.ArrivalRanges().size();
    const auto& counts = model.ArrivalCounts();
    TALV_FUZZ_CHECK(perBlock == 0 ? counts.empty() : counts.size() % perBlock == 0);
    TALV_FUZZ_CHECK(perBlock == 0 || counts.size() / perBlock <= 1024);
    TALV_FUZZ_CHECK(std::all_of(counts.begin(), counts.end(), [](std::int32_t n) { return n >= 0; }));
    const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
    TALV_FUZZ_CHECK(model.Arrivals().size() == total);
    for (const talv::prop::SEigenRayBellhop3D& a : model.Arrivals())
    {
        TALV_FUZZ_CHECK(std::all_of(a.m_Values.begin(), a.m_Values.end(), talv::fuzz::Finite));
    }
    return 0;
}
