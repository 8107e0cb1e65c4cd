// Configuration text as a file or an embedded text would hold it.

#include "support/ConfigOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const std::string text(reinterpret_cast<const char*>(data), size);
    talv::config::Config config;
    if (config.LoadConfigFromString(text))
    {
        talv::fuzz::CheckConfigRoundTrip(config);
    }
    return 0;
}
