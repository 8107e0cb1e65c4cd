#include "numerics/Random.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <random>

namespace talv
{

namespace
{

// The largest seed: the generators take 32 bits.
constexpr double kMaxSeed = static_cast<double>(std::numeric_limits<std::uint32_t>::max());

// Writes the seed back under its key as a plain integer, so that the configuration (its archive, the
// HDF5 outputs' copy) runs again with the same seed. A seed above the int range stays as it was given
// (a 64-bit integer or a whole float): it reads back to the same seed.
bool WriteSeedBack(config::Config* config, const std::string& key, std::uint32_t seed)
{
    if (seed > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return true;
    if (config->SetKey(key, static_cast<int>(seed)))
        return true;
    LogErrorFmt("Config file - Internal error with random number seed");
    return false;
}

bool RefuseSeed(config::Config* config, const std::string& key, const std::string& message)
{
    LogErrorFmt("Random seed - {} ({})", message, key);
    config->MarkUnreadable(key, true);
    return false;
}

} // namespace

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
            // A fresh seed each run, drawn within the int range so that it is written back in place of
            // "random" as a plain integer: the archive of the run, run again, draws the same numbers.
            std::random_device device("default");
            const auto seed = static_cast<std::uint32_t>(
                1u + device() % static_cast<std::uint32_t>(std::numeric_limits<int>::max()));
            LogEntryFmt("Random number seed for {} drawn: {}", key, seed);
            if (!WriteSeedBack(config, key, seed))
                return std::nullopt;
            return seed;
        }
        config::RefuseChoice(
            config, key, *text,
            fmt::format(
                "Random seed {} key value of {} is invalid; a seed is a whole number of at least 1 or a name",
                key, *text),
            "names", {"random"});
        return std::nullopt;
    }

    // Only a missing key takes the default. A seed given is a whole number from 1 to the largest
    // 32-bit value, written as an integer (with the suffix L above 2147483647) or as a whole float
    // (as a seed written back by earlier versions); a refused one ends the set-up, marked so that it
    // is not reported again.
    if (!config->KeyExists(key))
    {
        LogEntryFmt("Random number seed for {} set to {}", key, DEFAULT_RANDOM_SEED);
        if (!WriteSeedBack(config, key, DEFAULT_RANDOM_SEED))
            return std::nullopt;
        return DEFAULT_RANDOM_SEED;
    }
    const auto value = config->GetKeyFloat(key);
    if (!value || !std::isfinite(*value))
    {
        RefuseSeed(config, key, "The seed given is neither a whole number of at least 1 nor \"random\"");
        return std::nullopt;
    }
    if (*value != std::trunc(*value))
    {
        // As every whole number given as a fraction is refused.
        LogErrorFmt("Configuration file - {} = {} is not a whole number", key, *value);
        config->MarkUnreadable(key, true);
        return std::nullopt;
    }
    if (*value < 1.0)
    {
        RefuseSeed(config, key,
                   fmt::format("Seed of {:.0f} is below 1; a seed is a whole number of at least 1 or \"random\"",
                               *value));
        return std::nullopt;
    }
    if (*value > kMaxSeed)
    {
        RefuseSeed(config, key,
                   fmt::format("Seed of {:.0f} is above {:.0f}, the largest seed; a seed is a whole number from 1 "
                               "to {:.0f} or \"random\"",
                               *value, kMaxSeed, kMaxSeed));
        return std::nullopt;
    }
    const auto seed = static_cast<std::uint32_t>(*value);
    LogEntryFmt("Random number seed for {} set to {}", key, seed);
    if (!WriteSeedBack(config, key, seed))
        return std::nullopt;
    return seed;
}

std::optional<std::uint32_t> GetRandomSeed(const std::string& key,
                                           const std::shared_ptr<config::Config>& config)
{
    return GetRandomSeed(key, config.get());
}

} // namespace talv
