// Configuration text as a file or an embedded text would hold it.

#include "support/ConfigOracle.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace
{

// Every key read first as a kind it may not hold, then by the getter of the kind it holds: a read that
// takes the value clears the refused one, so no key a getter gave a value for counts as unreadable. A
// key then marked counts, and is given out once.
void CheckUnreadableKeys(const talv::config::Config& config)
{
    const talv::config::ConfigPairs pairs = config.GetAllKeys();
    std::set<std::string> taken;
    for (const auto& pair : pairs)
    {
        const std::string& key = pair.first;
        (void)config.GetKeyBool(key);
        (void)config.GetKeyFloatVector(key);
        bool bTaken = false;
        switch (pair.second.index())
        {
        case 0:
            bTaken = config.GetKeyBool(key).has_value();
            break;
        case 1:
            bTaken = config.GetKeyInt(key).has_value();
            break;
        case 2:
            bTaken = config.GetKeyFloat(key).has_value();
            break;
        case 3:
            bTaken = config.GetKeyString(key).has_value();
            break;
        case 4:
            bTaken = config.GetKeyIntVector(key).has_value();
            break;
        case 5:
            bTaken = config.GetKeyFloatVector(key).has_value();
            break;
        default:
            bTaken = config.GetKeyMatrix(key).has_value();
            break;
        }
        if (bTaken)
            taken.insert(key);
    }
    for (const auto& entry : config.UnreadableKeys())
    {
        if (taken.count(entry.first) != 0)
            std::abort();
    }
    if (!pairs.empty())
    {
        const std::string& key = pairs.front().first;
        config.MarkUnreadable(key);
        const auto keys = config.UnreadableKeys(true);
        const auto marked =
            std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
        if (marked == keys.end() || !config.UnreadableKeys(true).empty())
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
