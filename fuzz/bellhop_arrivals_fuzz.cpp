// Binary arrivals files of Bellhop's eigenray runs: record lengths, list counts and arrival counts come
// from the file. Each input is read with 64-bit and with 32-bit ranges; what reads is converted to a table.
// An accepted file holds its declared counts, finite lists and arrivals; a refused one leaves what the
// model held before; the eigenrays made from it hold finite times, amplitudes and angles.
#include "core/Logger.h"
#include "environment/BottomMirror.h"
#include "environment/FakeGrid.h"
#include "environment/SurfaceMirror.h"
#include "propagation/Bellhop.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Most rays kept per receiver cell. The conversion is given this number and CheckTable tests
// against it, so both must use the same constant.
constexpr std::uint32_t kMaxRays = 4;

// One model serves every input, so each parse runs over whatever the last accepted file left, and
// the check that a refusal changes nothing has real content to compare. The first call builds it
// and pauses logging before any parse. It is never deleted, so no destructor runs at exit.
talv::prop::Bellhop& Model()
{
    static talv::prop::Bellhop* model = []
    {
        talv::PauseLogging();
        auto* m = new talv::prop::Bellhop();
        auto grid = std::make_shared<talv::FakeGrid>();
        std::shared_ptr<talv::Bottom> bottom = std::make_shared<talv::BottomMirror>();
        std::shared_ptr<talv::Surface> surface = std::make_shared<talv::SurfaceMirror>();
        // Without the program Init ends false, but the ocean objects are kept for the conversion.
        m->Init(grid, bottom, surface);
        return m;
    }();
    return *model;
}

// Compares exactly, without a tolerance, because a refused parse must leave the very same numbers.
// A NaN would differ from itself and look like a change, but CheckAccepted lets none into the
// arrivals that are held.
bool SameArrival(const talv::prop::SEigenRayBellhop& a, const talv::prop::SEigenRayBellhop& b)
{
    return a.m_ComplexAmplitude == b.m_ComplexAmplitude && a.m_Delay == b.m_Delay &&
           a.m_SourceAngle == b.m_SourceAngle && a.m_ReceiverAngle == b.m_ReceiverAngle &&
           a.m_NumSurfaceBounces == b.m_NumSurfaceBounces && a.m_NumBottomBounces == b.m_NumBottomBounces;
}

// What the model holds of the last arrivals file it accepted.
struct SHeld
{
    double freq = 0;
    std::int32_t numSource = 0;
    std::int32_t numDepths = 0;
    std::int32_t numRanges = 0;
    std::vector<float> sourceDepths;
    std::vector<float> receiverDepths;
    std::vector<double> ranges;
    std::vector<std::int32_t> counts;
    std::vector<std::vector<talv::prop::SEigenRayBellhop>> arrivals;

    // Copies every list by value. References into the model would follow a later parse, and the
    // comparison would then always find the two sides equal.
    explicit SHeld(const talv::prop::Bellhop& m)
        : freq(m.ArrivalFreq()), numSource(m.NumSourceDepths()), numDepths(m.NumReceiverDepths()),
          numRanges(m.NumReceiverRanges()), sourceDepths(m.SourceDepths()),
          receiverDepths(m.ReceiverDepths()), ranges(m.ReceiverRanges()), counts(m.NumArrivals()),
          arrivals(m.Arrivals())
    {
    }

    bool operator==(const SHeld& o) const
    {
        // The sizes must agree before the loop, which uses one index for both lists and would
        // otherwise read past the end of a shorter one.
        if (arrivals.size() != o.arrivals.size())
        {
            return false;
        }
        for (std::size_t i = 0; i < arrivals.size(); ++i)
        {
            // With both end iterators given, cells of unequal length compare as different and
            // neither is read past its end.
            if (!std::equal(arrivals[i].begin(), arrivals[i].end(), o.arrivals[i].begin(),
                            o.arrivals[i].end(), SameArrival))
            {
                return false;
            }
        }
        return freq == o.freq && numSource == o.numSource && numDepths == o.numDepths &&
               numRanges == o.numRanges && sourceDepths == o.sourceDepths &&
               receiverDepths == o.receiverDepths && ranges == o.ranges && counts == o.counts;
    }
};

// Checks the model right after an accepted parse. The order matters: the counts are tested before
// they size anything, and the list lengths before they are used as indices.
void CheckAccepted(const talv::prop::Bellhop& m)
{
    using talv::fuzz::Finite;
    TALV_FUZZ_CHECK(Finite(m.ArrivalFreq()) && m.ArrivalFreq() > 0 && m.ArrivalFreq() <= 1e12);
    // Counts of at least 1 also make the casts below sound, since a negative count would turn into
    // a huge size_t.
    TALV_FUZZ_CHECK(m.NumSourceDepths() >= 1 && m.NumReceiverDepths() >= 1 && m.NumReceiverRanges() >= 1);
    TALV_FUZZ_CHECK(m.SourceDepths().size() == static_cast<std::size_t>(m.NumSourceDepths()));
    TALV_FUZZ_CHECK(m.ReceiverDepths().size() == static_cast<std::size_t>(m.NumReceiverDepths()));
    TALV_FUZZ_CHECK(m.ReceiverRanges().size() == static_cast<std::size_t>(m.NumReceiverRanges()));
    TALV_FUZZ_CHECK(
        std::all_of(m.SourceDepths().begin(), m.SourceDepths().end(), [](float v) { return Finite(v); }));
    TALV_FUZZ_CHECK(
        std::all_of(m.ReceiverDepths().begin(), m.ReceiverDepths().end(), [](float v) { return Finite(v); }));
    TALV_FUZZ_CHECK(std::all_of(m.ReceiverRanges().begin(), m.ReceiverRanges().end(), Finite));

    // One cell per combination of source depth, receiver depth and range: 2 source depths, 3
    // receiver depths and 4 ranges give 24 cells, each with a count and a list of arrivals,
    // possibly empty.
    const std::size_t cells = m.SourceDepths().size() * m.ReceiverDepths().size() * m.ReceiverRanges().size();
    TALV_FUZZ_CHECK(m.NumArrivals().size() == cells && m.Arrivals().size() == cells);
    for (std::size_t c = 0; c < cells; ++c)
    {
        const std::int32_t n = m.NumArrivals()[c];
        TALV_FUZZ_CHECK(n >= 0 && n <= 200);
        TALV_FUZZ_CHECK(m.Arrivals()[c].size() == static_cast<std::size_t>(n));
        for (const talv::prop::SEigenRayBellhop& a : m.Arrivals()[c])
        {
            TALV_FUZZ_CHECK(Finite(a.m_ComplexAmplitude.real()) && Finite(a.m_ComplexAmplitude.imag()));
            TALV_FUZZ_CHECK(Finite(a.m_Delay.real()) && Finite(a.m_Delay.imag()));
            TALV_FUZZ_CHECK(Finite(a.m_SourceAngle) && Finite(a.m_ReceiverAngle));
        }
    }
}

// Compares a converted table with the arrivals it came from, so it must run before the model
// parses another file.
void CheckTable(const talv::prop::Bellhop& m, const talv::Eigenrays& table)
{
    using talv::fuzz::Finite;
    TALV_FUZZ_CHECK(table.NumRanges() == m.ReceiverRanges().size() &&
                    table.NumDepths() == m.ReceiverDepths().size());
    for (std::uint64_t d = 0; d < table.NumDepths(); ++d)
    {
        for (std::uint64_t r = 0; r < table.NumRanges(); ++r)
        {
            // The table is indexed by source, range, depth, while the arrivals lie in one flat
            // list with range running fastest. With 5 ranges, depth 2 and range 3 match cell 2 * 5
            // + 3 = 13. Source 0 adds no offset.
            const auto& rays = table(0, r, d);
            // Rays of the first source depth only, at most the kept number.
            TALV_FUZZ_CHECK(rays.size() <= kMaxRays &&
                            rays.size() <= m.Arrivals()[d * table.NumRanges() + r].size());
            for (const talv::SEigenray& e : rays)
            {
                // Phase and the two angles may take either sign; the other values have a lower
                // bound as well as being finite.
                TALV_FUZZ_CHECK(Finite(e.m_TravelTime) && e.m_TravelTime >= 0);
                TALV_FUZZ_CHECK(Finite(e.m_PathLength) && e.m_PathLength >= 0);
                TALV_FUZZ_CHECK(Finite(e.m_Amplitude) && e.m_Amplitude >= 0);
                TALV_FUZZ_CHECK(Finite(e.m_Phase));
                TALV_FUZZ_CHECK(Finite(e.m_LaunchAngle) && Finite(e.m_ArrivalAngle));
                TALV_FUZZ_CHECK(Finite(e.m_SoundSpeed) && e.m_SoundSpeed > 0);
                TALV_FUZZ_CHECK(e.m_NumSurfaceBounces >= 0 && e.m_NumBottomBounces >= 0);
            }
        }
    }
}
} // namespace

// The second pass starts from what the first left, so a file accepted with 64-bit ranges and
// refused with 32-bit ones must still leave the first result in place.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::prop::Bellhop& model = Model();
    for (bool single : {false, true})
    {
        // Taken anew in each pass and before the parse, as an accepted first pass replaces what
        // the model holds.
        const SHeld before(model);
        std::string failure;
        if (model.ParseArrivals({data, size}, single, failure))
        {
            CheckAccepted(model);
            talv::Eigenrays table;
            // Conversion must succeed for every accepted file, so a false return here counts as a
            // failure too, not as a refusal.
            TALV_FUZZ_CHECK(
                model.ConvertArrivalsToEigenrays(&table, Eigen::Vector3d(0, 0, 10), kMaxRays, 1000));
            CheckTable(model, table);
        }
        else
        {
            TALV_FUZZ_CHECK(!failure.empty());
            TALV_FUZZ_CHECK(SHeld(model) == before);
        }
    }
    return 0;
}
