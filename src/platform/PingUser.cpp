/*
 * Serves ping times from a list that is accepted or refused as a whole. SetPingTimes checks the
 * list and sets the ping count from it, Init refuses to start without one and rewinds the index,
 * and NextPingTime then hands out one entry per call. The spacing in seconds and metres is derived
 * from the entries around the current ping.
 */
#include "platform/PingUser.h"

#include "core/Logger.h"
#include "numerics/PhysicalRanges.h"
#include "platform/MotionController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace talv
{

PingUser::PingUser(std::shared_ptr<MotionController> motion)
    : PingController(std::move(motion), kPingRateUniformTime)
{
}

double PingUser::PingInterval() const
{
    const auto n = static_cast<std::int64_t>(m_PingTimes.size());
    if (n < 2)
        return 0.0;
    // The interval is the one ending at ping k. Before and at the first ping, k is raised to 1;
    // past the end it is held at the last usable entry. With times 0, 2 and 5 s and a count of 3,
    // index -1 gives 2 s and index 3 gives 5 - 2 = 3 s.
    std::int64_t k = std::max<std::int64_t>(m_CurPing, 1);
    k = std::min({k, static_cast<std::int64_t>(m_NumPings) - 1, n - 1});
    // A ping count cut below two after the list was given leaves no spacing to report.
    if (k < 1)
        return 0.0;
    return m_PingTimes[static_cast<std::size_t>(k)].s() - m_PingTimes[static_cast<std::size_t>(k - 1)].s();
}

double PingUser::DeltaPing() const
{
    return MotionSpeed() * PingInterval();
}

bool PingUser::Init()
{
    if (m_PingTimes.empty())
    {
        LogErrorFmt("No times specified for ping controller");
        return false;
    }
    m_CurPing = -1;
    m_PingTime = 0.0;
    return true;
}

bool PingUser::NextPingTime(double& t)
{
    ++m_CurPing;
    // Both limits are needed, since the count can be set apart from the list; the size test also
    // guards the indexing below. On this exit t keeps its old value.
    if ((m_bUseMaxPings && m_CurPing >= m_NumPings) ||
        m_CurPing >= static_cast<std::int64_t>(m_PingTimes.size()))
        return false;
    t = m_PingTime = m_PingTimes[static_cast<std::size_t>(m_CurPing)].s();
    return m_MotionController ? m_MotionController->TimeValid(t) : true;
}

bool PingUser::SetPingTimes(const std::vector<Time>& times, const std::string& key)
{
    if (times.empty())
    {
        LogErrorFmt("No times specified for ping controller{}", KeyNote(key));
        return false;
    }
    // This comes before the range and order tests because NaN compares false and would slip
    // through them.
    if (!std::all_of(times.begin(), times.end(), [](const Time& t) { return std::isfinite(t.s()); }))
    {
        LogErrorFmt("User-defined ping times must be finite{}", KeyNote(key));
        return false;
    }
    // A ping before the run's start has no pose of its own: every motion starts at time 0.
    const auto early = std::find_if(times.begin(), times.end(), [](const Time& t) { return t.s() < 0.0; });
    if (early != times.end())
    {
        LogErrorFmt("User-defined ping times must be 0 s or later (ping {} at {} s){}",
                    early - times.begin() + 1, early->s(), KeyNote(key));
        return false;
    }
    for (std::size_t i = 0; i + 1 < times.size(); ++i)
    {
        // Equal times are refused too: 0, 2, 2 fails at i = 1 and is reported as pings 2 and 3,
        // counted from 1.
        if (times[i] >= times[i + 1])
        {
            LogErrorFmt(
                "User-defined ping times must be monotonically increasing (ping {} at {} s, ping {} at {} "
                "s){}",
                i + 1, times[i].s(), i + 2, times[i + 1].s(), KeyNote(key));
            return false;
        }
    }
    if (times.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    {
        LogErrorFmt("User-defined ping times - {} times are too many{}", times.size(), KeyNote(key));
        return false;
    }
    // Nothing is stored until every check has passed, so a refused list leaves the earlier list
    // and count in place.
    m_PingTimes = times;
    m_NumPings = static_cast<std::int32_t>(times.size());
    return true;
}

bool PingUser::SetPingTimes(const std::vector<double>& seconds, const std::string& key)
{
    std::vector<Time> times;
    times.reserve(seconds.size());
    for (double s : seconds)
        times.emplace_back(s);
    return SetPingTimes(times, key);
}

} // namespace talv
