#pragma once
// Test helper: a configuration store loaded from configuration text.

#include "config/Config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace talv::test
{

inline config::Config ConfigFromText(const std::string& text)
{
    config::Config c;
    EXPECT_TRUE(c.LoadConfigFromString(text)) << text;
    return c;
}

/// The same, held by a shared pointer as engines and models take it.
inline std::shared_ptr<config::Config> SharedConfigFromText(const std::string& text)
{
    auto c = std::make_shared<config::Config>();
    EXPECT_TRUE(c->LoadConfigFromString(text)) << text;
    return c;
}

// The one error logged for a key whose value has the wrong form, given as `value` is written.
inline std::string WrongForm(const std::string& key, const std::string& value)
{
    return "Configuration file - " + key + " = " + value + " is given but cannot be read";
}

} // namespace talv::test
