#pragma once
// What the sea-floor and sea-surface reverberation share: the patch geometry of the fast mode, the
// reach of the accurate mode, the per-pair constants and the arrivals of one patch, and the two ways
// arrivals are summed (atomic additions into the shared series, or one buffer per thread).

#include "numerics/PhysicalTypes.h"
#include "platform/Transducer.h"
#include "propagation/InPingTravel.h"
#include "simulation/ReceivedSignal.h"

#include <Eigen/Core>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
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

/// Adds v to *target with one compare-and-swap loop per part, so that threads may add into the
/// same sample.
inline void AtomicAdd(std::complex<double>& target, const std::complex<double>& v)
{
    auto* parts = reinterpret_cast<double*>(&target);
    std::atomic_ref<double> re(parts[0]);
    std::atomic_ref<double> im(parts[1]);
    double old = re.load(std::memory_order_relaxed);
    while (!re.compare_exchange_weak(old, old + v.real(), std::memory_order_relaxed))
    {
    }
    old = im.load(std::memory_order_relaxed);
    while (!im.compare_exchange_weak(old, old + v.imag(), std::memory_order_relaxed))
    {
    }
}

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

/// Every arrival of one patch at pt with roughness magnitude m and phase ph: the eigenray pairs of
/// the projector and receiver cells, filtered, weighted and handed to add(bin, k, value) for each
/// sample k written. scatter(lp, lr, qp, qr) gives the linear scattering strength of the patch for
/// the projector and receiver legs lp and lr, whose start points are qp and qr. Returns the number of
/// arrivals added; `reached` counts the eigenray pairs that reach the patch inside the window.
template <class Scatter, class Add>
std::int64_t PatchArrivals(const SPairConstants& p, const Eigen::Vector3d& pt, double m, double ph,
                           Scatter&& scatter, Add&& add, std::int64_t& reached)
{
    std::int64_t added = 0;
    Eigenrays::Iterator out = p.m_pProjectorRays->FindClosest(p.m_S, pt, 0);
    Eigenrays::Iterator back = p.m_pReceiverRays->FindClosest(p.m_Rcv, pt, 0);
    for (out.m_Current = 0; out.m_Current < static_cast<std::int32_t>(out.m_Count); ++out.m_Current)
    {
        for (back.m_Current = 0; back.m_Current < static_cast<std::int32_t>(back.m_Count); ++back.m_Current)
        {
            const SInPingTravel travel = InPingTravel(nullptr, out, back, pt, 0);
            const SInterpVals& lp = travel.m_Source;
            const SInterpVals& lr = travel.m_Receiver;
            const double t = travel.m_TravelTime;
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

            Eigen::Vector3d qp = p.m_S;
            Eigen::Vector3d qr = p.m_Rcv;
            if (p.m_bApparentStart)
            {
                const double ap = lp.m_ArrivalAngle.rad(), hp = lp.m_Bearing.rad();
                const double ar = lr.m_ArrivalAngle.rad(), hr = lr.m_Bearing.rad();
                qp = pt - lp.m_PathLength * Eigen::Vector3d(std::cos(ap) * std::cos(hp),
                                                            std::cos(ap) * std::sin(hp), std::sin(ap));
                qr = pt - lr.m_PathLength * Eigen::Vector3d(std::cos(ar) * std::cos(hr),
                                                            std::cos(ar) * std::sin(hr), std::sin(ar));
            }
            if (p.m_pOcclusion && IsPatchShadowed(*p.m_pOcclusion, p.m_OcclusionOffset, pt, qp))
                continue;

            const double dp = p.m_pProjector->GetDirectivity(p.m_F, lp.m_PathLength, HorAngle(lp.m_Bearing),
                                                             VerAngle(lp.m_LaunchAngle));
            const double dr = p.m_pReceiver->GetDirectivity(p.m_F, lr.m_PathLength, HorAngle(lr.m_Bearing),
                                                            VerAngle(lr.m_LaunchAngle));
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
                add(bin, k, std::polar(a0, phase));
            }
            ++added;
        }
    }
    return added;
}

/// One buffer per possible thread, each as long as a time series, kept between calls so that a
/// ping allocates nothing once the sizes are known.
class ThreadBuffers
{
public:
    /// Zeroed buffers of n samples for every possible thread.
    void Prepare(std::uint64_t n);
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
/// roughness (false skips it), to whose phase the patch's own PatchPhase is added; the buffers are
/// then added into bin 0 of the Doppler matrix.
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
                    row, Eigen::Vector3d(x, y, z), m, ph + PatchPhase(x, y),
                    [&](const SInterpVals& lp, const SInterpVals& lr, const Eigen::Vector3d& qp,
                        const Eigen::Vector3d& qr) { return scatter(lp, lr, qp, qr, q); },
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

/// The accurate-mode cell loop over every pair of a ping at once: one parallel loop (dynamic
/// schedule, chunk 1) over the cell columns (pair, x) of all pairs, so that a ping waits at one
/// barrier rather than one per pair; additions are atomic. lookup(ix, iy, x, y, z, m, ph) gives a
/// cell's depth and roughness (false skips it); scatterFor(pc) gives the pair's scattering function.
/// With the dot check, cells behind a directional projector's face are skipped.
template <class Lookup, class ScatterFor>
SPatchTally RunAccurate(const std::vector<SCellJob>& jobs, bool dotCheck, Lookup&& lookup,
                        ScatterFor&& scatterFor)
{
    std::vector<std::pair<std::size_t, int>> columns;
    for (std::size_t j = 0; j < jobs.size(); ++j)
        for (int ix = jobs[j].m_Cells.m_Ix0; ix <= jobs[j].m_Cells.m_Ix1; ++ix)
            columns.emplace_back(j, ix);
    std::int64_t onMap = 0, reached = 0, arrivals = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : onMap, reached, arrivals)
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(columns.size()); ++n)
    {
        const SCellJob& job = jobs[columns[std::size_t(n)].first];
        const int ix = columns[std::size_t(n)].second;
        const SPairConstants& p = job.m_Pc;
        const SCells& c = job.m_Cells;
        const bool cull = dotCheck && IsDirectional(*p.m_pProjector);
        const Eigen::Vector3d normal = p.m_pProjector->NormalWorld();
        Eigen::MatrixXcd& doppler = *job.m_pDoppler;
        auto scatter = scatterFor(p);
        const double x = c.m_Xs[std::size_t(ix - c.m_Ix0)];
        for (int iy = c.m_Iy0; iy <= c.m_Iy1; ++iy)
        {
            const double y = c.m_Ys[std::size_t(iy - c.m_Iy0)];
            double z = 0, m = 0, ph = 0;
            if (!lookup(ix, iy, x, y, z, m, ph))
                continue;
            ++onMap;
            const Eigen::Vector3d pt(x, y, z);
            if (cull && (pt - p.m_S).dot(normal) < 0.0)
            {
                // Behind the projector's face: outside its beam, whatever rays reach it.
                ++reached;
                continue;
            }
            const Eigen::Vector2d q(x, y);
            arrivals += PatchArrivals(
                p, pt, m, ph,
                [&](const SInterpVals& lp, const SInterpVals& lr, const Eigen::Vector3d& qp,
                    const Eigen::Vector3d& qr) { return scatter(lp, lr, qp, qr, q); },
                [&doppler](std::int32_t bin, std::uint64_t k, const std::complex<double>& v)
                { AtomicAdd(doppler(bin, Eigen::Index(k)), v); },
                reached);
        }
    }
    return SPatchTally{onMap, reached, arrivals};
}

/// The accurate-mode box: the square of half side `reach` around the projector, or with the main
/// lobe the box around the projector and the three points at `reach` along bearings b and b +- h.
void AccurateBox(const Eigen::Vector3d& s, double reach, bool mainlobe, double b, double h, double& xmin,
                 double& xmax, double& ymin, double& ymax);

} // namespace reverb
} // namespace talv
