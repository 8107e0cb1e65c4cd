// Evaluation of a tabulated eigenray at two exact points: linear interpolation between neighbouring
// range columns and depth rows where the same ray exists in both, a geometric perturbation of the ray
// where it does not, and the straight line when the table does not use tabulated rays. Everything here is
// const, lock-free and allocation-free: it runs per facet or sea-floor cell per element per ping.

#include "propagation/Eigenrays.h"

#include "numerics/FastTrig.h"

#include <cmath>
#include <limits>

namespace talv
{

namespace
{
Angle BearingOf(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return Angle::FromRad(Atan2(b.y() - a.y(), b.x() - a.x()));
}

// Horizontal distance between a and b: a plain square root rather than std::hypot, since it runs per
// cell and element and positions are far from where the squares would overflow. (FindClosest keeps
// std::hypot: it cuts columns at exact ranges, which regular grids meet, and must cut them as before.)
double HorizontalDistance(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    return std::sqrt(dx * dx + dy * dy);
}

// The values every result carries even when no ray could be evaluated: bearing, range and depth.
SInterpVals Geometry(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    SInterpVals v;
    v.m_Bearing = BearingOf(a, b);
    v.m_Range = HorizontalDistance(a, b);
    v.m_Depth = b.z();
    return v;
}
} // namespace

const SEigenray* Eigenrays::RayAt(std::uint64_t cell, std::uint64_t k) const
{
    if (cell >= m_Cells.size() || k >= m_Cells[cell].size())
    {
        return nullptr;
    }
    return &m_Cells[cell][k];
}

double Eigenrays::GetPathDiff(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, double length,
                              const Angle& horizontal, const Angle& vertical)
{
    const double cv = std::cos(vertical.rad());
    const Eigen::Vector3d direction(std::cos(horizontal.rad()) * cv, std::sin(horizontal.rad()) * cv,
                                    std::sin(vertical.rad()));
    return (p0 + length * direction - p1).norm() - std::fabs(length);
}

double Eigenrays::GetScaleDiff(double x, double y, double z)
{
    return z > 0 ? (x - y) * x / (z * z) : 0.0;
}

bool Eigenrays::PerturbRay(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const SEigenray& e,
                           double& travelTime, double& pathLength, Angle& bearing, Angle& launchAngle,
                           Angle& arrivalAngle) const
{
    bearing = BearingOf(a, b);
    launchAngle = Angle::FromRad(e.m_LaunchAngle);
    arrivalAngle = Angle::FromRad(e.m_ArrivalAngle);

    const double range = HorizontalDistance(a, b);
    if (range <= 0)
    {
        // b straight above or below a: the ray's own speed carries the distance.
        const double ownSpeed = e.m_TravelTime > 0 ? e.m_PathLength / e.m_TravelTime : 0.0;
        const double speed = ownSpeed > 0 ? ownSpeed : m_SoundSpeed;
        pathLength = (b - a).norm();
        travelTime = pathLength / speed;
        return true;
    }

    const double scale =
        e.m_PathLength > 0 ? 1.0 + GetScaleDiff(range, e.m_ReceiverRange, e.m_PathLength) : 1.0;
    double time = e.m_TravelTime * scale;
    double length = e.m_PathLength * scale;

    // The time grows in proportion to the length: T (L + delta) / L, exact for a ray of one speed.
    const auto lengthen = [&](double delta)
    {
        time = length > 0 ? time * (length + delta) / length : time + delta / m_SoundSpeed;
        length += delta;
    };
    // Source end: the segment's start moves from the ray's source depth to a's depth, its far end stays.
    lengthen(GetPathDiff(Eigen::Vector3d(a.x(), a.y(), e.m_SourcePos[2]), a, length, bearing, launchAngle));
    // Receiver end: likewise from the ray's receiver depth to b's depth.
    lengthen(
        GetPathDiff(Eigen::Vector3d(b.x(), b.y(), e.m_ReceiverDepth), b, -length, bearing, arrivalAngle));

    travelTime = time;
    pathLength = length;
    return true;
}

SInterpVals Eigenrays::Perturbed(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const SEigenray& e) const
{
    SInterpVals v = Geometry(a, b);
    PerturbRay(a, b, e, v.m_TravelTime, v.m_PathLength, v.m_Bearing, v.m_LaunchAngle, v.m_ArrivalAngle);
    v.m_Amplitude = e.m_Amplitude;
    v.m_Phase = e.m_Phase;
    return v;
}

bool Eigenrays::Interp1D(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const SInterpVals& geometry,
                         std::uint32_t r, std::uint32_t d, std::uint64_t k, bool correct,
                         SInterpVals& out) const
{
    const std::uint64_t rowStart = std::uint64_t{d} * m_NumRanges;
    const SEigenray* own = RayAt(rowStart + r, k);
    if (m_NumRanges < 2)
    {
        // One column: nothing to interpolate between.
        if (own == nullptr)
        {
            return false;
        }
        out = Perturbed(a, b, *own);
        return true;
    }

    // The lower column of the pair that brackets the point; the last column pairs with the one before.
    const std::uint64_t c0 = r >= m_NumRanges - 1 ? m_NumRanges - 2 : r;
    const SEigenray* e0 = RayAt(rowStart + c0, k);
    if (e0 == nullptr)
    {
        // The lower column holds fewer rays than the looked-up one.
        if (own == nullptr)
        {
            return false;
        }
        out = Perturbed(a, b, *own);
        return true;
    }
    const SEigenray* e1 = RayAt(rowStart + c0 + 1, k);
    if (e1 == nullptr || e1->m_NumSurfaceBounces != e0->m_NumSurfaceBounces ||
        e1->m_NumBottomBounces != e0->m_NumBottomBounces)
    {
        out = Perturbed(a, b, *e0);
        return true;
    }

    // The same ray in both columns: linear in range (extrapolating beyond the pair).
    const double range = geometry.m_Range;
    const double r0 = static_cast<double>(c0) * m_RangeStep + m_RangeOrigin;
    const double r1 = r0 + m_RangeStep;
    // The weights divided once: this runs per cell and element.
    const double w0 = (r1 - range) / (r1 - r0);
    const double w1 = (range - r0) / (r1 - r0);
    const auto interp = [&](double x0, double x1) { return x0 * w0 + x1 * w1; };
    const double speed = e1->m_SoundSpeed > 0 ? e1->m_SoundSpeed : m_SoundSpeed;

    out = geometry;
    out.m_Amplitude = interp(e0->m_Amplitude, e1->m_Amplitude);
    out.m_Phase = interp(e0->m_Phase, e1->m_Phase);
    out.m_PathLength = interp(e0->m_PathLength, e1->m_PathLength);
    out.m_LaunchAngle = Angle::FromRad(e0->m_LaunchAngle);
    out.m_ArrivalAngle = Angle::FromRad(e0->m_ArrivalAngle);
    // Depth corrections along the ray's end directions; most evaluations start at the depth the
    // table was traced from, where the correction is zero and its sine need not be taken.
    const auto shift = [speed](double dz, double angle)
    { return dz == 0.0 ? 0.0 : dz * std::sin(angle) / speed; };
    out.m_TravelTime =
        interp(e0->m_TravelTime, e1->m_TravelTime) + shift(e0->m_SourcePos[2] - a.z(), e0->m_LaunchAngle);
    if (correct)
    {
        out.m_TravelTime -= shift(e0->m_ReceiverDepth - b.z(), e0->m_ArrivalAngle);
    }
    return true;
}

SInterpVals Eigenrays::InterpRow(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                 const SInterpVals& geometry, std::uint32_t r, std::uint32_t d,
                                 std::uint64_t k, bool correct) const
{
    SInterpVals v;
    if (!Interp1D(a, b, geometry, r, d, k, correct, v))
    {
        // No ray k here: a ray of zero amplitude, so that a careless caller adds nothing.
        return geometry;
    }
    return v;
}

SInterpVals Eigenrays::InterpValues1D(const Eigen::Vector3d& a, const Eigen::Vector3d& b, std::uint32_t r,
                                      std::uint32_t d, std::uint32_t unused, std::uint64_t k,
                                      bool correct) const
{
    (void)unused;
    return InterpRow(a, b, Geometry(a, b), r, d, k, correct);
}

SInterpVals Eigenrays::InterpValues(const Eigen::Vector3d& a, const Eigen::Vector3d& b, std::uint32_t r,
                                    std::uint32_t d, std::uint32_t /*unused*/, std::uint64_t k) const
{
    if (!m_bUsingEigenrays)
    {
        SInterpVals v = Geometry(a, b);
        const double length = (b - a).norm();
        const Angle elevation = Angle::FromRad(std::atan2(b.z() - a.z(), v.m_Range));
        v.m_TravelTime = length / m_SoundSpeed;
        v.m_PathLength = length;
        v.m_LaunchAngle = elevation;
        v.m_ArrivalAngle = elevation;
        v.m_Amplitude = 1.0 / length;
        v.m_Phase = 0;
        return v;
    }

    // Bearing, range and depth of the two points, shared by every row evaluated.
    const SInterpVals geometry = Geometry(a, b);
    if (m_NumDepths < 2 || std::uint64_t{d} + 1 >= m_NumDepths || b.z() < m_DepthOrigin)
    {
        return InterpRow(a, b, geometry, r, d, k, true);
    }

    SInterpVals p;
    if (!Interp1D(a, b, geometry, r, d, k, false, p))
    {
        return geometry;
    }
    SInterpVals q;
    if (!Interp1D(a, b, geometry, r, d + 1, k, false, q))
    {
        // The next row does not hold ray k: this row alone, corrected to the receiver depth.
        return InterpRow(a, b, geometry, r, d, k, true);
    }

    const double z0 = static_cast<double>(d) * m_DepthStep + m_DepthOrigin;
    const double z1 = z0 + m_DepthStep;
    const double w0 = (z1 - b.z()) / (z1 - z0);
    const double w1 = (b.z() - z0) / (z1 - z0);
    const auto interp = [&](double x0, double x1) { return x0 * w0 + x1 * w1; };

    SInterpVals v;
    v.m_TravelTime = interp(p.m_TravelTime, q.m_TravelTime);
    v.m_PathLength = interp(p.m_PathLength, q.m_PathLength);
    v.m_Bearing = Angle(interp(p.m_Bearing.deg(), q.m_Bearing.deg()));
    v.m_LaunchAngle = Angle(interp(p.m_LaunchAngle.deg(), q.m_LaunchAngle.deg()));
    v.m_ArrivalAngle = Angle(interp(p.m_ArrivalAngle.deg(), q.m_ArrivalAngle.deg()));
    v.m_Amplitude = interp(p.m_Amplitude, q.m_Amplitude);
    v.m_Phase = interp(p.m_Phase, q.m_Phase);
    v.m_Range = p.m_Range;
    v.m_Depth = p.m_Depth;
    return v;
}

bool BottomBuriedEigenRays(const std::shared_ptr<Eigenrays>& table, std::int32_t index, const Angle& wanted,
                           const Eigen::Vector3d& a, const Eigen::Vector3d& b, SInterpVals& out)
{
    if (!table)
    {
        return false;
    }
    const auto it = table->FindClosest(a, b, static_cast<std::uint32_t>(index));
    if (it.m_Count == 0)
    {
        return false;
    }
    double best = std::numeric_limits<double>::max();
    for (std::uint64_t k = 0; k < it.m_Count; ++k)
    {
        const SInterpVals v = table->InterpValues(a, b, it.m_RangeIdx, it.m_DepthIdx, it.m_Index, k);
        const double distance = std::fabs(v.m_ArrivalAngle.rad() - wanted.rad());
        if (distance < best)
        {
            best = distance;
            out = v;
        }
    }
    return best < std::numeric_limits<double>::max();
}

} // namespace talv
