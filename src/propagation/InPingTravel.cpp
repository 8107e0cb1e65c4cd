/*
 * Evaluates the ray each iterator currently points at, one per leg, and sums the two travel times.
 */
#include "propagation/InPingTravel.h"

namespace talv
{

SInterpVals InPingLeg(const Eigenrays::Iterator& it, std::int32_t ray)
{
    // The sign is tested before the cast below, which would turn -1 into a huge index.
    if (!it.m_pTable || ray < 0)
        return {};
    return it.m_pTable->InterpValues(it.m_Source, it.m_Receiver, it.m_RangeIdx, it.m_DepthIdx, it.m_Index,
                                     static_cast<std::uint64_t>(ray));
}

SInPingTravel InPingTravel(const Platform* /*platform*/, const Eigenrays::Iterator& out,
                           const Eigenrays::Iterator& back, const Eigen::Vector3d& /*point*/,
                           std::uint64_t /*index*/)
{
    SInPingTravel travel;
    travel.m_Source = InPingLeg(out, out.m_Current);
    travel.m_Receiver = InPingLeg(back, back.m_Current);
    // A leg without a ray adds zero, so the sum is then the other leg's time alone.
    travel.m_TravelTime = travel.m_Source.m_TravelTime + travel.m_Receiver.m_TravelTime;
    return travel;
}

} // namespace talv
