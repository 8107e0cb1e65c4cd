#pragma once
// Test helper: a configuration store loaded from configuration text.

#include "config/Config.h"

#include <gtest/gtest.h>

#include <string>

namespace talv::test
{

inline config::Config ConfigFromText(const std::string& text)
{
    config::Config c;
    EXPECT_TRUE(c.LoadConfigFromString(text)) << text;
    return c;
}

} // namespace talv::test
