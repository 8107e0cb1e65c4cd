// The echo of a target, facet by facet over eigenrays, into the receivers'
// traces of a ping.

#include "core/Logger.h"
#include "environment/Environment.h"
#include "platform/Platform.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "propagation/Occlusion.h"
#include "targets/Target.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv::targets
{

namespace
{

// Sums a target's echo over pairs of a source ray and a receiver ray, one scatterer at a time.
// ComputeMonostatic loops over receivers, projectors and the enabled scatterer lists;
// ComputeScatterers refreshes the target's depth and orientation, then visits the facets, builds
// ray legs with MakeLeg and adds complex samples to the receiver's trace. ComputeTS is a separate
// path without eigenrays or traces: it sums the scatterers' responses for two given points. Both
// paths need m_Environment for the sound speed and share IsOccluded. ComputeScatterers writes
// members of the target before its parallel loop, so calls on one target must not overlap.
constexpr double kTwoPi = 6.283185307179586;

// Apparent source of a ray's last segment: the ray's full path length back from
// the point, along the direction it arrives from.
Eigen::Vector3d ImagePoint(const Eigen::Vector3d& point, const SInterpVals& leg)
{
    const double ca = std::cos(leg.m_ArrivalAngle.rad());
    const Eigen::Vector3d u(ca * std::cos(leg.m_Bearing.rad()), ca * std::sin(leg.m_Bearing.rad()),
                            std::sin(leg.m_ArrivalAngle.rad()));
    // The bent path is replaced by a straight one of equal length. With the point at (0, 0, 10), a
    // path of 100 m and both angles zero, the image lies at (-100, 0, 10), wherever the element
    // really is.
    return point - leg.m_PathLength * u;
}

// Receiver legs kept per facet (per thread, on the stack).
constexpr std::uint64_t kCachedLegs = 16;

// One leg of a ray pair: the ray evaluated between its element and the facet, the element's directivity
// along it, and the leg's apparent end point in the world and in the target frame.
struct SLeg
{
    SInterpVals m_Values;
    double m_Directivity{0.0};
    Eigen::Vector3d m_Image{Eigen::Vector3d::Zero()};
    // Scatterers take their end points in the target frame, while the occlusion test uses the
    // world image, so both are kept.
    Eigen::Vector3d m_ImageTarget{Eigen::Vector3d::Zero()};
};

// The iterator's m_Current must already select the ray. W and Mt must be the same ones that placed
// the facet point, or the image and the facet centre end up in different frames.
SLeg MakeLeg(const Eigenrays& table, const Eigenrays::Iterator& it, const Transducer& element, double f,
             const Eigen::Vector3d& point, const Eigen::Vector3d& W, const Eigen::Matrix3d& Mt)
{
    SLeg leg;
    leg.m_Values = table.InterpValues(it.m_Source, it.m_Receiver, it.m_RangeIdx, it.m_DepthIdx, it.m_Index,
                                      std::uint64_t(it.m_Current));
    const SInterpVals& v = leg.m_Values;
    // Directivity belongs to the element's end of the ray, hence the launch angle here; the
    // arrival angle at the facet is used only for the image point.
    leg.m_Directivity =
        element.GetDirectivity(f, v.m_PathLength, HorAngle(v.m_Bearing), VerAngle(v.m_LaunchAngle));
    leg.m_Image = ImagePoint(point, v);
    // Inverse of the step that places a facet, W + M * centre: the target's position is taken off
    // first, then the rotation is undone.
    leg.m_ImageTarget = Mt * (leg.m_Image - W);
    return leg;
}

// Counts bounces only when the iterator refers to a table cell and m_Current is a valid index in
// its list; otherwise the ray counts as having none.
std::int32_t BottomBounces(const Eigenrays::Iterator& it)
{
    if (!it.m_bTableCell || it.m_pList == nullptr || it.m_Current < 0 ||
        std::size_t(it.m_Current) >= it.m_pList->size())
        return 0;
    return (*it.m_pList)[std::size_t(it.m_Current)].m_NumBottomBounces;
}

} // namespace

// The same table serves the way out and the way back. The first failure stops the loops, and
// echoes already added to the traces stay there.
bool Target::ComputeMonostatic(bool verbose, std::span<const SEchoTrace> traces,
                               const std::shared_ptr<Eigenrays>& table,
                               const std::shared_ptr<Eigenrays>& buried, const Platform* platform,
                               double rangeLimit)
{
    if (platform == nullptr || !table)
    {
        LogErrorFmt("Target - Echo asked without a platform or an eigenray table");
        return false;
    }
    if (!m_Environment)
    {
        LogErrorFmt("Target - Environment is not set; no echo computed for {}", m_Name);
        return false;
    }
    const std::uint64_t nP = platform->NumProjectors();
    const std::uint64_t nR = platform->NumReceivers();
    // Traces are matched to receivers by index, so there must be at least one per receiver; extra
    // ones are ignored.
    if (traces.size() < nR)
    {
        LogErrorFmt("Target - {} received signals for {} receivers", traces.size(), nR);
        return false;
    }
    struct SKind
    {
        bool m_bUse;
        const std::vector<Scatterer*>* m_List;
        bool m_bDiffuse;
    };
    // Only triangles and rectangles can scatter diffusely; points and edges are passed false
    // whatever m_bUseDiffuse says.
    const SKind kinds[] = {{m_bUseTris, &m_TriScatterers, m_bUseDiffuse},
                           {m_bUseRects, &m_RectScatterers, m_bUseDiffuse},
                           {m_bUsePoints, &m_PointScatterers, false},
                           {m_bUseEdges, &m_EdgeScatterers, false}};
    for (std::uint64_t r = 0; r < nR; ++r)
    {
        const SEchoTrace& trace = traces[r];
        for (std::uint64_t p = 0; p < nP; ++p)
        {
            if (verbose)
                LogEntryFmt("Target scattering: projector #{}/{}, receiver #{}/{}", p + 1, nP, r + 1, nR);
            for (const SKind& kind : kinds)
            {
                if (!kind.m_bUse)
                    continue;
                if (!ComputeScatterers(*kind.m_List, p, r, trace, table, table, platform, kind.m_bDiffuse,
                                       rangeLimit))
                    return false;
                if (!ComputeScatterersBuried(*kind.m_List, p, r, trace, table, table, buried, buried,
                                             platform, kind.m_bDiffuse))
                    return false;
            }
        }
    }
    return true;
}

bool Target::ComputeScatterers(const std::vector<Scatterer*>& list, std::uint64_t p, std::uint64_t r,
                               const SEchoTrace& trace, const std::shared_ptr<Eigenrays>& sourceTable,
                               const std::shared_ptr<Eigenrays>& receiverTable, const Platform* platform,
                               bool diffuse, double rangeLimit)
{
    if (platform == nullptr || !sourceTable || !receiverTable || !m_Environment)
    {
        LogErrorFmt("Target - Echo asked without a platform, an eigenray table or "
                    "an environment");
        return false;
    }
    const std::shared_ptr<Projector> projectorPtr = platform->GetProjector(p);
    const std::shared_ptr<Receiver> receiverPtr = platform->GetReceiver(r);
    if (!projectorPtr || !receiverPtr)
        return false;
    const Projector& projector = *projectorPtr;
    const Receiver& receiver = *receiverPtr;
    const Eigen::Vector3d P = projector.Position();
    // Out of range is a success with nothing added, not an error, so the caller goes on to the
    // next pair. The same holds for a trace without data and for an empty list.
    if (FarAway(P, rangeLimit))
        return true;
    if (trace.m_pData == nullptr || list.empty())
        return true;

    // Per-call constants: nothing below changes while the facets are visited.
    m_WaterDepth = WaterDepthAt(m_WorldPosition.x(), m_WorldPosition.y());
    UpdateDepth();
    InitOrientation();
    const Eigen::Vector3d W = m_WorldPosition;
    const Eigen::Matrix3d M = m_TargetToWorld;
    const Eigen::Matrix3d Mt = m_WorldToTarget;
    const double waterDepth = m_WaterDepth;
    // The echo scale is in dB of amplitude, hence the division by 20: a scale of -20 dB multiplies
    // the amplitude by 0.1.
    const double amp = projector.GetSL() * std::pow(10.0, m_ScaleEcho / 20.0);
    const double c = m_Environment->SoundSpeed(W);
    const double f = projector.Frequency();
    const double omega = kTwoPi * f;
    // One wavenumber, from the sound speed at the target's position, serves all facets.
    const double k = omega / c;
    const double dt = trace.m_Dt;
    const double tmin = trace.m_TMin;
    const bool specular = m_bUseSpecular;
    const bool occlusion = m_bUseOcclusion;
    const double diffuseRadius = m_DiffuseRadius;
    const eDiffuseType diffuseType = m_DiffuseType;
    const double* const phases = m_DiffusePhase.data();
    const std::size_t numPhases = m_DiffusePhase.size();
    const Eigenrays& sources = *sourceTable;
    const Eigenrays& receivers = *receiverTable;
    const Eigen::Vector3d R = receiver.Position();
    const std::int64_t n = std::int64_t(list.size());

    // One region per element pair and target: a target of few facets (a box has 12) is not worth a
    // fork and a barrier, and chunks of 16 facets keep the threads evenly busy on a large one.
#pragma omp parallel for schedule(dynamic, 16) if (n >= 64)
    for (std::int64_t i = 0; i < n; ++i)
    {
        const Scatterer& facet = *list[std::size_t(i)];
        const Eigen::Vector3d F = W + M * facet.Center();
        // z grows downwards, so a facet centre deeper than the water depth lies below the sea
        // floor and adds nothing here. A target partly below it still echoes with its other
        // facets.
        if (F.z() > waterDepth)
            continue;
        Eigenrays::Iterator sIt = sources.FindClosest(P, F, 0);
        if (sIt.m_Count == 0)
            continue;
        Eigenrays::Iterator rIt = receivers.FindClosest(R, F, 0);
        // The phase is tied to the facet's index in its list, so it is the same for every ray
        // pair; a facet beyond the end of the table gets 0.
        const double diffusePhase = std::size_t(i) < numPhases ? phases[i] : 0.0;
        // Each leg is evaluated once per facet, not once per ray pair: a pair's travel time is the sum
        // of its two legs' times, as the in-ping travel record gives it (the platform does not move
        // within a ping). Up to kCachedLegs receiver legs are kept; beyond that they are evaluated per
        // pair.
        SLeg receiverLegs[kCachedLegs];
        // With 20 receiver rays, 16 legs are kept and the last 4 are evaluated again for each
        // source ray that reaches them.
        const std::uint64_t cached = std::min<std::uint64_t>(rIt.m_Count, kCachedLegs);
        for (std::uint64_t m = 0; m < cached; ++m)
        {
            rIt.m_Current = std::int32_t(m);
            receiverLegs[m] = MakeLeg(receivers, rIt, receiver, f, F, W, Mt);
        }
        for (std::uint64_t j = 0; j < sIt.m_Count; ++j)
        {
            sIt.m_Current = std::int32_t(j);
            const SLeg source = MakeLeg(sources, sIt, projector, f, F, W, Mt);
            if (source.m_Directivity == 0.0)
                continue;
            // Only the source leg is tested for occlusion: once per source ray, when first needed.
            int occluded = -1;
            for (std::uint64_t m = 0; m < rIt.m_Count; ++m)
            {
                rIt.m_Current = std::int32_t(m);
                SLeg uncached;
                if (m >= cached)
                    uncached = MakeLeg(receivers, rIt, receiver, f, F, W, Mt);
                const SLeg& back = m < cached ? receiverLegs[m] : uncached;
                const SInterpVals& sv = source.m_Values;
                const SInterpVals& rv = back.m_Values;
                if (back.m_Directivity == 0.0)
                    continue;
                const double t = sv.m_TravelTime + rv.m_TravelTime;
                const std::int32_t idx = trace.TimePos(t);
                if (idx < 0)
                    continue;
                // occluded is -1 until tested, then 0 or 1. Testing after the directivity and time
                // checks spares the ray cast for source rays whose pairs all fall outside the
                // trace.
                if (occlusion && occluded < 0)
                    occluded = IsOccluded(source.m_Image, F, list, std::uint32_t(i)) ? 1 : 0;
                // The source leg is common to all remaining receiver rays, so a blocked one ends
                // the inner loop rather than skipping one pair.
                if (occluded == 1)
                    break;
                const auto bounce = GetRandBtmBounce(std::uint32_t(BottomBounces(sIt) + BottomBounces(rIt)),
                                                     std::uint32_t(j), std::uint32_t(m));
                // Sample idx stands at tmin + idx * dt, and the phase carries the remainder. With
                // tmin 0.1 s, dt 0.001 s and t 0.1234 s, index 23 leaves 0.0004 s, which at 1000
                // Hz is about 2.51 rad. Dropping it would spoil the interference between facets.
                const double phase = omega * (t - idx * dt - tmin) + sv.m_Phase + rv.m_Phase + bounce.first;
                const double a = amp * sv.m_Amplitude * rv.m_Amplitude * source.m_Directivity *
                                 back.m_Directivity * bounce.second;
                std::complex<double> g = 0.0;
                if (specular)
                {
                    if (!facet.Scatter(source.m_ImageTarget, back.m_ImageTarget, k, g))
                        continue;
                    // Different facets can land on the same sample from different threads, so Add
                    // has to tolerate concurrent calls.
                    trace.Add(std::uint64_t(idx), std::polar(a, phase) * g);
                }
                if (diffuse)
                {
                    // g may still hold the specular response, which must not leak into the diffuse
                    // one.
                    g = 0.0;
                    if (!facet.DiffuseScatter(source.m_ImageTarget, back.m_ImageTarget, k, diffuseRadius,
                                              diffuseType, g))
                        continue;
                    trace.Add(std::uint64_t(idx), std::polar(a, phase + diffusePhase) * g);
                }
            }
        }
    }
    return true;
}

bool Target::ComputeScatterersBuried(const std::vector<Scatterer*>&, std::uint64_t, std::uint64_t,
                                     const SEchoTrace&, const std::shared_ptr<Eigenrays>&,
                                     const std::shared_ptr<Eigenrays>&, const std::shared_ptr<Eigenrays>&,
                                     const std::shared_ptr<Eigenrays>&, const Platform*, bool)
{
    return true;
}

bool Target::FarAway(const Eigen::Vector3d& point, double limit) const
{
    // The distance is measured to the bounding sphere and is zero inside it. With a limit of 1000
    // m and a radius of 50 m, a point 1290 m away is kept (1240 against 1250) and one 1310 m away
    // is dropped.
    return std::max(0.0, (point - m_WorldPosition).norm() - m_BoundingRadius) > 1.25 * limit;
}

// Casts a ray from b towards a; the list and the index are not used.
bool Target::IsOccluded(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const std::vector<Scatterer*>&,
                        std::uint32_t) const
{
    if (!m_bUseOcclusion || !m_Occlusion)
        return false;
    Eigen::Vector3d d = a - b;
    const double length2 = d.squaredNorm();
    // Coinciding points have no direction to normalise. Written as a negation, the test also turns
    // away NaN.
    if (!(length2 > 0.0))
        return false;
    const double length = std::sqrt(length2);
    d /= length;
    // The ray starts m_RayOffset away from b so that it does not hit the surface b lies on.
    // Distances count from that shifted start: with a length of 100 m and an offset of 0.01 m,
    // only hits between 0 and 99.99 m block.
    const double t = m_Occlusion->IsRayOccluded(Ray(b + m_RayOffset * d, d));
    // Only a hit between the facet and the source blocks the path.
    return t > 0.0 && t < length - m_RayOffset;
}

std::pair<double, double> Target::GetRandBtmBounce(std::uint32_t, std::uint32_t, std::uint32_t) const
{
    return {0.0, 1.0};
}

// The sum is complex, so responses in opposite phase cancel. The result is that raw sum, not a
// value in dB.
std::complex<double> Target::ComputeTS(double frequency, const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    std::complex<double> sum = 0.0;
    if (m_bUseTris)
        sum += ComputeTSScatterers(m_TriScatterers, frequency, a, b);
    if (m_bUseRects)
        sum += ComputeTSScatterers(m_RectScatterers, frequency, a, b);
    if (m_bUsePoints)
        sum += ComputeTSScatterers(m_PointScatterers, frequency, a, b);
    if (m_bUseEdges)
        sum += ComputeTSScatterers(m_EdgeScatterers, frequency, a, b);
    return sum;
}

std::complex<double> Target::ComputeTSScatterers(const std::vector<Scatterer*>& list, double frequency,
                                                 const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    if (!m_Environment)
    {
        LogErrorFmt("Target - Environment is not set; no target strength computed for {}", m_Name);
        // Zero is also what a target without response gives; only the log tells the two apart.
        return 0.0;
    }
    // For example, 15000 Hz at 1500 m/s gives about 62.8 rad/m.
    const double k = 2.0 * std::numbers::pi * frequency / m_Environment->SoundSpeed(m_WorldPosition);
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        // Only the path to a is tested; b plays no part in occlusion, as with the receiver leg in
        // ComputeScatterers.
        if (IsOccluded(a, list[i]->Center(), list, std::uint32_t(i)))
            continue;
        std::complex<double> g = 0.0;
        list[i]->ScatterTS(a, b, k, g);
        sum += g;
    }
    return sum;
}

bool Target::ComputeBistatic(double, double, std::complex<double>*)
{
    LogErrorFmt("Bistatic target scattering lacking code");
    return false;
}

} // namespace talv::targets
