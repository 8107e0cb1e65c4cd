// Unit-aware configuration reads.
#include "numerics/Units.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace talv
{

namespace internal
{

std::optional<double> ConfigUnitValueKeys(const config::Config* config, eUnits wanted,
                                          const std::string* keys, std::size_t count, std::string* taken)
{
    if (config == nullptr || count == 0)
    {
        return std::nullopt;
    }
    // A plain number under any alias wins, taken as already in the wanted unit.
    for (std::size_t k = 0; k < count; ++k)
    {
        if (const std::optional<double> value = config->GetKeyFloat(keys[k]))
        {
            if (taken != nullptr)
                *taken = keys[k];
            // A value that does not read as a number is refused in the words of every key given but
            // unreadable; a second reader of the key (an element's and its array's reads of one angle)
            // does not say it again.
            if (!std::isfinite(*value))
            {
                config::RefuseUnreadable(*config, keys[k]);
                return std::nullopt;
            }
            return value;
        }
    }
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::optional<std::string> text = config->GetKeyString(keys[k]);
        if (!text)
        {
            continue;
        }
        if (taken != nullptr)
            *taken = keys[k];
        // A text that does not parse, or a unit that cannot give the wanted one, is a value given
        // but unreadable: the set-up ends on it rather than taking a default. The key named is the one
        // the file holds, whichever of the names it is.
        const auto parsed = ParseValueUnits(*text);
        if (!parsed)
        {
            config::RefuseUnreadable(*config, keys[k]);
            return std::nullopt;
        }
        const std::optional<double> converted = ConvertUnitsQuietly(parsed->second, parsed->first, wanted);
        if (!converted)
        {
            // Said once, naming the key: a unit of another kind, or a value beyond the range of a double
            // in the wanted unit ("1e308 km").
            const std::string from = UnitString(parsed->first);
            const std::string to = UnitString(wanted);
            config::RefuseUnreadable(*config, keys[k],
                                     ConvertUnitsQuietly(1.0, parsed->first, wanted)
                                         ? fmt::format("is given but cannot be read ({} {} is out of range in {})",
                                                       parsed->second, from, to)
                                         : fmt::format("is given but cannot be read ({} is not a unit of {})",
                                                       from, to));
        }
        return converted;
    }
    return std::nullopt;
}

} // namespace internal

std::optional<Length> ConfigLength(const config::Config* config, const std::string& key)
{
    if (const std::optional<double> metres = ConfigUnitValue(config, eUnits::Meters, key))
    {
        return Length(*metres);
    }
    return std::nullopt;
}

std::optional<Length> ConfigLength(const std::shared_ptr<config::Config>& config, const std::string& key)
{
    return ConfigLength(config.get(), key);
}

std::optional<Angle> ConfigAngle(const config::Config* config, const std::string& key)
{
    if (const std::optional<double> degrees = ConfigUnitValue(config, eUnits::Degrees, key))
    {
        return Angle(*degrees);
    }
    return std::nullopt;
}

std::optional<Angle> ConfigAngle(const std::shared_ptr<config::Config>& config, const std::string& key)
{
    return ConfigAngle(config.get(), key);
}

} // namespace talv
