#pragma once
// Pings at listed times, given in memory or read from a ping-time file.

#include "numerics/PhysicalTypes.h"
#include "platform/PingController.h"

#include <string>
#include <vector>

namespace talv
{

class PingUser : public PingController
{
public:
    /// Reports the uniform-time rate type: the pings are scheduled in time.
    explicit PingUser(std::shared_ptr<MotionController> motion);

    std::string Name() const override { return "User Times"; }
    /// Metres between the pings around the current one at the current speed; 0 with fewer than two
    /// times.
    double DeltaPing() const override;
    /// Seconds between the pings around the current one; 0 with fewer than two times.
    double PingInterval() const override;
    bool Init() override;
    bool NextPingTime(double& t) override;

    /// A non-empty, strictly increasing list of finite times; it sets the number of pings.
    // A refusal names `key`, the key that gave the times, when not empty.
    bool SetPingTimes(const std::vector<Time>& times, const std::string& key = {});
    bool SetPingTimes(const std::vector<double>& seconds, const std::string& key = {});
    const std::vector<Time>& PingTimes() const { return m_PingTimes; }

private:
    std::vector<Time> m_PingTimes;
};

} // namespace talv
