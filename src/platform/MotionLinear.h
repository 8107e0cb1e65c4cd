#pragma once
// A straight course at constant speed and depth, optionally with the stop-and-hop approximation:
// the platform then stands still within each ping and advances a fixed distance between pings.

#include "platform/MotionController.h"

namespace talv
{

class LinearMotionController : public MotionController
{
public:
    LinearMotionController();

    std::string Name() const override { return "Linear"; }
    bool Init() override;
    bool SetCurPingTime(double t) override;
    Dof GetDof(double t) const override;
    double CurSpeed() override { return m_Speed; }
    double GetSpeed(double /*t*/) const override { return m_Speed; }
    double TimeAtDist(const Length& d) override { return d.m() / m_Speed; }
    double DistAtTime(double t) override { return t * m_Speed; }

    /// Course, measured from +x towards +y; it becomes the yaw.
    bool SetBearing(const Angle& bearing);
    /// Position at time 0; z (the running depth) must not be negative.
    bool SetStartPos(const Eigen::Vector3d& pos);
    /// Running depth, above 0.
    // Refuses a depth that is not above 0, naming `key` (the key that gave it) when not empty.
    bool SetDepth(const Length& depth, const std::string& key = {});
    /// Speed over ground, 0 or more.
    bool SetSpeed(const Speed& speed);
    /// Advance per ping under stop-and-hop, 0 or more.
    bool SetStopHopParam(const Length& distance);
    /// Under stop-and-hop, place each ping where the speed has carried the platform by the ping's
    /// time (for time-based schedules) instead of one fixed advance per ping.
    void SetStopHopByTime(bool on) { m_bHopByTime = on; }
    bool IsStopHopByTime() const { return m_bHopByTime; }

    const Angle& Bearing() const { return m_Bearing; }
    double Depth() const { return m_Depth; }
    const Eigen::Vector3d& StartPos() const { return m_StartPos; }
    double StopHopDistance() const { return m_StopHopDistance; }

private:
    Angle m_Bearing;
    bool m_bStartPosSet = false;
    Eigen::Vector3d m_StartPos{0.0, 0.0, 10.0};
    double m_Depth = 10.0;
    double m_Speed = 1.0;
    double m_Velocity[2] = {0.0, 0.0};
    double m_StopHopDistance = 0.0;
    bool m_bHopByTime = false;
};

} // namespace talv
