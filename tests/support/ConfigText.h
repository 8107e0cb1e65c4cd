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

// The error logged for a key whose value has the wrong form.
inline std::string WrongForm(const std::string& key)
{
    return "Configuration file - Key " + key + " holds a value of the wrong form and counts as missing";
}

} // namespace talv::test
