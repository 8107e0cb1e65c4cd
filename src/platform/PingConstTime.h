#pragma once
// Pings at a fixed time spacing: 0, dt, 2 dt, ...

#include "numerics/PhysicalTypes.h"
#include "platform/PingController.h"

namespace talv
{

class PingConstTime : public PingController
{
public:
    explicit PingConstTime(std::shared_ptr<MotionController> motion);

    std::string Name() const override { return "Uniform Time"; }
    double DeltaPing() const override;
    double PingInterval() const override { return m_PingInterval.s(); }
    bool Init() override;
    bool NextPingTime(double& t) override;

    /// Time between pings, above 0.
    bool SetDeltaPing(const Time& interval);

private:
    Time m_PingInterval{1.0};
};

} // namespace talv
