/*
 * Checks how a random seed is taken from a configuration key: used as given, drawn at random,
 * filled in by default, or refused. A seed that is given out also stays under the key as a number,
 * so that running the saved configuration again repeats the same results. A refusal returns an
 * empty optional, logs an error and leaves no substitute seed in use. The tests therefore look at
 * three things together: the returned value, the key afterwards and the captured log.
 */
#include "numerics/Random.h"

#include "config/Config.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace
{
using talv::eLogType;
using talv::config::Config;

// A dotted path of several levels; the default has to be stored under it even though the
// configuration starts empty.
const std::string kKey = "environment.bottom.bathymetry.seed";

TEST(GetRandomSeed, MissingKeyGivesTheDefaultAndWritesItBack)
{
    Config config;
    talv::test::LogCapture log;
    const auto seed = talv::GetRandomSeed(kKey, &config);
    ASSERT_TRUE(seed.has_value());
    // The same number that talv::Random starts from when no seed is set.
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
    // A given seed and the default are logged as "set to", a random one as "drawn:", so the log
    // tells where the number came from.
    EXPECT_EQ(log.Count(eLogType::Normal, "Random number seed for " + kKey + " set to 42"), 1);
}

TEST(GetRandomSeed, GivenSeedBelowOneIsRefused)
{
    // Zero is the boundary case: the smallest seed accepted is 1.
    for (int value : {0, -1, -5})
    {
        Config config;
        ASSERT_TRUE(config.SetKey(kKey, value));
        // Created after the key is set, so the counts cover only what GetRandomSeed logs.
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
        // The plain call above still lists the key, which is what stops the set-up; with true, the
        // list is empty because the refusal is already in the log.
        EXPECT_TRUE(config.UnreadableKeys(true).empty()) << value;
    }
}

TEST(GetRandomSeed, SeedOfAnotherFormIsRefused)
{
    // A boolean, an array and a group: each is valid configuration text, so loading succeeds and
    // the refusal has to come from GetRandomSeed.
    for (const char* text : {"seed = true;", "seed = [1, 2];", "seed = { a = 1; };"})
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

TEST(GetRandomSeed, RandomTextDrawsASeedAndWritesItBackInItsPlace)
{
    // The word is recognised whatever its case.
    for (const char* text : {"random", "Random", "RANDOM"})
    {
        Config config;
        ASSERT_TRUE(config.SetKey(kKey, text));
        talv::test::LogCapture log;
        const auto seed = talv::GetRandomSeed(kKey, &config);
        ASSERT_TRUE(seed.has_value()) << text;
        // Drawn within the int range, so that the plain integer written back reads again.
        EXPECT_GE(*seed, 1u) << text;
        EXPECT_LE(*seed, 2147483647u) << text;
        // The key held text and must now hold an integer. If the text stayed, the next run would
        // draw a different seed.
        EXPECT_FALSE(config.GetKeyString(kKey).has_value()) << text;
        // The cast cannot change the value, since the seed was just checked to be at most
        // 2147483647.
        EXPECT_EQ(config.GetKeyInt(kKey), static_cast<int>(*seed)) << text;
        EXPECT_EQ(log.Count(eLogType::Normal,
                            "Random number seed for " + kKey + " drawn: " + std::to_string(*seed)),
                  1)
            << text;
        // The configuration written back gives the same seed again.
        EXPECT_EQ(talv::GetRandomSeed(kKey, &config), seed) << text;
    }
}

// Each seed as a configuration text would give it: the seed taken, or the refusal's words.
struct SSeedCase
{
    const char* m_Text;
    // Empty for a refused seed; compared directly with the returned optional.
    std::optional<std::uint32_t> m_Seed;
    // Null marks a seed that is taken. The loop branches on this field and then dereferences
    // m_Seed, so a row with null here must have a seed.
    const char* m_Refusal;
};

TEST(GetRandomSeed, SeedsAsWrittenAreTakenOrRefusedInTrueWords)
{
    // The table stores pointers from c_str(), so this string must outlive it and stay unmodified.
    const std::string neither = "Random seed - The seed given is neither a whole number of at least 1 nor "
                                "\"random\" (seed)";
    // The upper limit is tested on both sides: 4294967295, which is 2^32 - 1, is taken and
    // 4294967296 is refused. Fractions such as 2.5 are refused with a "Configuration file" message
    // instead of a "Random seed" one, so the expected words differ by the kind of mistake.
    const SSeedCase cases[] = {
        {"seed = 1;", 1u, nullptr},
        {"seed = 2147483647;", 2147483647u, nullptr},
        // Above the int range a seed is written as a 64-bit integer, as the parser advises, or as the
        // whole float earlier runs wrote back; both are taken up to the largest 32-bit value.
        {"seed = 4114868606L;", 4114868606u, nullptr},
        {"seed = 4294967295L;", 4294967295u, nullptr},
        {"seed = 4114868606.0;", 4114868606u, nullptr},
        {"seed = 7L;", 7u, nullptr},
        {"seed = 4294967296L;", std::nullopt,
         "Random seed - Seed of 4294967296 is above 4294967295, the largest seed; a seed is a whole number "
         "from 1 to 4294967295 or \"random\" (seed)"},
        {"seed = 1.0e12;", std::nullopt,
         "Random seed - Seed of 1000000000000 is above 4294967295, the largest seed; a seed is a whole "
         "number from 1 to 4294967295 or \"random\" (seed)"},
        {"seed = 0L;", std::nullopt,
         "Random seed - Seed of 0 is below 1; a seed is a whole number of at least 1 or \"random\" (seed)"},
        {"seed = -4114868606L;", std::nullopt,
         "Random seed - Seed of -4114868606 is below 1; a seed is a whole number of at least 1 or \"random\" "
         "(seed)"},
        {"seed = 4114868606.5;", std::nullopt, "Configuration file - seed = 4114868606.5 is not a whole number"},
        {"seed = 2.5;", std::nullopt, "Configuration file - seed = 2.5 is not a whole number"},
        {"seed = true;", std::nullopt, neither.c_str()},
        {"seed = [1, 2];", std::nullopt, neither.c_str()},
    };
    for (const SSeedCase& c : cases)
    {
        Config config;
        ASSERT_TRUE(config.LoadConfigFromString(c.m_Text)) << c.m_Text;
        talv::test::LogCapture log;
        const auto seed = talv::GetRandomSeed("seed", &config);
        EXPECT_EQ(seed, c.m_Seed) << c.m_Text;
        if (c.m_Refusal != nullptr)
        {
            EXPECT_EQ(log.Count(eLogType::Error, c.m_Refusal), 1) << c.m_Text;
            // Together with the check above, this shows that the expected refusal is the only
            // error; a second message for the same mistake would fail here.
            EXPECT_EQ(log.Count(eLogType::Error), 1) << c.m_Text;
            EXPECT_FALSE(config.UnreadableKeys().empty()) << c.m_Text;
            // A refused seed has nothing to save and load again.
            continue;
        }
        EXPECT_EQ(log.Count(eLogType::Error), 0) << c.m_Text;
        EXPECT_EQ(log.Count(eLogType::Normal, "Random number seed for seed set to " + std::to_string(*c.m_Seed)),
                  1)
            << c.m_Text;
        // What stays under the key gives the same seed when the configuration runs again.
        Config again;
        // Goes through the saved text, not the object in memory, so a large seed must also be
        // written in a form that the parser reads back without loss.
        ASSERT_TRUE(again.LoadConfigFromString(config.SaveConfigToString())) << c.m_Text;
        EXPECT_EQ(talv::GetRandomSeed("seed", &again), c.m_Seed) << c.m_Text;
    }
}

TEST(GetRandomSeed, OtherTextIsRefused)
{
    auto config = std::make_shared<Config>();
    // Digits in quotes are text, not a number, and are not converted.
    ASSERT_TRUE(config->SetKey(kKey, "12"));
    talv::test::LogCapture log;
    // Passes the shared pointer itself, where the tests above pass a raw pointer.
    EXPECT_FALSE(talv::GetRandomSeed(kKey, config).has_value());
    EXPECT_EQ(log.Count(eLogType::Error, "Random seed " + kKey + " key value of 12 is invalid"), 1);
    EXPECT_EQ(config->GetKeyString(kKey), std::string("12"));
}

TEST(GetRandomSeed, NoConfigurationIsAnError)
{
    talv::test::LogCapture log;
    // The cast gives the null a type, so that the raw pointer form is the one called.
    EXPECT_FALSE(talv::GetRandomSeed(kKey, static_cast<Config*>(nullptr)).has_value());
    EXPECT_EQ(log.Count(eLogType::Error, "Config file - Internal error with random number seed"), 1);
}

TEST(GetRandomSeed, FailedWriteBackGivesNoSeed)
{
    // The configuration exists but cannot store the seed. Handing out the default anyway would
    // start a run that its saved configuration does not describe.
    Config config;
    talv::test::LogCapture log;
    // Not a valid setting name, so the default cannot be stored under it.
    EXPECT_FALSE(talv::GetRandomSeed("noise.9 seed!", &config).has_value());
    // The same words as for a null configuration, so the message alone does not tell the two
    // causes apart.
    EXPECT_EQ(log.Count(eLogType::Error, "Config file - Internal error with random number seed"), 1);
}

} // namespace
