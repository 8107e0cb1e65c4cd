/*
 * Keeps the ping index, count and time that the derived schedules advance, with the checks and
 * speed lookup they share. Index -1 at time 0 is the state before the first ping, because the
 * schedules increment the index before using it.
 */
#include "platform/PingController.h"

#include "core/Logger.h"
#include "platform/MotionController.h"

#include <cmath>
#include <limits>
#include <utility>

namespace talv
{

PingController::PingController(std::shared_ptr<MotionController> motion, std::int32_t rateType)
    : m_MotionController(std::move(motion)), m_PingRateType(rateType)
{
}

void PingController::ResetTime()
{
    m_CurPing = -1;
    m_PingTime = 0.0;
}

bool PingController::SetPlatform(std::shared_ptr<Platform> platform)
{
    m_Platform = std::move(platform);
    return true;
}

bool PingController::UseMaxPings(bool use)
{
    m_bUseMaxPings = use;
    return true;
}

bool PingController::SetNumPings(std::uint32_t n)
{
    if (n == 0)
    {
        LogErrorFmt("Controller - Number of pings must be >0");
        return false;
    }
    // The count is stored signed, like the index it is compared with, so a larger value would not
    // survive the cast below.
    if (n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    {
        LogErrorFmt("Controller - Number of pings of {} is too large", n);
        return false;
    }
    m_NumPings = static_cast<std::int32_t>(n);
    return true;
}

bool PingController::IsPositive(double value)
{
    // Infinity would pass the comparison alone.
    return std::isfinite(value) && value > 0.0;
}

double PingController::MotionSpeed() const
{
    return m_MotionController ? m_MotionController->CurSpeed() : 0.0;
}

} // namespace talv
