// Configuration text as a file or an embedded text would hold it.

#include "support/ConfigOracle.h"

#include <cstdlib>
#include <variant>

namespace
{

// Every key read first as a kind it may not hold, then as the kind it holds: a read that takes the
// value clears the refused one, so no key counts as unreadable. A key then marked counts.
void CheckUnreadableKeys(const talv::config::Config& config)
{
    const talv::config::ConfigPairs pairs = config.GetAllKeys();
    for (const auto& pair : pairs)
    {
        const std::string& key = pair.first;
        (void)config.GetKeyBool(key);
        (void)config.GetKeyFloatVector(key);
        switch (pair.second.index())
        {
        case 0:
            (void)config.GetKeyBool(key);
            break;
        case 1:
            (void)config.GetKeyInt(key);
            break;
        case 2:
            (void)config.GetKeyFloat(key);
            break;
        case 3:
            (void)config.GetKeyString(key);
            break;
        case 4:
            (void)config.GetKeyIntVector(key);
            break;
        case 5:
            (void)config.GetKeyFloatVector(key);
            break;
        default:
            (void)config.GetKeyMatrix(key);
            break;
        }
    }
    if (!config.UnreadableKeys().empty())
        std::abort();
    if (!pairs.empty())
    {
        config.MarkUnreadable(pairs.front().first);
        const auto keys = config.UnreadableKeys(true);
        if (keys.size() != 1 || keys.front().first != pairs.front().first ||
            !config.UnreadableKeys(true).empty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const std::string text(reinterpret_cast<const char*>(data), size);
    talv::config::Config config;
    if (config.LoadConfigFromString(text))
    {
        talv::fuzz::CheckConfigRoundTrip(config);
        CheckUnreadableKeys(config);
    }
    return 0;
}
