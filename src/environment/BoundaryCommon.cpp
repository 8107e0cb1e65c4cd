/*
 * Checks frequency lists: one function rejects at the first bad entry, the other just logs and
 * carries on.
 */
#include "environment/BoundaryCommon.h"

#include "core/Logger.h"
#include "numerics/Units.h"

namespace talv::boundary
{

bool CheckPositiveFrequencies(const std::vector<double>& freqs, const char* who)
{
    for (const double f : freqs)
    {
        if (f <= 0.0)
        {
            LogErrorFmt("{} - Frequency must be positive ({} passed)", who, f);
            return false;
        }
    }
    return true;
}

void NoteFrequenciesOutsideTR9407(const std::vector<double>& freqs, const char* who)
{
    for (const double f : freqs)
    {
        // Both limits count as inside, and NaN passes silently because both comparisons are false.
        if (f < 10000.0 || f > 100000.0)
        {
            LogNote("{} - Frequency of {}Hz is outside of validated range in TR9407 model", who, UnitsSI(f));
        }
    }
}

} // namespace talv::boundary
