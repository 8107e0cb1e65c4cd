#pragma once
// What the sea-floor and sea-surface reverberation share: the patch geometry of the fast mode, the
// reach of the accurate mode, the per-pair constants and the arrivals of one patch, and the per-thread
// buffers the arrivals are summed in.

#include "numerics/FastTrig.h"
#include "numerics/PhysicalTypes.h"
#include "platform/Transducer.h"
#include "propagation/InPingTravel.h"
#include "simulation/ReceivedSignal.h"

#include <Eigen/Core>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace talv
{

class IOcclusion;
class Platform;
class Projector;
class Receiver;
class ReceivedSignal;

namespace reverb
{

/// Patch layout of the fast mode: rows along the projector's look direction, columns across it.
struct SFastGeometry
{
    double m_RMin = 0;
    double m_RMax = 0;
    double m_YMax = 0;
    /// Range spacing of one sample, (c/2) dt, and the range resolution c / (2B).
    double m_Ds = 0;
    double m_DR = 0;
    /// Samples per patch (at least 1) and patch length W ds.
    std::int32_t m_W = 1;
    double m_Dr = 0;
    std::int64_t m_NumRange = 0;
    std::int64_t m_NumCross = 0;
    /// Gain 1 / sqrt(W) and patch area (cross-range resolution times dr): a patch's W samples, each
    /// of its own phase, carry the energy of that area in the accurate mode.
    double m_G = 1;
    double m_Area = 0;
};

/// Mixes 64 bits into 64 evenly spread ones.
inline std::uint64_t MixBits(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/// A phase in [0, 2 pi) from 64 mixed bits.
inline double PhaseOfBits(std::uint64_t h)
{
    constexpr double kTwoPi = 6.28318530717958647692;
    return double(h >> 11) * (1.0 / 9007199254740992.0) * kTwoPi;
}

/// A phase in [0, 2 pi) drawn for the point (x, y) of a patch, the same for the same point in every
/// ping: fast-mode patches that share one height-field cell must not share its phase, or they add
/// coherently.
inline double PatchPhase(double x, double y)
{
    // Millimetre cells: patches are at least 5 cm apart.
    const auto qx = static_cast<std::uint64_t>(std::llround(std::clamp(x, -1e12, 1e12) * 1000.0));
    const auto qy = static_cast<std::uint64_t>(std::llround(std::clamp(y, -1e12, 1e12) * 1000.0));
    return PhaseOfBits(MixBits(qx ^ MixBits(qy)));
}

/// The fast-mode layout for sound speed c, receive window [tmin, tmax] sampled at dt, reference
/// boundary depth d0 and projector depth sz, projector width, horizontal beam width (rad) and
/// bandwidth, and the cross-range resolution.
SFastGeometry FastGeometry(double c, double tmin, double tmax, double dt, double d0, double sz, double width,
                           double horBeamRad, double bandwidth, double crossRes);

/// Horizontal reach sqrt(((c/2) tmax)^2 - (d0 - sz)^2) of the last sample; false when the window
/// ends before sound can reach the boundary at all (nothing to add).
bool AccurateReach(double c, double tmax, double d0, double sz, double& reach);

/// Snaps a box outward to whole cells of size dx, dy; a height field that does not repeat must
/// overlap it (its samples span [x0, x0 + (nx - 1) dx] x [y0, y0 + (ny - 1) dy]) and clips it. False
/// when there is no overlap.
bool SnapBox(double& xmin, double& xmax, double& ymin, double& ymax, unsigned nx, unsigned ny, double dx,
             double dy, double x0, double y0, bool repeats);

/// Calls pair(p, r, signal r) for every receiver element r of this process (in order) and every
/// projector element p, logging "<part> reverberation: projector #p/P, receiver #r/R" when verbose;
/// the first false ends the loop with false.
bool ForEachPair(const char* part, bool verbose, ReceivedSignals& signals, const Platform& platform,
                 const std::function<bool(std::uint64_t, std::uint64_t, ReceivedSignal&)>& pair);

/// The last scattering strength a model gave and the two grazing angles it was asked for: the
/// neighbouring cells of a column and the elements of an array mostly see the same tabulated angles,
/// and a model's strength is costly. The models are pure functions of their arguments, so a repeated
/// question gets the very same number. One per thread and pair.
class StrengthMemo
{
public:
    /// strength() when the angles differ from the last ones, else the last value.
    template <class F> double operator()(const Angle& incident, const Angle& scattered, F&& strength)
    {
        if (!(m_bValid && incident == m_Incident && scattered == m_Scattered))
        {
            m_Value = strength();
            m_Incident = incident;
            m_Scattered = scattered;
            m_bValid = true;
        }
        return m_Value;
    }

private:
    Angle m_Incident;
    Angle m_Scattered;
    double m_Value = 0;
    bool m_bValid = false;
};

/// Which way rays must reach a patch to count, and whether patches are tested for shadowing.
enum class eBoundary
{
    Bottom, ///< rays arrive travelling down; occlusion tested
    Surface ///< rays arrive travelling up; no occlusion test
};

/// Constants of one projector-receiver pair, fixed before the parallel loop.
struct SPairConstants
{
    eBoundary m_Boundary = eBoundary::Bottom;
    const Projector* m_pProjector = nullptr;
    const Receiver* m_pReceiver = nullptr;
    const Eigenrays* m_pProjectorRays = nullptr;
    const Eigenrays* m_pReceiverRays = nullptr;
    const IOcclusion* m_pOcclusion = nullptr;
    double m_OcclusionOffset = 0;
    Eigen::Vector3d m_S = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_Rcv = Eigen::Vector3d::Zero();
    double m_C = 1500;
    double m_D0 = 0;
    double m_F = 0;
    double m_Omega = 0;
    double m_SL = 0;
    double m_B = 0;
    double m_Dt = 0;
    double m_TMin = 0;
    double m_TMax = 0;
    std::uint64_t m_N = 0;
    /// Accurate mode: legs start one path length back along the arrival direction, and the
    /// shadow test follows the projector leg's arrival direction; fast mode: straight lines to
    /// the element positions.
    bool m_bApparentStart = false;
    /// Samples written per arrival (the fast mode's W, else 1).
    std::int32_t m_Samples = 1;
    double m_G = 1;
    double m_Area = 0;
    /// Doppler bin and the doppler inputs (the bin is computed only when the signal uses Doppler).
    const ReceivedSignal* m_pSignal = nullptr;
    Eigen::Vector3d m_Pointing = Eigen::Vector3d::UnitX();
    double m_Speed = 0;
};

/// Whether the projector has a look direction: an omnidirectional one lights every side alike, so
/// no patch is culled by direction.
inline bool IsDirectional(const Projector& projector)
{
    return projector.Type() != eTransOmni;
}

/// Bearing (rad) along which the fast mode lays its rows: the projector's look direction, or the
/// receiver's when the projector has none.
inline double FastLayoutBearing(const SPairConstants& pc)
{
    return IsDirectional(*pc.m_pProjector) ? pc.m_pProjector->BearingWorld().rad()
                                           : pc.m_pReceiver->BearingWorld().rad();
}

/// Fills the constants of projector element `projector` and receiver element `receiver` of the
/// platform: positions, frequency, source level, bandwidth, the received signal's window, the grid's
/// mean sound speed and the boundary depth d0 at range 0. False when an element or table is missing.
bool FillPairConstants(eBoundary boundary, std::uint64_t projector, std::uint64_t receiver,
                       const ReceivedSignal& signal, const Eigenrays* projectorRays,
                       const Eigenrays* receiverRays, const Platform& platform, double soundSpeed, double d0,
                       SPairConstants& pc);

/// Lays out the fast-mode patches of the pair pc with cross-range resolution crossRes and sets the
/// samples per arrival, gain and patch area in pc; false when the layout holds no patch.
bool PrepareFast(SPairConstants& pc, double crossRes, SFastGeometry& geo);

/// Whether the line from pt back toward q is blocked between the patch and q: the test ray starts
/// `offset` from pt, and only a hit short of q (0 < t < |q - pt| - offset) counts.
bool IsPatchShadowed(const IOcclusion& occlusion, double offset, const Eigen::Vector3d& pt,
                     const Eigen::Vector3d& q);

/// What the patch loops of one ping met: patches found on the height field, eigenray pairs reaching
/// them inside the receive window, and arrivals added (those not shadowed nor outside the beams).
struct SPatchTally
{
    std::int64_t m_OnMap = 0;
    std::int64_t m_Reached = 0;
    std::int64_t m_Arrivals = 0;
    SPatchTally& operator+=(const SPatchTally& o)
    {
        m_OnMap += o.m_OnMap;
        m_Reached += o.m_Reached;
        m_Arrivals += o.m_Arrivals;
        return *this;
    }
};

/// Doppler bin of a patch (0 unless the received signal uses Doppler).
std::int32_t PatchDopplerBin(const SPairConstants& p, const Eigen::Vector3d& pt);

/// The legs of one patch, shared by every receiver element tested against it: the projector's
/// eigenray cell with each ray's leg, start point, shadow test and directivity, each evaluated on
/// first use (so the same values whichever element asks first), and room for the receiver legs of the
/// element at hand. One per thread, reused from patch to patch so that nothing is allocated per patch.
class PatchLegs
{
public:
    /// One leg and what follows from it alone.
    struct SLeg
    {
        SInterpVals m_Vals;
        /// The leg's bearing as a unit horizontal vector (cos, sin) from the element toward the patch,
        /// so that its start point and directivity need no sine and cosine of the angle.
        Eigen::Vector2d m_Horizontal = Eigen::Vector2d::UnitX();
        Eigen::Vector3d m_Start = Eigen::Vector3d::Zero();
        double m_Directivity = 0;
        bool m_bStart = false;
        bool m_bDirectivity = false;
        bool m_bShadowTested = false;
        bool m_bShadowed = false;
    };

    /// Starts the patch at pt for the projector side of the pair p: looks up the projector's cell.
    /// False when the cell holds no ray, so that no element receives anything from the patch.
    bool Begin(const SPairConstants& p, const Eigen::Vector3d& pt)
    {
        m_Pt = pt;
        m_Out = p.m_pProjectorRays->FindClosest(p.m_S, pt, 0);
        m_bSourceLegs = false;
        return m_Out.m_Count > 0;
    }
    const Eigen::Vector3d& Point() const { return m_Pt; }
    /// The projector's legs, evaluated on the first call for the patch.
    std::vector<SLeg>& SourceLegs()
    {
        if (!m_bSourceLegs)
        {
            Fill(m_Source, m_Out);
            m_bSourceLegs = true;
        }
        return m_Source;
    }
    /// The legs of the receiver cell `back` of the patch, evaluated now.
    std::vector<SLeg>& ReceiverLegs(const Eigenrays::Iterator& back)
    {
        Fill(m_Receiver, back);
        return m_Receiver;
    }

private:
    static void Fill(std::vector<SLeg>& legs, const Eigenrays::Iterator& it)
    {
        const auto count = static_cast<std::int32_t>(it.m_Count);
        legs.resize(std::size_t(std::max(count, 0)));
        // The bearing of every leg is that of the two points, atan2(d_y, d_x); the same as a vector
        // (1, 0 for points one above the other, as atan2 gives 0 there).
        const Eigen::Vector2d d = (it.m_Receiver - it.m_Source).head<2>();
        for (std::int32_t i = 0; i < count; ++i)
        {
            SLeg& leg = legs[std::size_t(i)];
            leg = SLeg();
            leg.m_Vals = InPingLeg(it, i);
            if (leg.m_Vals.m_Range > 0.0)
                leg.m_Horizontal = d / leg.m_Vals.m_Range;
        }
    }

    Eigen::Vector3d m_Pt = Eigen::Vector3d::Zero();
    Eigenrays::Iterator m_Out;
    bool m_bSourceLegs = false;
    std::vector<SLeg> m_Source;
    std::vector<SLeg> m_Receiver;
};

/// Where a leg starts: with apparent starts (accurate mode) the point one path length back from pt
/// along the leg's arrival direction, else the element position.
inline const Eigen::Vector3d& LegStart(PatchLegs::SLeg& leg, const Eigen::Vector3d& pt,
                                       const Eigen::Vector3d& element, bool apparent)
{
    if (!leg.m_bStart)
    {
        leg.m_Start = element;
        if (apparent)
        {
            const SInterpVals& v = leg.m_Vals;
            double sa, ca;
            SinCos(v.m_ArrivalAngle.rad(), sa, ca);
            const Eigen::Vector2d& h = leg.m_Horizontal;
            leg.m_Start = pt - v.m_PathLength * Eigen::Vector3d(ca * h.x(), ca * h.y(), sa);
        }
        leg.m_bStart = true;
    }
    return leg.m_Start;
}

/// The directivity of a transducer element at frequency f toward a leg.
inline double LegDirectivity(PatchLegs::SLeg& leg, const Transducer& element, double f)
{
    if (!leg.m_bDirectivity)
    {
        const SInterpVals& v = leg.m_Vals;
        leg.m_Directivity =
            element.GetDirectivityToward(f, v.m_PathLength, leg.m_Horizontal, VerAngle(v.m_LaunchAngle));
        leg.m_bDirectivity = true;
    }
    return leg.m_Directivity;
}

/// Every arrival of the patch begun in `legs` at the receiver element of pair p, with roughness
/// magnitude m and phase ph: the eigenray pairs of the projector and receiver cells, filtered,
/// weighted and handed to add(bin, k, value) for each sample k written. scatter(lp, lr, qp, qr) gives
/// the linear scattering strength of the patch for the projector and receiver legs lp and lr, whose
/// start points are qp and qr. Returns the number of arrivals added; `reached` counts the eigenray
/// pairs that reach the patch inside the window.
template <class Scatter, class Add>
std::int64_t ReceiverArrivals(const SPairConstants& p, PatchLegs& legs, double m, double ph,
                              Scatter&& scatter, Add&& add, std::int64_t& reached)
{
    const Eigen::Vector3d& pt = legs.Point();
    const Eigenrays::Iterator back = p.m_pReceiverRays->FindClosest(p.m_Rcv, pt, 0);
    if (static_cast<std::int32_t>(back.m_Count) <= 0)
        return 0;
    std::vector<PatchLegs::SLeg>& source = legs.SourceLegs();
    std::vector<PatchLegs::SLeg>& receiver = legs.ReceiverLegs(back);
    std::int64_t added = 0;
    for (PatchLegs::SLeg& sp : source)
    {
        const SInterpVals& lp = sp.m_Vals;
        for (PatchLegs::SLeg& sr : receiver)
        {
            const SInterpVals& lr = sr.m_Vals;
            const double t = lp.m_TravelTime + lr.m_TravelTime;
            if (t < p.m_TMin || t > p.m_TMax || !(lp.m_Amplitude * lr.m_Amplitude > 0.0))
                continue;
            // Bottom patches are reached by rays travelling down, surface patches by rays going up.
            if (p.m_Boundary == eBoundary::Bottom
                    ? (lp.m_ArrivalAngle.deg() < 0.0 || lr.m_ArrivalAngle.deg() < 0.0)
                    : (lp.m_ArrivalAngle.deg() > 0.0 || lr.m_ArrivalAngle.deg() > 0.0))
                continue;
            const std::int32_t k0 = TimeToSampleIndex(t, p.m_TMin, p.m_Dt, p.m_N);
            if (k0 < 0)
                continue;
            ++reached;

            const Eigen::Vector3d& qp = LegStart(sp, pt, p.m_S, p.m_bApparentStart);
            const Eigen::Vector3d& qr = LegStart(sr, pt, p.m_Rcv, p.m_bApparentStart);
            if (p.m_pOcclusion)
            {
                if (!sp.m_bShadowTested)
                {
                    sp.m_bShadowed = IsPatchShadowed(*p.m_pOcclusion, p.m_OcclusionOffset, pt, qp);
                    sp.m_bShadowTested = true;
                }
                if (sp.m_bShadowed)
                    continue;
            }

            const double dp = LegDirectivity(sp, *p.m_pProjector, p.m_F);
            const double dr = LegDirectivity(sr, *p.m_pReceiver, p.m_F);
            if (dp * dr == 0.0)
                continue;
            const double strength = scatter(lp, lr, qp, qr);
            const double a0 = p.m_SL * lp.m_Amplitude * lr.m_Amplitude * dp * dr * m * p.m_G *
                              std::sqrt(strength * p.m_Area);
            if (a0 == 0.0 || !std::isfinite(a0))
                continue;
            const std::int32_t bin = PatchDopplerBin(p, pt);
            const double phase0 = lp.m_Phase + lr.m_Phase + ph;
            const std::uint64_t kEnd = std::min<std::uint64_t>(p.m_N, std::uint64_t(k0) + p.m_Samples);
            // A patch spread over several samples stands for as many range cells: each sample after
            // the first takes a phase of its own, drawn from the patch's phase.
            const std::uint64_t seed = MixBits(std::bit_cast<std::uint64_t>(ph));
            for (std::uint64_t k = std::uint64_t(k0); k < kEnd; ++k)
            {
                const std::uint64_t j = k - std::uint64_t(k0);
                const double own = j == 0 ? 0.0 : PhaseOfBits(MixBits(seed + j));
                const double phase = ((t - double(k) * p.m_Dt) - p.m_TMin) * p.m_Omega + phase0 + own;
                double s, c;
                SinCos(phase, s, c);
                add(bin, k, std::complex<double>(a0 * c, a0 * s));
            }
            ++added;
        }
    }
    return added;
}

/// Every arrival of one patch at pt for the pair p alone (see ReceiverArrivals); `legs` is the
/// caller's scratch.
template <class Scatter, class Add>
std::int64_t PatchArrivals(const SPairConstants& p, PatchLegs& legs, const Eigen::Vector3d& pt, double m,
                           double ph, Scatter&& scatter, Add&& add, std::int64_t& reached)
{
    if (!legs.Begin(p, pt))
        return 0;
    return ReceiverArrivals(p, legs, m, ph, std::forward<Scatter>(scatter), std::forward<Add>(add), reached);
}

/// One buffer per possible thread, kept between calls so that a ping allocates nothing once the sizes
/// are known.
class ThreadBuffers
{
public:
    /// Zeroed buffers of n samples for every possible thread.
    void Prepare(std::uint64_t n);
    /// Buffers of n samples for every possible thread, their contents left to the caller.
    void Resize(std::uint64_t n);
    std::complex<double>* Buffer(int thread) { return m_Buffers[std::size_t(thread)].data(); }
    /// Adds every buffer, thread 0 first, into row `bin` of the Doppler matrix.
    void AddInto(Eigen::MatrixXcd& doppler, std::int32_t bin) const;

private:
    std::vector<std::vector<std::complex<double>>> m_Buffers;
};

/// The fast-mode patch loop (rows dealt to the threads in turn, a static schedule of chunk 1, so that
/// the near rows, which most often lie on the height field, are shared out; one buffer per thread,
/// no atomics): patch centres at
/// S + rr (cos b, sin b) + yy (-sin b, cos b); lookup(x, y, z, m, ph) gives a patch's depth and
/// roughness (false skips it), to whose phase the patch's own PatchPhase is added; each thread calls
/// its own copy of scatter; the buffers are then added into bin 0 of the Doppler matrix.
template <class Lookup, class Scatter>
SPatchTally RunFast(const SPairConstants& p, const SFastGeometry& geo, double bearingRad, double crossRes,
                    ThreadBuffers& buffers, Eigen::MatrixXcd& doppler, Lookup&& lookup, Scatter&& scatter)
{
    const double cb = std::cos(bearingRad), sb = std::sin(bearingRad);
    buffers.Prepare(p.m_N);
    std::int64_t onMap = 0, reached = 0, arrivals = 0;
#pragma omp parallel reduction(+ : onMap, reached, arrivals)
    {
        std::complex<double>* buffer = buffers.Buffer(omp_get_thread_num());
        PatchLegs legs;
        // Each thread its own copy: a scattering function may remember its last value.
        std::decay_t<Scatter> threadScatter = scatter;
#pragma omp for schedule(static, 1)
        for (std::int64_t i = 0; i < geo.m_NumRange; ++i)
        {
            const double rr = geo.m_RMin + double(i) * geo.m_Dr;
            // A row near the nadir spans less slant range than its W samples: it takes only the
            // samples its slant extent covers, with the gain that keeps its energy.
            SPairConstants row = p;
            const double dz = p.m_D0 - p.m_S.z();
            const double extent = std::hypot(rr + geo.m_Dr, dz) - std::hypot(rr, dz);
            row.m_Samples = std::clamp(static_cast<std::int32_t>(std::lround(extent / geo.m_Ds)),
                                       std::int32_t(1), std::max(geo.m_W, std::int32_t(1)));
            row.m_G = 1.0 / std::sqrt(double(row.m_Samples));
            for (std::int64_t j = 0; j < geo.m_NumCross; ++j)
            {
                const double yy = -geo.m_YMax + double(j) * crossRes;
                const double x = p.m_S.x() + rr * cb - yy * sb;
                const double y = p.m_S.y() + rr * sb + yy * cb;
                double z = 0, m = 0, ph = 0;
                if (!lookup(x, y, z, m, ph))
                    continue;
                ++onMap;
                const Eigen::Vector2d q(x, y);
                arrivals += PatchArrivals(
                    row, legs, Eigen::Vector3d(x, y, z), m, ph + PatchPhase(x, y),
                    [&](const SInterpVals& lp, const SInterpVals& lr, const Eigen::Vector3d& qp,
                        const Eigen::Vector3d& qr) { return threadScatter(lp, lr, qp, qr, q); },
                    [buffer](std::int32_t, std::uint64_t k, const std::complex<double>& v)
                    { buffer[k] += v; },
                    reached);
            }
        }
    }
    buffers.AddInto(doppler, 0);
    return SPatchTally{onMap, reached, arrivals};
}

/// The height-field cells of the accurate mode for one pair: cell (ix, iy) of the box lies at
/// (m_Xs[ix - m_Ix0], m_Ys[iy - m_Iy0]).
struct SCells
{
    std::vector<double> m_Xs;
    std::vector<double> m_Ys;
    int m_Ix0 = 0;
    int m_Ix1 = -1;
    int m_Iy0 = 0;
    int m_Iy1 = -1;
    bool Empty() const { return m_Ix1 < m_Ix0 || m_Iy1 < m_Iy0; }
};

/// One projector-receiver pair's accurate-mode work: its constants, its cells and the Doppler matrix
/// of the receiver element it adds into.
struct SCellJob
{
    SPairConstants m_Pc;
    SCells m_Cells;
    Eigen::MatrixXcd* m_pDoppler = nullptr;
};

/// The jobs that share a projector element (its position, eigenray table, frequency, shadow test
/// and start points) and the same cells, each list in job order, the lists in the order of their
/// first job: their projector side of a cell is evaluated once for all of them.
std::vector<std::vector<std::size_t>> GroupCellJobs(const std::vector<SCellJob>& jobs);

/// Where each job adds during RunAccurate: the distinct Doppler matrices of the jobs (one slot each),
/// the slot of every job and each slot's offset in a thread's buffer of `m_Total` values.
struct SSlots
{
    std::vector<Eigen::MatrixXcd*> m_Matrices;
    std::vector<std::size_t> m_SlotOfJob;
    std::vector<std::size_t> m_Offsets;
    std::size_t m_Total = 0;
};
SSlots CellJobSlots(const std::vector<SCellJob>& jobs);

/// Adds the buffers of threads 1 onward, in thread order, into the slots' matrices.
void AddThreadBuffers(const SSlots& slots, ThreadBuffers& buffers, int threads);

/// A run of cells of one column of a group of jobs: cells (m_Ix, m_Iy0 ... m_Iy1).
struct SCellBlock
{
    std::size_t m_Group = 0;
    int m_Ix = 0;
    int m_Iy0 = 0;
    int m_Iy1 = -1;
};

/// The cells of each group (GroupCellJobs), group by group, column by column, cut into runs of at
/// most 256 cells: small enough that the threads finish together whichever cells cost the most, large
/// enough that a thread mostly asks its scattering memo about neighbouring cells.
std::vector<SCellBlock> CellBlocks(const std::vector<SCellJob>& jobs,
                                   const std::vector<std::vector<std::size_t>>& groups);

/// The accurate-mode cell loop over every pair of a ping at once: one parallel loop (dynamic
/// schedule, chunk 1) over runs of cells (CellBlocks) of the groups of pairs that share a projector
/// element (GroupCellJobs), so that a ping waits at one barrier and the projector side of a cell (its height,
/// its eigenray legs, their shadow test and directivity) is evaluated once for every receiver element.
/// Thread 0 adds into the Doppler matrices, the others into their own buffers (each thread zeroes its
/// own), added in thread order after the loop: no atomics, no cache lines shared between threads, and with
/// one thread the sums of the pairs one by one. lookup(ix, iy, x, y, z, m, ph) gives a cell's depth and
/// roughness (false skips it); scatterFor(pc) gives a pair's scattering function (each thread makes its own).
/// With the dot check, cells behind a directional projector's face are skipped.
template <class Lookup, class ScatterFor>
SPatchTally RunAccurate(const std::vector<SCellJob>& jobs, bool dotCheck, ThreadBuffers& buffers,
                        Lookup&& lookup, ScatterFor&& scatterFor)
{
    const std::vector<std::vector<std::size_t>> groups = GroupCellJobs(jobs);
    const std::vector<SCellBlock> blocks = CellBlocks(jobs, groups);
    const SSlots slots = CellJobSlots(jobs);
    const int threads = std::max(1, omp_get_max_threads());
    if (threads > 1)
        buffers.Resize(slots.m_Total);
    using ScatterType = std::decay_t<decltype(scatterFor(jobs.front().m_Pc))>;
    std::int64_t onMap = 0, reached = 0, arrivals = 0;
#pragma omp parallel num_threads(threads) reduction(+ : onMap, reached, arrivals)
    {
        const int thread = omp_get_thread_num();
        std::complex<double>* own = thread == 0 ? nullptr : buffers.Buffer(thread);
        if (own)
            std::fill(own, own + slots.m_Total, std::complex<double>());
        std::vector<ScatterType> scatters;
        scatters.reserve(jobs.size());
        for (const SCellJob& job : jobs)
            scatters.push_back(scatterFor(job.m_Pc));
        PatchLegs legs;
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t n = 0; n < static_cast<std::int64_t>(blocks.size()); ++n)
        {
            const SCellBlock& block = blocks[std::size_t(n)];
            const std::vector<std::size_t>& group = groups[block.m_Group];
            const int ix = block.m_Ix;
            const SPairConstants& p0 = jobs[group.front()].m_Pc;
            const SCells& c = jobs[group.front()].m_Cells;
            const auto members = static_cast<std::int64_t>(group.size());
            const bool cull = dotCheck && IsDirectional(*p0.m_pProjector);
            const Eigen::Vector3d normal = p0.m_pProjector->NormalWorld();
            const double x = c.m_Xs[std::size_t(ix - c.m_Ix0)];
            for (int iy = block.m_Iy0; iy <= block.m_Iy1; ++iy)
            {
                const double y = c.m_Ys[std::size_t(iy - c.m_Iy0)];
                double z = 0, m = 0, ph = 0;
                if (!lookup(ix, iy, x, y, z, m, ph))
                    continue;
                onMap += members;
                const Eigen::Vector3d pt(x, y, z);
                if (cull && (pt - p0.m_S).dot(normal) < 0.0)
                {
                    // Behind the projector's face: outside its beam, whatever rays reach it.
                    reached += members;
                    continue;
                }
                if (!legs.Begin(p0, pt))
                    continue;
                const Eigen::Vector2d q(x, y);
                for (const std::size_t j : group)
                {
                    const std::size_t slot = slots.m_SlotOfJob[j];
                    Eigen::MatrixXcd& doppler = *slots.m_Matrices[slot];
                    std::complex<double>* buffer = own ? own + slots.m_Offsets[slot] : nullptr;
                    const Eigen::Index rows = doppler.rows();
                    ScatterType& scatter = scatters[j];
                    arrivals += ReceiverArrivals(
                        jobs[j].m_Pc, legs, m, ph,
                        [&](const SInterpVals& lp, const SInterpVals& lr, const Eigen::Vector3d& qp,
                            const Eigen::Vector3d& qr) { return scatter(lp, lr, qp, qr, q); },
                        [&doppler, buffer, rows](std::int32_t bin, std::uint64_t k,
                                                 const std::complex<double>& v)
                        {
                            if (buffer)
                                buffer[Eigen::Index(k) * rows + bin] += v;
                            else
                                doppler(bin, Eigen::Index(k)) += v;
                        },
                        reached);
                }
            }
        }
    }
    if (threads > 1)
        AddThreadBuffers(slots, buffers, threads);
    return SPatchTally{onMap, reached, arrivals};
}

/// The accurate-mode box: the square of half side `reach` around the projector, or with the main
/// lobe the box around the projector and the three points at `reach` along bearings b and b +- h.
void AccurateBox(const Eigen::Vector3d& s, double reach, bool mainlobe, double b, double h, double& xmin,
                 double& xmax, double& ymin, double& ymax);

} // namespace reverb
} // namespace talv
