#pragma once
// Pings at a fixed distance along the track, turned into times through the motion controller. A
// platform that does not move pings at a fixed time spacing instead.

#include "numerics/PhysicalTypes.h"
#include "platform/PingController.h"

namespace talv
{

class PingConstDist : public PingController
{
public:
    explicit PingConstDist(std::shared_ptr<MotionController> motion);

    std::string Name() const override { return "Uniform Distance"; }
    double DeltaPing() const override { return m_DeltaPing.m(); }
    /// The distance spacing at the current speed; the stop-and-hop time when the platform does not
    /// move (the interval at which it then pings).
    double PingInterval() const override;
    bool Init() override;
    bool NextPingTime(double& t) override;

    /// Distance between pings, above 0.
    bool SetDeltaPing(const Length& distance);
    /// Time between pings of a platform that does not move, above 0.
    bool SetDeltaTimeStopHop(const Time& interval);
    double StopHopTime() const { return m_StopHopTime.s(); }

    /// The time at which the track has advanced the ping distance beyond the current ping.
    double PingTimeFromDist();

private:
    Length m_DeltaPing{1.0};
    Time m_StopHopTime{10.0};
};

} // namespace talv
