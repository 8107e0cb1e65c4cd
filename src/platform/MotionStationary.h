#pragma once
// A platform that stays at one pose.

#include "platform/MotionController.h"

namespace talv
{

class StationaryMotionController : public MotionController
{
public:
    std::string Name() const override { return "Stationary"; }
    bool StillWithinPing() const override { return true; }
    bool Init() override;
    bool SetCurPingTime(double t) override;
    Dof GetDof(double t) const override;
    double CurSpeed() override { return 0.0; }
    double GetSpeed(double /*t*/) const override { return 0.0; }
    double TimeAtDist(const Length& /*d*/) override { return 0.0; }
    double DistAtTime(double /*t*/) override { return 0.0; }

    /// Takes position, angles and direction as given.
    bool SetDof(const Dof& dof);
};

} // namespace talv
