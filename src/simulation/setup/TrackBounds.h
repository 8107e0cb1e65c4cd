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
class HeightField;
class MotionController;
class PingController;
class Platform;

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

/// What the receive window of a ping reaches on a boundary's height field: `part` names the boundary in
/// messages ("Bottom reverberation"), `what` the map ("bathymetry"), `mapKeys` its group
/// ("environment.bottom.bathymetry."); sound at `soundSpeed` (m/s) over a window that ends `windowEnd`
/// s after the ping, the boundary at depth `boundaryDepth` (m).
struct SMapReach
{
    const char* m_Part;
    const char* m_What;
    std::string m_MapKeys;
    double m_SoundSpeed;
    double m_WindowEnd;
    double m_BoundaryDepth;
};

/// True when, at every ping the platform's controllers give, the square the receive window reaches
/// around its projector array (the pose plus the array's offset turned by the attitude) overlaps the
/// height field, or the field repeats; a ping whose window ends before sound reaches the boundary
/// needs none. Otherwise logs "{part} - The receive window of ping {n} at ({x}, {y}, {z}) m reaches x
/// {x0} to {x1} m, y {y0} to {y1} m, outside the {what}'s x {..} to {..} m, y {..} to {..} m ({keys})",
/// naming the keys that place the track, the window's reach and the map's bounds, and gives false.
/// The controllers are walked from the first ping and set back to it.
bool TrackOverHeightField(const config::Config& config, const std::string& prefix, Platform& platform,
                          const HeightField& field, bool repeats, const SMapReach& reach);

} // namespace talv
