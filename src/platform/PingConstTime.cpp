/*
 * Schedules pings by adding a fixed interval to the previous ping time, starting from 0. The
 * motion controller's speed serves only to express that interval in metres.
 */
#include "platform/PingConstTime.h"

#include "core/Logger.h"

#include <cmath>
#include <utility>

namespace talv
{

PingConstTime::PingConstTime(std::shared_ptr<MotionController> motion)
    : PingController(std::move(motion), kPingRateUniformTime)
{
}

double PingConstTime::DeltaPing() const
{
    return MotionSpeed() * m_PingInterval.s();
}

bool PingConstTime::Init()
{
    m_CurPing = -1;
    m_PingTime = 0.0;
    m_PingRateType = kPingRateUniformTime;
    return true;
}

bool PingConstTime::NextPingTime(double& t)
{
    ++m_CurPing;
    // Adding to the stored time means an interval changed between pings counts from the last ping.
    m_PingTime = m_CurPing == 0 ? 0.0 : m_PingTime + m_PingInterval.s();
    t = m_PingTime;
    // t is written even when the count ends the run.
    return !(m_bUseMaxPings && m_CurPing >= m_NumPings);
}

bool PingConstTime::SetDeltaPing(const Time& interval)
{
    if (!IsPositive(interval.s()))
    {
        LogErrorFmt("Ping time spacing must be positive ({} given)", interval);
        return false;
    }
    m_PingInterval = interval;
    return true;
}

} // namespace talv
