#pragma once
// Where a platform is and how it is oriented at a time: the pose of the current ping, poses at other
// times, the speed, and the conversion between time and distance along the track.

#include "platform/Pose.h"

#include <string>

namespace talv
{

class MotionController
{
public:
    MotionController() = default;
    virtual ~MotionController() = default;
    MotionController(const MotionController&) = default;
    MotionController& operator=(const MotionController&) = default;

    virtual std::string Name() const = 0;
    virtual bool Init();
    /// Moves to the ping at time t (s). False when the controller has no pose left for it.
    virtual bool SetCurPingTime(double t);
    virtual Dof& GetCurDof();
    virtual Motion& GetCurMotion();
    /// Pose at an absolute time.
    virtual Dof GetDof(double t) const = 0;
    /// Pose, time and speed at an absolute time.
    virtual Motion GetMotion(const Time& t) const;
    /// Pose at a time relative to the current ping.
    virtual Dof GetDofPing(double t);
    virtual double CurSpeed() = 0;
    virtual double GetSpeed(double t) const = 0;
    virtual double TimeAtDist(const Length& d) = 0;
    virtual double DistAtTime(double t) = 0;
    virtual bool DistValid(const Length& d);
    virtual bool TimeValid(double t);
    /// Back to time 0; the next SetCurPingTime(0) starts the track again.
    virtual void ResetTime();

    double CurPingTime() const { return m_CurPingTime; }
    /// Stop-and-hop approximation: the platform stands still within a ping and hops between pings.
    /// Only the straight-line kind acts on it.
    void SetStopHop(bool on) { m_bStopHop = on; }
    bool IsStopHop() const { return m_bStopHop; }
    /// The platform stands still within each ping: the pose of a ping holds for all of it, and the
    /// element positions of a ping are exact. The straight-line kind only under stop-and-hop.
    virtual bool StillWithinPing() const { return m_bStopHop; }

protected:
    /// A start position lies in the water column (finite, z >= 0); else logs why and returns false.
    static bool CheckStartPos(const Eigen::Vector3d& pos);

    double m_CurPingTime = 0.0;
    Dof m_CurDof;
    Motion m_CurMotion;
    bool m_bStopHop = false;
};

} // namespace talv
