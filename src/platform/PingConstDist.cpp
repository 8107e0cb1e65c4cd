/*
 * Turns a fixed spacing along the track into ping times: each step takes the distance at the last
 * ping time, adds the spacing and asks the motion controller when that distance is reached. At
 * speed 0, or without a motion controller, the stop-and-hop time is added instead. Init puts the
 * index before the first ping.
 */
#include "platform/PingConstDist.h"

#include "core/Logger.h"
#include "platform/MotionController.h"

#include <cmath>
#include <utility>

namespace talv
{

PingConstDist::PingConstDist(std::shared_ptr<MotionController> motion)
    : PingController(std::move(motion), kPingRateUniformDistance)
{
}

double PingConstDist::PingInterval() const
{
    const double v = MotionSpeed();
    if (v == 0.0)
        return m_StopHopTime.s();
    // At 2 m/s a spacing of 1 m gives 0.5 s.
    return m_DeltaPing.m() * (1.0 / v);
}

bool PingConstDist::Init()
{
    m_CurPing = -1;
    m_PingTime = 0.0;
    m_PingRateType = kPingRateUniformDistance;
    return true;
}

double PingConstDist::PingTimeFromDist()
{
    if (!m_MotionController)
        return m_PingTime + m_StopHopTime.s();
    return m_MotionController->TimeAtDist(
        Length(m_MotionController->DistAtTime(m_PingTime) + m_DeltaPing.m()));
}

bool PingConstDist::NextPingTime(double& t)
{
    const double v = MotionSpeed();
    ++m_CurPing;
    double next = 0.0;
    // Ping 0 stays at time 0; later pings build on the stored time of the one before.
    if (m_CurPing > 0)
        next = v == 0.0 ? m_PingTime + m_StopHopTime.s() : PingTimeFromDist();
    // A negative time ends the run before t and m_PingTime are overwritten.
    if (next < 0.0)
        return false;
    t = m_PingTime = next;
    if (m_bUseMaxPings && m_CurPing >= m_NumPings)
        return false;
    if (!m_MotionController)
        return true;
    // The distance tested lies one spacing beyond this ping.
    return m_MotionController->DistValid(Length(m_MotionController->DistAtTime(t) + m_DeltaPing.m()));
}

bool PingConstDist::SetDeltaPing(const Length& distance)
{
    if (!IsPositive(distance.m()))
    {
        LogErrorFmt("Ping distance must be positive ({} m given)", distance);
        return false;
    }
    m_DeltaPing = distance;
    return true;
}

bool PingConstDist::SetDeltaTimeStopHop(const Time& interval)
{
    if (!IsPositive(interval.s()))
    {
        LogErrorFmt("Time between pings must be positive ({} s given)", interval.s());
        return false;
    }
    m_StopHopTime = interval;
    return true;
}

} // namespace talv
