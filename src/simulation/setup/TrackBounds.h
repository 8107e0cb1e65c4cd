#pragma once
// The track a platform's keys make, bounded before the first ping: where its first and last pings lie
// and when its last ping comes. Start, spacing and count are each within their own bounds and can
// still multiply into a track that leaves every ocean or a clock no record can hold; the set-up
// refuses such a track, naming the keys that make it.

#include <cstdint>
#include <string>

namespace talv
{

namespace config
{
class Config;
}
class MotionController;
class PingController;

/// True when `count` pings of the ping controller on the motion controller stay within kMaxCoordinate
/// of the origin and within kMaxPingTime of the start; otherwise logs "Platform - the {first|last} ping
/// is at ({x}, {y}, {z}) m, beyond 10000000 m of the origin ({keys})" or "Platform - the {first|last}
/// ping at {t} s is beyond 1000000000 s of the start ({keys})" (positions and times as PositionText and
/// MeasureText give them) and gives false. With `centred`, the straight
/// track is still to be centred on its start (half of it before, half after). The keys are those of
/// `prefix` that the configuration holds; a time-series run counts its pings with
/// `platforms.projector.num_pings`. Computed in floating point: no product overflows.
bool TrackFits(const config::Config& config, const std::string& prefix, bool timeSeries,
               const MotionController& motion, const PingController& ping, std::int64_t count, bool centred);

} // namespace talv
