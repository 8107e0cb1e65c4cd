#include "propagation/InPingTravel.h"

namespace talv
{

namespace
{

SInterpVals Leg(const Eigenrays::Iterator& it)
{
    if (!it.m_pTable || it.m_Current < 0)
        return {};
    return it.m_pTable->InterpValues(it.m_Source, it.m_Receiver, it.m_RangeIdx, it.m_DepthIdx, it.m_Index,
                                     static_cast<std::uint64_t>(it.m_Current));
}

} // namespace

SInPingTravel InPingTravel(const Platform* /*platform*/, const Eigenrays::Iterator& out,
                           const Eigenrays::Iterator& back, const Eigen::Vector3d& /*point*/,
                           std::uint64_t /*index*/)
{
    SInPingTravel travel;
    travel.m_Source = Leg(out);
    travel.m_Receiver = Leg(back);
    travel.m_TravelTime = travel.m_Source.m_TravelTime + travel.m_Receiver.m_TravelTime;
    return travel;
}

} // namespace talv
