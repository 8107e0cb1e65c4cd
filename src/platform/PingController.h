#pragma once
// When a platform pings next and when it stops: the number of pings, the current ping and its time,
// the spacing of pings in time and along the track.

#include <cstdint>
#include <memory>
#include <string>

namespace talv
{

class MotionController;
class Platform;

/// Rate-type codes read by the stave writers and the post-processor.
inline constexpr std::int32_t kPingRateUniformTime = 1;
inline constexpr std::int32_t kPingRateUniformDistance = 2;

class PingController
{
public:
    explicit PingController(std::shared_ptr<MotionController> motion,
                            std::int32_t rateType = kPingRateUniformTime);
    virtual ~PingController() = default;
    PingController(const PingController&) = delete;
    PingController& operator=(const PingController&) = delete;

    virtual std::string Name() const = 0;
    /// Metres between pings.
    virtual double DeltaPing() const = 0;
    /// Seconds between pings.
    virtual double PingInterval() const = 0;
    /// Back to the state before the first ping.
    virtual void ResetTime();
    virtual bool Init() = 0;
    /// Writes the time of the next ping; false when the run has no further ping.
    virtual bool NextPingTime(double& t) = 0;

    bool SetPlatform(std::shared_ptr<Platform> platform);
    std::shared_ptr<Platform> GetPlatform() const { return m_Platform.lock(); }
    std::shared_ptr<MotionController> GetMotionController() const { return m_MotionController; }
    /// Stop after NumPings pings or not.
    bool UseMaxPings(bool use);
    bool IsUsingMaxPings() const { return m_bUseMaxPings; }
    /// Refuses 0 (and counts beyond the 32-bit range) with an error, keeping the old count.
    bool SetNumPings(std::uint32_t n);
    std::int32_t NumPings() const { return m_NumPings; }
    std::int32_t CurPing() const { return m_CurPing; }
    double PingTime() const { return m_PingTime; }
    std::int32_t GetPingRateType() const { return m_PingRateType; }

protected:
    /// True for a finite value above 0.
    static bool IsPositive(double value);
    /// The motion's current speed; 0 without a motion controller.
    double MotionSpeed() const;

    // The platform owns its ping controller: a weak link back keeps the pair from owning each other.
    std::weak_ptr<Platform> m_Platform;
    std::shared_ptr<MotionController> m_MotionController;
    std::int32_t m_NumPings = 10;
    std::int32_t m_CurPing = -1;
    bool m_bUseMaxPings = true;
    double m_PingTime = 0.0;
    std::int32_t m_PingRateType;
};

} // namespace talv
