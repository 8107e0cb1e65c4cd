#pragma once
// The two-way travel of sound from a projector element to a point and back to a receiver element, built
// from one eigenray of each leg evaluated at the legs' exact end points.

#include "propagation/Eigenrays.h"

#include <Eigen/Core>

#include <cstdint>

namespace talv
{

class Platform;

/// One source-leg ray and one receiver-leg ray joined at a point.
struct SInPingTravel
{
    /// Source-leg travel time plus receiver-leg travel time (s).
    double m_TravelTime = 0;
    /// The source-leg ray, between the end points its iterator holds (projector element and point).
    SInterpVals m_Source;
    /// The receiver-leg ray, between the end points its iterator holds (receiver element and point).
    SInterpVals m_Receiver;
};

/// Ray `ray` of the cell an iterator holds, evaluated at the iterator's end points; a leg whose
/// iterator has no table, or a negative ray, counts as no ray (zero values). Read-only and
/// allocation-free.
SInterpVals InPingLeg(const Eigenrays::Iterator& it, std::int32_t ray);

/// Evaluates ray `out.m_Current` of the source-leg cell and ray `back.m_Current` of the receiver-leg cell
/// at their iterators' end points and adds the travel times. The platform stays where it is for the whole
/// ping, so the platform, the point and the index are not read. A leg whose iterator has no table counts
/// as no ray (zero values). Read-only and allocation-free: safe in parallel loops within a ping.
SInPingTravel InPingTravel(const Platform* platform, const Eigenrays::Iterator& out,
                           const Eigenrays::Iterator& back, const Eigen::Vector3d& point,
                           std::uint64_t index);

} // namespace talv
