// Unit-aware configuration reads.
#include "numerics/Units.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace talv
{

namespace
{

// True when a reader before this one refused the key's value: it has been said, and is not said again
// when a second reader (an element's and its array's reads of one angle) asks for the same key.
bool AlreadyRefused(const config::Config& config, const std::string& key)
{
    const std::vector<std::pair<std::string, std::string>> refused = config.UnreadableKeys();
    return std::any_of(refused.begin(), refused.end(),
                       [&key](const auto& entry) { return CaseInsStringCompare(entry.first, key); });
}

} // namespace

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
            if (!std::isfinite(*value))
            {
                if (!AlreadyRefused(*config, keys[k]))
                    LogErrorFmt("Could not parse {} entry ({})", keys[k], *value);
                config->MarkUnreadable(keys[k]);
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
        // but unreadable: the set-up ends on it rather than taking a default.
        const auto parsed = ParseValueUnits(*text);
        if (!parsed)
        {
            // The key named is the one the file holds, whichever of the names it is.
            if (!AlreadyRefused(*config, keys[k]))
                LogErrorFmt("Could not parse {} entry ({})", keys[k], *text);
            config->MarkUnreadable(keys[k]);
            return std::nullopt;
        }
        const std::optional<double> converted = ConvertUnits(parsed->second, parsed->first, wanted);
        if (!converted)
            config->MarkUnreadable(keys[k]);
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
