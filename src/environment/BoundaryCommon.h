#pragma once

// Pieces shared by the sea-floor and sea-surface models: frequency-list checks and the
// linear look-up over an evenly spaced grazing-angle table.

#include <cmath>
#include <cstddef>
#include <vector>

namespace talv::boundary
{

// Logs "<who> - Frequency must be positive ({} passed)" at the first entry that is not > 0 and
// returns false; NaN entries pass (they are not <= 0).
bool CheckPositiveFrequencies(const std::vector<double>& freqs, const char* who);

// Logs one note "<who> - Frequency of {}Hz is outside of validated range in TR9407 model" for every
// entry below 10 kHz or above 100 kHz, in list order.
void NoteFrequenciesOutsideTR9407(const std::vector<double>& freqs, const char* who);

// Position of a grazing angle in an evenly spaced table of n >= 1 values at angles 0, h, 2h, ...
// radians: the lower entry and the weight of the next one. Angles at or beyond the last table angle
// sit on the last entry with weight 0 (no extrapolation); the sign of the angle is ignored.
struct STablePos
{
    std::size_t index = 0;
    double weight = 0.0;
};

inline STablePos TablePosition(std::size_t n, double stepRad, double angleRad)
{
    const double t = std::fabs(angleRad);
    const double pos = t / stepRad;
    STablePos p;
    p.index = n - 1;
    // Compare in floating point first so that a huge or non-finite angle cannot overflow the index.
    if (pos < static_cast<double>(n - 1))
    {
        p.index = static_cast<std::size_t>(pos);
        p.weight = (t - static_cast<double>(p.index) * stepRad) / stepRad;
    }
    return p;
}

// Linear interpolation at a table position. Constant time, no allocation.
inline double TableValue(const double* table, const STablePos& p)
{
    if (p.weight == 0.0)
    {
        return table[p.index];
    }
    return table[p.index] + p.weight * (table[p.index + 1] - table[p.index]);
}

} // namespace talv::boundary
