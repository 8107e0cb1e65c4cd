#include "numerics/Random.h"

#include "config/Config.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using talv::eLogType;
using talv::config::Config;

const std::string kKey = "environment.bottom.bathymetry.seed";

TEST(GetRandomSeed, MissingKeyGivesTheDefaultAndWritesItBack)
{
    Config config;
    talv::test::LogCapture log;
    const auto seed = talv::GetRandomSeed(kKey, &config);
    ASSERT_TRUE(seed.has_value());
    EXPECT_EQ(*seed, 314159u);
    EXPECT_EQ(config.GetKeyInt(kKey), 314159);
    EXPECT_EQ(log.Count(eLogType::Normal, "Random number seed for " + kKey + " set to 314159"), 1);
}

TEST(GetRandomSeed, PositiveIntegerIsUsed)
{
    Config config;
    ASSERT_TRUE(config.SetKey(kKey, 42));
    talv::test::LogCapture log;
    EXPECT_EQ(talv::GetRandomSeed(kKey, &config), 42u);
    EXPECT_EQ(config.GetKeyInt(kKey), 42);
    EXPECT_EQ(log.Count(eLogType::Normal, "Random number seed for " + kKey + " set to 42"), 1);
}

TEST(GetRandomSeed, GivenSeedBelowOneIsRefused)
{
    for (int value : {0, -1, -5})
    {
        Config config;
        ASSERT_TRUE(config.SetKey(kKey, value));
        talv::test::LogCapture log;
        EXPECT_FALSE(talv::GetRandomSeed(kKey, &config).has_value()) << value;
        EXPECT_EQ(config.GetKeyInt(kKey), value) << "the value given stays";
        EXPECT_EQ(log.Count(eLogType::Error, "Random seed - Seed of " + std::to_string(value) +
                                                 " is below 1; a seed is a whole number of at least 1 or "
                                                 "\"random\" (" +
                                                 kKey + ")"),
                  1)
            << value;
        EXPECT_EQ(log.Count(eLogType::Warning), 0) << value;
        // The set-up ends on it, and it is not reported a second time.
        EXPECT_FALSE(config.UnreadableKeys().empty()) << value;
        EXPECT_TRUE(config.UnreadableKeys(true).empty()) << value;
    }
}

TEST(GetRandomSeed, SeedOfAnotherFormIsRefused)
{
    for (const char* text : {"seed = 2.5;", "seed = true;", "seed = [1, 2];"})
    {
        Config config;
        ASSERT_TRUE(config.LoadConfigFromString(text));
        talv::test::LogCapture log;
        EXPECT_FALSE(talv::GetRandomSeed("seed", &config).has_value()) << text;
        EXPECT_EQ(log.Count(eLogType::Error, "Random seed - The seed given is neither a whole number of at "
                                             "least 1 nor \"random\" (seed)"),
                  1)
            << text;
        EXPECT_FALSE(config.UnreadableKeys().empty()) << text;
    }
    // A whole number written with a decimal point is a whole number.
    Config whole;
    ASSERT_TRUE(whole.LoadConfigFromString("seed = 7.0;"));
    EXPECT_EQ(talv::GetRandomSeed("seed", &whole), 7u);
}

TEST(GetRandomSeed, RandomTextDrawsAFreshSeedWithoutWritingBack)
{
    for (const char* text : {"random", "Random", "RANDOM"})
    {
        Config config;
        ASSERT_TRUE(config.SetKey(kKey, text));
        talv::test::LogCapture log;
        EXPECT_TRUE(talv::GetRandomSeed(kKey, &config).has_value()) << text;
        EXPECT_EQ(config.GetKeyString(kKey), std::string(text));
        EXPECT_EQ(log.Size(), 0u);
    }
}

TEST(GetRandomSeed, OtherTextIsRefused)
{
    auto config = std::make_shared<Config>();
    ASSERT_TRUE(config->SetKey(kKey, "12"));
    talv::test::LogCapture log;
    EXPECT_FALSE(talv::GetRandomSeed(kKey, config).has_value());
    EXPECT_EQ(log.Count(eLogType::Error, "Random seed " + kKey + " key value of 12 is invalid"), 1);
    EXPECT_EQ(config->GetKeyString(kKey), std::string("12"));
}

TEST(GetRandomSeed, NoConfigurationIsAnError)
{
    talv::test::LogCapture log;
    EXPECT_FALSE(talv::GetRandomSeed(kKey, static_cast<Config*>(nullptr)).has_value());
    EXPECT_EQ(log.Count(eLogType::Error, "Config file - Internal error with random number seed"), 1);
}

TEST(GetRandomSeed, FailedWriteBackGivesNoSeed)
{
    Config config;
    talv::test::LogCapture log;
    // Not a valid setting name, so the default cannot be stored under it.
    EXPECT_FALSE(talv::GetRandomSeed("noise.9 seed!", &config).has_value());
    EXPECT_EQ(log.Count(eLogType::Error, "Config file - Internal error with random number seed"), 1);
}

} // namespace
