// Ranges that physics allows for values a configuration gives.

#include "numerics/PhysicalRanges.h"

#include "core/Logger.h"

namespace talv
{

bool InPhysicalRange(const char* part, const char* what, double value, double lo, double hi, const char* unit,
                     const std::string& key)
{
    // The test names the accepted case because NaN fails every comparison and so falls through to
    // the error. Both ends pass: 0 and 4 are fine for a range of 0 to 4.
    if (value >= lo && value <= hi)
        return true;
    LogErrorFmt("{} - {} of {}{} is outside {} to {}{} ({})", part, what, value, unit, lo, hi, unit, key);
    return false;
}

bool InPhysicalRangeAbove(const char* part, const char* what, double value, double lo, double hi,
                          const char* unit, const std::string& key)
{
    // Only the lower end differs from InPhysicalRange: for 0 to 300, a value of 0 is refused and
    // 300 passes.
    if (value > lo && value <= hi)
        return true;
    LogErrorFmt("{} - {} of {}{} is outside {}{} (excluded) to {}{} ({})", part, what, value, unit, lo, unit,
                hi, unit, key);
    return false;
}

} // namespace talv
