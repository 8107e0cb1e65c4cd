#pragma once
// Oracle of the configuration targets: a loaded store's text form must load again and give the same
// text, so no value changes or vanishes between a result file and the next run.

#include "config/Config.h"
#include "support/FuzzSupport.h"

namespace talv::fuzz
{

inline void CheckConfigRoundTrip(const config::Config& loaded)
{
    const std::string text = config::ConfigAsString(loaded);
    config::Config again;
    TALV_FUZZ_CHECK(again.LoadConfigFromString(text));
    TALV_FUZZ_CHECK(config::ConfigAsString(again) == text);
}

} // namespace talv::fuzz
