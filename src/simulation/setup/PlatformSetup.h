#pragma once
// Platform creation from a configuration key group ("platforms." for the vehicle; another prefix for
// a second platform): the motion reader, the ping-schedule reader and the assembler, with the
// platform-depth and ping-count limits. Each logs its own error before giving an empty result or
// false, and writes the defaults it uses back into the configuration.

#include "core/DateTime.h"
#include "platform/Pose.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}
class LinearMotionController;
class MotionController;
class PingController;
class Platform;
class Vehicle;

/// A platform's motion controller as read, with what the ping schedule needs of it.
struct SPlatformMotion
{
    std::shared_ptr<MotionController> m_Motion;
    /// The controller's kind: "Linear", "Stationary" or "User Path".
    std::string m_Name;
    /// Points of a user path (0 without one) and the distance between its first two.
    int m_PathCount = 0;
    double m_PathSpacing = 0.0;
    /// A straight track's start was given (it is otherwise centred on the pings).
    bool m_bStartGiven = false;
};

/// The motion controller of `<prefix>motion`: stationary, straight line, or user path (a list or a
/// navigation file).
std::optional<SPlatformMotion> ReadMotion(const std::shared_ptr<config::Config>& shared,
                                          const std::string& prefix, double waterDepth);
/// The ping controller of `<prefix>ping_rate_type` on that motion: uniform time, uniform distance, or
/// user times (a list or a ping-time file). A time-series run takes its ping count from
/// `platforms.projector.num_pings` (1 when missing).
std::shared_ptr<PingController> ReadPingSchedule(const std::shared_ptr<config::Config>& shared,
                                                 const std::string& prefix, const SPlatformMotion& m,
                                                 bool timeSeries);
/// The platform of the factory's `model` with the motion and ping controllers of the `prefix` keys,
/// initialised; `startTime` is the run's start, logged.
std::shared_ptr<Platform> ReadPlatform(const std::shared_ptr<config::Config>& config,
                                       const std::string& model, const std::string& prefix, double waterDepth,
                                       bool timeSeries, const EpochTimeMs& startTime);

/// The fewest pings the keys of `prefix` give, before the platform is made and without a message:
/// `num_pings` of a straight or stationary platform on an evenly spaced schedule, 1 otherwise.
double PingsFromKeys(const config::Config& config, const std::string& prefix);

/// The keys that set the ping count of the platform of `prefix`, joined by ", ": the path or the ping
/// times where one sets it, the count (or the travel and spacing of a straight track that sets it
/// from them) where given; `{prefix}num_pings` when none is.
std::string PingCountKeys(const config::Config& config, const std::string& prefix);

/// True when a ping count given under `key` is at least 1; otherwise logs "{lead} - number of pings
/// of {count} is below 1 ({key})" and gives false.
bool PingCountAccepted(int count, const std::string& key, const char* lead = "Platform");
/// True when a given ping spacing is a finite number above 0; otherwise logs "Platform - {what} of
/// {value} {unit} is not a finite number above 0 ({key})" and gives false.
bool PingSpacingAccepted(double value, const char* what, const char* unit, const std::string& key);

/// Depth of a straight track from `platforms.depth` or `platforms.altitude`.
bool SetPlatformDepth(const std::shared_ptr<LinearMotionController>& motion,
                      const std::shared_ptr<config::Config>& config, double waterDepth);
/// The vehicle body's radius and length from `<radiusKey>` and `<lengthKey>` (metres, or a text with a
/// length unit). A missing key is 0 with the note "Missing {who} radius - assuming radius = 0" (and
/// the same for the length); a value given but unreadable, or below 0, ends the set-up naming its key.
bool ReadVehicleBody(const config::Config& config, Vehicle& vehicle, const std::string& radiusKey,
                     const std::string& lengthKey, const std::string& who);

/// Lets `platforms.num_pings` shorten a path of `count` points.
bool LimitNumPings(int& count, const config::Config* config);
/// The same for a path held as poses: keeps the first `platforms.num_pings` entries.
bool LimitNumPings(std::vector<Dof>& path, const config::Config* config);

} // namespace talv
