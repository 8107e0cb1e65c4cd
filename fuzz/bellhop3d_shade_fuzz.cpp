// Three-dimensional shade files: counts and record lengths come from the file. An accepted file holds
// finite coordinate lists of the announced lengths and one finite pressure (with its magnitude) per
// bearing, source depth, receiver depth and range; a refused one leaves what the model held before.
// The same bytes go through the check of a two-dimensional run's shade field, which must not read
// outside them; a field it finds finite throughout is one the parser keeps unchanged.
#include "propagation/Bellhop.h"
#include "propagation/Bellhop3D.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
// What the model holds of the last shade file it accepted.
struct SHeld
{
    std::vector<std::vector<double>> lists;
    std::vector<std::complex<double>> pressure;
    std::vector<float> magnitude;

    explicit SHeld(const talv::prop::Bellhop3D& m)
        : lists{m.ShadeFreqs(),        m.ShadeBearings(),       m.ShadeSx(),    m.ShadeSy(),
                m.ShadeSourceDepths(), m.ShadeReceiverDepths(), m.ShadeRanges()},
          pressure(m.Pressure()), magnitude(m.PressureMagnitude())
    {
    }

    bool operator==(const SHeld& o) const
    {
        return lists == o.lists && pressure == o.pressure && magnitude == o.magnitude;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    static talv::prop::Bellhop3D model;
    model.SetEcho(false);
    const SHeld before(model);
    const std::optional<bool> fieldFinite = talv::prop::ShadeFieldFinite({data, size});
    std::string failure;
    if (!model.ParseShade({data, size}, &failure))
    {
        TALV_FUZZ_CHECK(!failure.empty());
        TALV_FUZZ_CHECK(SHeld(model) == before);
        return 0;
    }
    const SHeld held(model);
    for (const auto& list : held.lists)
    {
        TALV_FUZZ_CHECK(std::all_of(list.begin(), list.end(), talv::fuzz::Finite));
    }
    const std::size_t cells =
        held.lists[1].size() * held.lists[4].size() * held.lists[5].size() * held.lists[6].size();
    TALV_FUZZ_CHECK(held.pressure.size() == cells && held.magnitude.size() == cells);
    for (std::size_t i = 0; i < cells; ++i)
    {
        const std::complex<double> p = held.pressure[i];
        TALV_FUZZ_CHECK(talv::fuzz::Finite(p.real()) && talv::fuzz::Finite(p.imag()));
        const float mag = held.magnitude[i];
        TALV_FUZZ_CHECK(talv::fuzz::Finite(mag) && mag >= 0);
        // The magnitude is |p| rounded to single precision (within half a step, which below the normal
        // range is half the smallest subnormal).
        TALV_FUZZ_CHECK(std::abs(static_cast<double>(mag) - std::abs(p)) <=
                        1e-7 * std::abs(p) + std::numeric_limits<float>::denorm_min());
    }
    // The parser takes the same field records; it refuses an infinite value, so a field it accepted
    // is one the check cannot find infinite. (A NaN it takes as 0; the check refuses it.)
    if (fieldFinite && !*fieldFinite)
    {
        TALV_FUZZ_CHECK(cells > 0);
    }
    return 0;
}
