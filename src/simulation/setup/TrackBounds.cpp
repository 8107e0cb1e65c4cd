// The track a platform's keys make, bounded before the first ping.

#include "simulation/setup/TrackBounds.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/HeightField.h"
#include "numerics/Rotations.h"
#include "platform/MotionLinear.h"
#include "platform/MotionUserPath.h"
#include "platform/PingController.h"
#include "platform/PingUser.h"
#include "platform/Platform.h"
#include "simulation/ReverbCommon.h"
#include "simulation/setup/SizeBounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talv
{

namespace
{

// The keys of `candidates` the configuration holds, joined by ", "; the first candidate when it holds
// none of them.
std::string KeysPresent(const config::Config& config, const std::vector<std::string>& candidates)
{
    std::string keys;
    for (const std::string& key : candidates)
    {
        if (!config.KeyExists(key))
            continue;
        keys += (keys.empty() ? "" : ", ") + key;
    }
    return keys.empty() && !candidates.empty() ? candidates.front() : keys;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// True when the position lies within the coordinate bound; otherwise the error for the ping `which`
// ("the first ping", "ping 3").
bool PositionFits(const Eigen::Vector3d& pos, const std::string& which, const config::Config& config,
                  const std::vector<std::string>& keys)
{
    // NaN fails the comparison: a track of infinite steps is refused as well.
    if (pos.cwiseAbs().maxCoeff() <= kMaxCoordinate)
        return true;
    LogErrorFmt("Platform - {} is at {} m, beyond {:.0f} m of the origin ({})", which,
                PositionText(pos.x(), pos.y(), pos.z()), kMaxCoordinate, KeysPresent(config, keys));
    return false;
}

// True when the time lies within the ping-time bound; otherwise the error for the ping `which`.
bool TimeFits(double t, const char* which, const config::Config& config, const std::vector<std::string>& keys)
{
    if (std::abs(t) <= kMaxPingTime)
        return true;
    LogErrorFmt("Platform - {} at {} s is beyond {:.0f} s of the start ({})", which, MeasureText(t),
                kMaxPingTime, KeysPresent(config, keys));
    return false;
}

} // namespace

bool TrackFits(const config::Config& config, const std::string& prefix, bool timeSeries,
               const MotionController& motion, const PingController& ping, std::int64_t count, bool centred)
{
    const double steps = static_cast<double>(std::max<std::int64_t>(count, 1) - 1);
    const std::vector<std::string> countKeys{timeSeries ? "platforms.projector.num_pings"
                                                        : prefix + "num_pings",
                                             prefix + "npings", prefix + "total_travel"};

    // When the first and the last ping come, and the keys that set the times.
    double firstTime = 0.0;
    double lastTime = 0.0;
    std::vector<std::string> timeKeys;
    if (const auto* user = dynamic_cast<const PingUser*>(&ping))
    {
        const std::vector<Time>& times = user->PingTimes();
        if (!times.empty())
        {
            firstTime = times.front().s();
            lastTime = times[std::min(times.size(), static_cast<std::size_t>(steps) + 1) - 1].s();
        }
        timeKeys = {prefix + "ping_times", prefix + "ping_times_file"};
    }
    else
    {
        lastTime = steps * ping.PingInterval();
        timeKeys = Joined({prefix + "dping", prefix + "sas_overlap"}, countKeys);
        if (ping.GetPingRateType() == kPingRateUniformDistance)
            timeKeys.push_back(prefix + "speed");
    }
    if (!TimeFits(firstTime, "the first ping", config, timeKeys) ||
        !TimeFits(lastTime, "the last ping", config, timeKeys))
        return false;

    if (const auto* linear = dynamic_cast<const LinearMotionController*>(&motion))
    {
        // A straight track at rest between pings: carried by its speed to each ping's time, or hopped
        // one spacing at each ping.
        const bool byTime = linear->IsStopHopByTime();
        const double speed = linear->GetSpeed(0.0);
        const double firstAlong = byTime ? speed * firstTime : 0.0;
        const double lastAlong = byTime ? speed * lastTime : steps * ping.DeltaPing();
        const double shift = centred ? (lastAlong - firstAlong) / 2.0 : 0.0;
        const Eigen::Vector3d direction(std::cos(linear->Bearing().rad()), std::sin(linear->Bearing().rad()),
                                        0.0);
        // A step along the track; an infinite one moves no coordinate the direction leaves alone.
        const auto along = [&direction](double distance)
        {
            return Eigen::Vector3d(
                direction.unaryExpr([distance](double d) { return d == 0.0 ? 0.0 : d * distance; }));
        };
        const std::vector<std::string> startKeys{prefix + "position", prefix + "start_pos", prefix + "depth",
                                                 prefix + "altitude"};
        const std::vector<std::string> spacingKeys =
            byTime ? Joined({prefix + "speed"}, timeKeys)
                   : Joined({prefix + "dping", prefix + "sas_overlap"}, countKeys);
        return PositionFits(linear->StartPos() + along(firstAlong - shift), "the first ping", config,
                            centred ? Joined(startKeys, spacingKeys) : startKeys) &&
               PositionFits(linear->StartPos() + along(lastAlong - shift), "the last ping", config,
                            Joined(startKeys, spacingKeys));
    }
    if (const auto* user = dynamic_cast<const UserPathController*>(&motion))
    {
        // The path as given; a start moves all of it.
        const std::vector<Dof>& path = user->Path();
        Eigen::Vector3d offset = Eigen::Vector3d::Zero();
        const std::optional<Eigen::Vector3d> start = config.GetKeyVector3D(prefix + "start_pos");
        if (start && !path.empty())
            offset = *start - path.front().m_Pos;
        const std::vector<std::string> pathKeys{prefix + "path", prefix + "path_file", prefix + "start_pos"};
        const auto beyond =
            std::find_if(path.begin(), path.end(),
                         [&offset](const Dof& point)
                         { return !((point.m_Pos + offset).cwiseAbs().maxCoeff() <= kMaxCoordinate); });
        if (beyond != path.end())
            return PositionFits(beyond->m_Pos + offset,
                                fmt::format("point {} of the path", beyond - path.begin() + 1), config,
                                pathKeys);
    }
    return true;
}

bool TrackOverHeightField(const config::Config& config, const std::string& prefix, Platform& platform,
                          const HeightField& field, bool repeats, const SMapReach& reach)
{
    if (repeats)
        return true;
    const std::shared_ptr<PingController>& ping = platform.GetPingController();
    const std::shared_ptr<MotionController>& motion = platform.GetMotionController();
    if (!ping || !motion)
        return true;
    unsigned nx = 0;
    unsigned ny = 0;
    double dx = 0.0;
    double dy = 0.0;
    double x0 = 0.0;
    double y0 = 0.0;
    field.Dimensions(nx, ny, dx, dy, x0, y0);

    // The pings as the run will take them, from the first; the controllers are set back after, with
    // the pose and motion they hold before the first ping.
    const Dof heldDof = motion->GetCurDof();
    const Motion heldMotion = motion->GetCurMotion();
    ping->ResetTime();
    motion->ResetTime();
    const std::int64_t most = std::max<std::int64_t>(ping->NumPings(), 0);
    double t = 0.0;
    bool fits = true;
    for (std::int64_t n = 0; fits && n < most && ping->NextPingTime(t) && motion->SetCurPingTime(t); ++n)
    {
        const Dof& dof = motion->GetCurDof();
        const Eigen::Vector3d s =
            dof.m_Pos +
            math::RotationMatrixBodyToWorld(dof.m_Roll, dof.m_Pitch, dof.m_Yaw) * platform.ProjectorOffset();
        double radius = 0.0;
        if (!reverb::AccurateReach(reach.m_SoundSpeed, reach.m_WindowEnd, reach.m_BoundaryDepth, s.z(),
                                   radius))
            continue;
        double xmin = 0.0;
        double xmax = 0.0;
        double ymin = 0.0;
        double ymax = 0.0;
        reverb::AccurateBox(s, radius, false, 0.0, 0.0, xmin, xmax, ymin, ymax);
        const double reachX0 = xmin;
        const double reachX1 = xmax;
        const double reachY0 = ymin;
        const double reachY1 = ymax;
        if (reverb::SnapBox(xmin, xmax, ymin, ymax, nx, ny, dx, dy, x0, y0, false))
            continue;
        fits = false;
        // The projector's offset on the platform moves the window as the track does: named first when
        // it is not zero.
        std::vector<std::string> trackKeys;
        if (!platform.ProjectorOffset().isZero())
            trackKeys = {"sonars.projector.position", "sonars.projector.pos"};
        for (const char* key :
             {"position", "start_pos", "depth", "altitude", "bearing", "speed", "dping", "num_pings",
              "npings", "total_travel", "path", "path_file", "ping_times", "ping_times_file"})
            trackKeys.push_back(prefix + key);
        const std::vector<std::string> mapKeys{reach.m_MapKeys + "xmin", reach.m_MapKeys + "xmax",
                                               reach.m_MapKeys + "ymin", reach.m_MapKeys + "ymax",
                                               reach.m_MapKeys + "infile"};
        LogErrorFmt(
            "{} - The receive window of ping {} at {} m reaches x {} to {} m, y {} to {} m, outside the "
            "{}'s x {} to {} m, y {} to {} m ({}, propagation.range_max, {})",
            reach.m_Part, n + 1, PositionText(s.x(), s.y(), s.z()), MeasureText(reachX0),
            MeasureText(reachX1), MeasureText(reachY0), MeasureText(reachY1), reach.m_What, MeasureText(x0),
            MeasureText(x0 + (double(nx) - 1.0) * dx), MeasureText(y0),
            MeasureText(y0 + (double(ny) - 1.0) * dy), KeysPresent(config, trackKeys),
            KeysPresent(config, mapKeys));
    }
    ping->ResetTime();
    motion->ResetTime();
    motion->GetCurDof() = heldDof;
    motion->GetCurMotion() = heldMotion;
    return fits;
}

} // namespace talv
