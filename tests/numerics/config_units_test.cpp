/*
 * Checks how a configuration key becomes a number in a wanted unit: a plain number is taken as it
 * stands, text is parsed with its unit and converted, and the result is empty when nothing usable
 * is found. A text or number that is present but unusable is logged as an error once and marked in
 * the Config, where ReportUnreadableKeys finds it later. Those marks live in the Config object, so
 * repeated reads must use the same one to show that a message is not repeated. A LogCapture has to
 * exist before the reads whose messages it counts.
 */
#include "numerics/Units.h"

#include "config/Config.h"
#include "numerics/PhysicalTypes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using talv::eUnits;
using talv::test::LogCapture;

namespace
{

// Loads a new Config for each caller, so keys marked unreadable in one test do not affect another.
// The load is checked with EXPECT because ASSERT returns without a value and cannot be used in a
// function that returns one.
std::shared_ptr<talv::config::Config> Fixture()
{
    auto cfg = std::make_shared<talv::config::Config>();
    EXPECT_TRUE(cfg->LoadConfig(std::string(TALV_TEST_DATA_DIR) + "/numerics/units.cfg"));
    return cfg;
}

} // namespace

TEST(ConfigUnitValue, PlainNumberIsAlreadyInTheWantedUnit)
{
    const auto cfg = Fixture();
    LogCapture log;
    EXPECT_EQ(talv::ConfigUnitValue(cfg, eUnits::MetersPerSecond, "environment.surface.wind_plain"), 3.0);
    EXPECT_EQ(talv::ConfigUnitValue(cfg.get(), eUnits::Meters, std::string("platform.height")), 0.25);
    EXPECT_EQ(log.Size(), 0u);
}

TEST(ConfigUnitValue, TextIsParsedAndConverted)
{
    const auto cfg = Fixture();
    const auto wind = talv::ConfigUnitValue(cfg, eUnits::MetersPerSecond, "environment.surface.wind");
    ASSERT_TRUE(wind);
    EXPECT_NEAR(*wind, 3 * 0.5144444, 1e-15);
    // The current name is missing; the older name holds the text.
    EXPECT_EQ(
        talv::ConfigUnitValue(cfg, eUnits::Hertz, "sonars.projector.frequency", "sonars.projector.freq"),
        150000.0);
}

// The given names are searched for a number before text is considered: range_new holds text worth
// 5000 m, yet the 7.5 under range_old is returned when both names are passed.
TEST(ConfigUnitValue, NumberUnderAnOlderNameWinsOverText)
{
    const auto cfg = Fixture();
    EXPECT_EQ(talv::ConfigUnitValue(cfg, eUnits::Meters, "sonars.projector.range_new",
                                    "sonars.projector.range_old"),
              7.5);
    EXPECT_EQ(talv::ConfigUnitValue(cfg, eUnits::Meters, "sonars.projector.range_new"), 5000.0);
}

TEST(ConfigUnitValue, FailuresAndSilence)
{
    const auto cfg = Fixture();
    LogCapture log;
    EXPECT_FALSE(talv::ConfigUnitValue(cfg, eUnits::MetersPerSecond, "environment.surface.wind_bad_unit"));
    // A unit of another kind is refused once, naming the key, and the key ends the set-up.
    EXPECT_EQ(log.Texts(talv::eLogType::Error),
              std::vector<std::string>{"Configuration file - environment.surface.wind_bad_unit = \"3 Hz\" is "
                                       "given but cannot be read (Hz is not a unit of m/s)"});
    EXPECT_TRUE(cfg->IsUnreadable("environment.surface.wind_bad_unit"));
    // The report still returns false for the marked key but logs no second message, so the count
    // below stays at 1.
    EXPECT_FALSE(talv::config::ReportUnreadableKeys(*cfg));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "wind_bad_unit"), 1);

    // The message names the key that holds the text, as the file has it, not the first of the list.
    EXPECT_FALSE(talv::ConfigUnitValue(cfg, eUnits::MetersPerSecond, "environment.surface.gust",
                                       "environment.surface.wind_word"));
    EXPECT_EQ(
        log.Count(
            talv::eLogType::Error,
            "Configuration file - environment.surface.wind_word = \"strong\" is given but cannot be read"),
        1);
    EXPECT_EQ(log.Count(talv::eLogType::Error, "environment.surface.gust"), 0);

    // The log already holds the refusals above, so silence is measured against its present size.
    const std::size_t before = log.Size();
    EXPECT_FALSE(talv::ConfigUnitValue(cfg, eUnits::MetersPerSecond, "environment.surface.missing"));
    EXPECT_FALSE(talv::ConfigUnitValue(cfg, eUnits::Meters, "platform.flag")); // neither number nor text
    // The cast settles the pointer type, since a bare nullptr could stand for either the shared or
    // the raw pointer that the function accepts.
    EXPECT_FALSE(
        talv::ConfigUnitValue(static_cast<const talv::config::Config*>(nullptr), eUnits::Meters, "a"));
    EXPECT_EQ(log.Size(), before);
}

// Two readers of one key (an element's and its array's) say its refusal once, and both get nothing.
TEST(ConfigUnitValue, ARefusedTextIsSaidOnceHoweverOftenItIsRead)
{
    talv::config::Config cfg;
    // 1e999 is past the range of a double and becomes infinity, so wide is refused as a number and
    // shown as inf without quotes.
    ASSERT_TRUE(cfg.LoadConfigFromString("tilt = \"steep\";\nwide = 1e999;\n"));
    LogCapture log;
    for (int read = 0; read < 2; ++read)
    {
        EXPECT_FALSE(talv::ConfigUnitValue(&cfg, eUnits::Degrees, "tilt"));
        EXPECT_FALSE(talv::ConfigUnitValue(&cfg, eUnits::Meters, "wide"));
    }
    // Four failed reads leave two messages, in the order the keys were first read.
    EXPECT_EQ(log.Texts(talv::eLogType::Error),
              (std::vector<std::string>{"Configuration file - tilt = \"steep\" is given but cannot be read",
                                        "Configuration file - wide = inf is given but cannot be read"}));
}

TEST(ConfigUnitValue, LengthsAndAngles)
{
    const auto cfg = Fixture();
    const auto width = talv::ConfigLength(cfg, "platform.width");
    ASSERT_TRUE(width);
    // The width is given in feet: 10 x 0.3048 = 3.048 m.
    EXPECT_NEAR(width->m(), 3.048, 1e-15);
    EXPECT_EQ(talv::ConfigLength(cfg, "platform.height")->m(), 0.25);
    EXPECT_FALSE(talv::ConfigLength(cfg, "platform.depth"));

    const auto bearing = talv::ConfigAngle(cfg, "platform.bearing");
    ASSERT_TRUE(bearing);
    EXPECT_EQ(bearing->deg(), 45.0);
    EXPECT_EQ(bearing->rad(), 45.0 * 0.017453292519943295);
    const auto tilt = talv::ConfigAngle(cfg.get(), "platform.tilt");
    ASSERT_TRUE(tilt);
    // Half a radian is about 28.6479 degrees.
    EXPECT_NEAR(tilt->deg(), 0.5 * 180.0 / 3.141592653589793, 1e-12);
    LogCapture log;
    EXPECT_FALSE(talv::ConfigAngle(cfg, "platform.width"));
    // The two escaped bytes are the UTF-8 form of the degree sign.
    EXPECT_EQ(log.Count(talv::eLogType::Error, "(ft is not a unit of \xC2\xB0)"), 1);
}

TEST(ConfigUnitValue, ValuesThatAreNotFiniteAreRefused)
{
    talv::config::Config cfg;
    // Both texts hold finite numbers that overflow only on conversion: 1e308 km is 1e311 m and
    // 2e307 GHz is 2e316 Hz, past the double limit near 1.8e308.
    ASSERT_TRUE(cfg.LoadConfigFromString("far = \"1e308 km\";\nfast = \"2e307 GHz\";\nwide = 1e999;\n"));
    LogCapture log;
    EXPECT_FALSE(talv::ConfigUnitValue(&cfg, eUnits::Meters, "far"));
    EXPECT_FALSE(talv::ConfigUnitValue(&cfg, eUnits::Hertz, "fast"));
    EXPECT_FALSE(talv::ConfigLength(&cfg, "wide"));
    EXPECT_EQ(
        log.Texts(talv::eLogType::Error),
        (std::vector<std::string>{
            "Configuration file - far = \"1e308 km\" is given but cannot be read (1e+308 km is out of "
            "range in m)",
            "Configuration file - fast = \"2e307 GHz\" is given but cannot be read (2e+307 GHz is out of "
            "range in Hz)",
            "Configuration file - wide = inf is given but cannot be read"}));
    // Each was said where it was read: the report of unreadable keys says none of them again.
    EXPECT_FALSE(talv::config::ReportUnreadableKeys(cfg));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 3);
}
