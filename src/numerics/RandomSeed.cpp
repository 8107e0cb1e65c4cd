#include "numerics/Random.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

namespace talv
{

std::optional<std::uint32_t> GetRandomSeed(const std::string& key, config::Config* config)
{
    if (config == nullptr)
    {
        LogErrorFmt("Config file - Internal error with random number seed");
        return std::nullopt;
    }

    if (const auto text = config->GetKeyString(key))
    {
        if (CaseInsStringCompare(*text, "random"))
        {
            // A fresh seed each run; deliberately not written back.
            std::random_device device("default");
            return static_cast<std::uint32_t>(device());
        }
        LogErrorFmt("Random seed {} key value of {} is invalid", key, *text);
        return std::nullopt;
    }

    std::uint32_t seed = DEFAULT_RANDOM_SEED;
    const auto value = config->GetKeyInt(key);
    if (!value)
    {
        LogEntryFmt("Random number seed for {} set to {}", key, seed);
    }
    else if (*value < 1)
    {
        LogWarningFmt("Random number seed of {} for {} is invalid. Setting to {}", *value, key, seed);
    }
    else
    {
        seed = static_cast<std::uint32_t>(*value);
        LogEntryFmt("Random number seed for {} set to {}", key, seed);
    }

    if (!config->SetKey(key, static_cast<int>(seed)))
    {
        LogErrorFmt("Config file - Internal error with random number seed");
        return std::nullopt;
    }
    return seed;
}

std::optional<std::uint32_t> GetRandomSeed(const std::string& key,
                                           const std::shared_ptr<config::Config>& config)
{
    return GetRandomSeed(key, config.get());
}

} // namespace talv
