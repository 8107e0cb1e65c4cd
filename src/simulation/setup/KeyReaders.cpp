#include "simulation/setup/KeyReaders.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "numerics/Units.h"

#include <limits>

namespace talv
{

void WarnKeyForm(const config::Config* config, const std::string& key)
{
    if (config != nullptr && config->KeyExists(key))
        LogWarningFmt("Configuration file - Key {} holds a value of the wrong form and counts as missing",
                      key);
}

namespace
{

// The read's value, or a warning when the key is there but gave none.
template <typename T>
std::optional<T> Checked(std::optional<T> value, const config::Config* config, const std::string& key)
{
    if (!value)
        WarnKeyForm(config, key);
    return value;
}

} // namespace

std::optional<double> NumberKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyFloat(key) : std::nullopt, config, key);
}

std::optional<int> IntKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyInt(key) : std::nullopt, config, key);
}

std::optional<bool> BoolKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyBool(key) : std::nullopt, config, key);
}

std::optional<std::string> TextKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyString(key) : std::nullopt, config, key);
}

void WarnUnitKeyForm(const config::Config* config, const std::string& key)
{
    if (config != nullptr && !config->GetKeyFloat(key) && !config->GetKeyString(key))
        WarnKeyForm(config, key);
}

std::optional<Length> LengthKey(const config::Config* config, const std::string& key)
{
    const std::optional<Length> value = ConfigLength(config, key);
    if (!value)
        WarnUnitKeyForm(config, key);
    return value;
}

bool KeysReadable(const config::Config& config)
{
    for (const auto& [key, value] : config.UnreadableKeys(true))
        LogErrorFmt("Configuration file - {} = {} is given but cannot be read", key, value);
    return config.UnreadableKeys().empty();
}

bool WriteNumberKey(config::Config* config, const std::string& key, double value)
{
    return config != nullptr && config->DeleteKeyIfExists(key) && config->SetKeyFloat(key, value);
}

bool WriteIntegerKey(config::Config* config, const std::string& key, int value)
{
    return config != nullptr && config->DeleteKeyIfExists(key) && config->SetKeyInt(key, value);
}

bool WriteSeed(config::Config* config, const std::string& key, std::uint32_t seed)
{
    if (seed <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return WriteIntegerKey(config, key, static_cast<int>(seed));
    return WriteNumberKey(config, key, static_cast<double>(seed));
}

std::string StringOrDefault(config::Config& config, const std::string& key, const char* fallback,
                            const char* warning)
{
    if (auto value = config.GetKeyString(key))
        return *value;
    LogWarningFmt("{}", warning);
    config.SetKeyString(key, fallback);
    return fallback;
}

} // namespace talv
