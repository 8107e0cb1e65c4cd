#pragma once
// Where a contribution arriving at time t lands on a uniformly sampled time grid. Every writer of
// arrivals (target echoes, reverberation, impulse responses) places them through this one function,
// so all kinds of contribution share the same placement.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace talv
{

/// The sample nearest time t on a grid of n samples starting at tmin with interval dt, that is
/// (t - tmin) / dt rounded to the nearest integer (halves upward), or -1 when (t - tmin) / dt is not
/// inside (-1, n) or the 32-bit range (NaN included); the test is made in double before any
/// conversion. Times within the grid's first or last sample interval that round past its ends land on
/// the end sample. The writer gives the arrival the carrier phase of t minus the returned sample's
/// time, so the phase is exact and the envelope lies within half an interval of t, on average at t.
inline std::int32_t TimeToSampleIndex(double t, double tmin, double dt, std::uint64_t n)
{
    const double p = (t - tmin) / dt;
    const double limit = std::min(static_cast<double>(n), 2147483648.0);
    if (!(p > -1.0) || !(p < limit))
        return -1;
    return static_cast<std::int32_t>(std::clamp(std::floor(p + 0.5), 0.0, limit - 1.0));
}

} // namespace talv
