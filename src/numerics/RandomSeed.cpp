#include "numerics/Random.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>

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
        config::RefuseChoice(
            config, key, *text,
            fmt::format(
                "Random seed {} key value of {} is invalid; a seed is a whole number of at least 1 or a name",
                key, *text),
            "names", {"random"});
        return std::nullopt;
    }

    // Only a missing key takes the default: a seed given must be a whole number of at least 1. A
    // refused one ends the set-up, marked so that it is not reported again.
    std::uint32_t seed = DEFAULT_RANDOM_SEED;
    const auto value = config->GetKeyInt(key);
    if (!value && config->KeyExists(key))
    {
        LogErrorFmt(
            "Random seed - The seed given is neither a whole number of at least 1 nor \"random\" ({})", key);
        config->MarkUnreadable(key, true);
        return std::nullopt;
    }
    if (value && *value < 1)
    {
        LogErrorFmt(
            "Random seed - Seed of {} is below 1; a seed is a whole number of at least 1 or \"random\" "
            "({})",
            *value, key);
        config->MarkUnreadable(key, true);
        return std::nullopt;
    }
    if (!value)
    {
        LogEntryFmt("Random number seed for {} set to {}", key, seed);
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
