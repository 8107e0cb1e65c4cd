// Platform creation from configuration keys: motion, ping schedule, write-backs, and the depth and
// ping-count limits.

#include "simulation/setup/PlatformSetup.h"

#include "config/Config.h"
#include "platform/MotionLinear.h"
#include "platform/MotionUserPath.h"
#include "platform/PingController.h"
#include "platform/Platform.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using talv::eLogType;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;

namespace
{

// A value the creation writes back into the configuration.
struct WriteBack
{
    // The full dotted path, such as "platforms.projector.num_pings", not a name relative to the
    // prefix of the case, because it is looked up directly in the configuration.
    std::string key;
    // One of these three optionals is set by each helper below, and the one that is set decides
    // which typed getter reads the key back.
    std::optional<double> number;
    std::optional<int> integer;
    std::optional<std::string> text;
};

// One row of the creation table. Rows are filled by position, so the last two members can be left
// out, but a row that needs a prefix must also state timeSeries before it.
struct Case
{
    const char* name;
    std::string platforms; // body of the platforms group
    // Whether a platform is returned; a refusal shows as a null pointer.
    bool ok;
    // The severity the message must be logged with. An accepted set-up can still expect a Warning
    // or a Note, for instance where a default is taken.
    eLogType kind;
    std::string message; // an entry of this kind that must be logged ("" for none)
    std::vector<WriteBack> writeBacks;
    // Changes what a missing ping count means: a time series run takes one ping with a warning, an
    // imaging run is refused.
    bool timeSeries = false;
    // The group the keys are read from, with its closing dot, since key names are joined straight
    // onto it: "platforms.receiver." and speed give platforms.receiver.speed in the messages.
    const char* prefix = "platforms.";
};

// For real values such as a bearing or a spacing. The other two members stay empty, so the table
// loop reads this key with the float getter alone.
WriteBack Num(const std::string& key, double v)
{
    return {key, v, std::nullopt, std::nullopt};
}
// For counts. A ping count is checked through the integer getter, so it has to be stored in a form
// that getter reads as the same whole number.
WriteBack Int(const std::string& key, int v)
{
    return {key, std::nullopt, v, std::nullopt};
}
// For names, such as the ping rate type chosen when none is given.
WriteBack Text(const std::string& key, const std::string& v)
{
    return {key, std::nullopt, std::nullopt, v};
}

// A valid moving track without a position or a ping schedule; the trailing blank lets a case
// append its own keys. With uniform distance such a track is centred on the origin, so 8 pings 2e6
// m apart reach 7e6 m to either side and stay within the bound of 1e7 m. With uniform time it
// starts at x = 0 instead, which is why the timed case is refused at its last ping and not at its
// first.
const std::string kLinear = "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = 1.0; ";

// Runs each row through ReadPlatform with its own configuration and its own log, then checks three
// results: whether a platform came back, what was logged, and what was stored in the
// configuration. A new row needs no new code as long as it fits these three checks.
TEST(PlatformSetup, CreationMessagesAndWriteBacks)
{
    // The water is 20 m deep for all rows, so an altitude of 5 m is accepted and one of 30 m would
    // lie above the surface. A total travel of 10 m at 3 m spacing gives 4 pings, at 0, 3, 6 and 9
    // m along the track. Where a position is given the track starts there: 8 pings 1e308 m apart
    // put the last one at 7 x 1e308 m, which overflows a double and is reported as inf.
    const std::vector<Case> cases = {
        {"no motion",
         "num_pings = 3;",
         false,
         eLogType::Error,
         "Configuration file - No motion type specified (platforms.motion); the motions are \"Linear\", "
         "\"Stationary\", \"User Path\"",
         {}},
        {"unknown motion",
         "motion = \"Spiral\";",
         false,
         eLogType::Error,
         "Configuration file - Invalid motion type (\"Spiral\") specified (platforms.motion); the motions "
         "are "
         "\"Linear\", \"Stationary\", \"User Path\"",
         {}},
        {"no depth",
         "motion = \"Linear\"; num_pings = 3; dping = 1.0;",
         false,
         eLogType::Error,
         "Configuration file - Vehicle depth or altitude must be set (platforms.depth or platforms.altitude)",
         {}},
        {"depth and altitude",
         "motion = \"Linear\"; depth = 5.0; altitude = 5.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Configuration file - Cannot set both vehicle depth and altitude (platforms.depth, "
         "platforms.altitude)",
         {}},
        {"negative altitude",
         "motion = \"Linear\"; altitude = -1.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Vehicle altitude must be ≥0 (-1 given) (platforms.altitude)",
         {}},
        {"out of the water",
         "motion = \"Linear\"; altitude = 30.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Vehicle altitude of 30 m takes the vehicle out of the water (depth of 20 m) (platforms.altitude)",
         {}},
        {"altitude",
         "motion = \"Linear\"; altitude = 5.0; num_pings = 3; dping = 1.0; bearing = 0.0;",
         true,
         eLogType::Normal,
         "Using vehicle altitude of 5 m in a water depth of 20 m",
         {}},
        {"bearing default",
         "motion = \"Linear\"; depth = 10.0; num_pings = 3; dping = 1.0;",
         true,
         eLogType::Note,
         "Configuration file - Vehicle bearing not specified...using default of 90°",
         {Num("platforms.bearing", 90.0)}},
        {"speed",
         "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = 1.5; num_pings = 3; dping = 1.0;",
         true,
         eLogType::Normal,
         "Vehicle speed: 1.5 m/s",
         {}},
        // A speed given lies in 0 to 100 m/s or ends the set-up naming its key.
        {"negative speed",
         "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = -1.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Platform - Speed of -1 m/s is outside 0 to 100 m/s (platforms.speed)",
         {}},
        {"fastest speed",
         "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = 100.0; num_pings = 3; dping = 1.0;",
         true,
         eLogType::Normal,
         "Vehicle speed: 100 m/s",
         {}},
        {"speed just too fast",
         "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = 100.5; num_pings = 3; dping = 1.0;",
         false,
         eLogType::Error,
         "Platform - Speed of 100.5 m/s is outside 0 to 100 m/s (platforms.speed)",
         {}},
        {"speed with a unit name",
         "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = \"150 m/s\"; num_pings = 3; "
         "dping = 1.0;",
         false,
         eLogType::Error,
         "Platform - Speed of 150 m/s is outside 0 to 100 m/s (platforms.speed)",
         {}},
        {"second platform of a time series beyond the speed of sound",
         "receiver = { motion = \"Linear\"; position = [500.0, 0.0, 10.0]; bearing = 0.0; speed = 1e6; };",
         false,
         eLogType::Error,
         "Platform - Speed of 1000000 m/s is outside 0 to 100 m/s (platforms.receiver.speed)",
         {},
         true,
         "platforms.receiver."},
        {"rate type default (moving)",
         kLinear + "num_pings = 3; dping = 1.0;",
         true,
         eLogType::Normal,
         "Configuration file - No ping rate type specified. Choosing uniform distance.",
         {Text("platforms.ping_rate_type", "Uniform Distance")}},
        {"rate type default (stationary)",
         "motion = \"Stationary\"; depth = 5.0; num_pings = 2; dping = 0.5;",
         true,
         eLogType::Normal,
         "Configuration file - No ping rate type specified. Choosing uniform time.",
         {Text("platforms.ping_rate_type", "Uniform Time")}},
        {"unknown ping controller",
         kLinear + "ping_rate_type = \"Sometimes\"; num_pings = 3;",
         false,
         eLogType::Error,
         "Could not create ping controller \"Sometimes\" (platforms.ping_rate_type); the ping rate types are "
         "\"Uniform Distance\", \"Uniform Time\", \"User Times\"",
         {}},
        {"neither count nor travel",
         kLinear + "dping = 1.0;",
         false,
         eLogType::Error,
         "Must specify number of pings (platforms.num_pings) or total travel distance "
         "(platforms.total_travel)",
         {}},
        {"travel",
         kLinear + "dping = 3.0; total_travel = 10.0;",
         true,
         eLogType::Normal,
         "Number of pings = 4",
         {Int("platforms.num_pings", 4)}},
        {"negative travel",
         kLinear + "dping = 3.0; total_travel = -2.0;",
         false,
         eLogType::Error,
         "Travel distance in platforms.total_travel must be > 0 (-2 given)",
         {}},
        {"dping default",
         kLinear + "num_pings = 5;",
         true,
         eLogType::Warning,
         "Configuration file - Distance between pings not specified...using default of 1 m",
         {Num("platforms.dping", 1.0)}},
        {"dping default, one ping",
         kLinear + "num_pings = 1;",
         true,
         eLogType::Normal,
         "Distance between pings = 1 m",
         {Num("platforms.dping", 1.0)}},
        {"distance with stationary",
         "motion = \"Stationary\"; depth = 5.0; ping_rate_type = \"Uniform Distance\"; num_pings = 2;",
         false,
         eLogType::Error,
         "Cannot use constant distance ping controller with stationary motion controller "
         "(platforms.ping_rate_type, platforms.motion)",
         {}},
        {"uniform time with overlap",
         kLinear + "ping_rate_type = \"Uniform Time\"; num_pings = 2; sas_overlap = 2;",
         false,
         eLogType::Error,
         "Cannot use the uniform time ping controller with the platforms.sas_overlap key present "
         "(platforms.sas_overlap, platforms.ping_rate_type)",
         {}},
        {"time default",
         kLinear + "ping_rate_type = \"Uniform Time\"; num_pings = 2;",
         true,
         eLogType::Note,
         "Configuration file - Time between ping not specified...using default of 1",
         {Num("platforms.dping", 1.0)}},
        {"time",
         kLinear + "ping_rate_type = \"Uniform Time\"; num_pings = 2; dping = 0.1;",
         true,
         eLogType::Normal,
         "Time between pings = 100 ms",
         {}},
        {"no count (imaging)",
         "motion = \"Stationary\"; depth = 5.0; dping = 0.5;",
         false,
         eLogType::Error,
         "Number of pings not specified in platforms.num_pings",
         {}},
        {"no count (time series)",
         "depth = 5.0; projector = { motion = \"Stationary\"; dping = 0.5; };",
         true,
         eLogType::Warning,
         "Number of pings not specified in platforms.projector.num_pings...using default of 1",
         {Int("platforms.projector.num_pings", 1)},
         true,
         "platforms.projector."},
        {"path cut",
         "motion = \"User Path\"; num_pings = 4; path = ("
         "(0.0,0.0,5.0,0.0,0.0,0.0), (1.0,0.0,5.0,0.0,0.0,0.0), (2.0,0.0,5.0,0.0,0.0,0.0), "
         "(3.0,0.0,5.0,0.0,0.0,0.0), (4.0,0.0,5.0,0.0,0.0,0.0), (5.0,0.0,5.0,0.0,0.0,0.0), "
         "(6.0,0.0,5.0,0.0,0.0,0.0), (7.0,0.0,5.0,0.0,0.0,0.0), (8.0,0.0,5.0,0.0,0.0,0.0), "
         "(9.0,0.0,5.0,0.0,0.0,0.0));",
         true,
         eLogType::Normal,
         "Number of pings = 4",
         {}},
        {"path longer count",
         "motion = \"User Path\"; num_pings = 20; path = ((0.0,0.0,5.0,0.0,0.0,0.0), "
         "(0.0,2.0,5.0,0.0,0.0,0.0));",
         true,
         eLogType::Warning,
         "platforms.num_pings key has more pings than platforms.navigation provides",
         {}},
        {"path short rows",
         "motion = \"User Path\"; num_pings = 2; path = ((0.0,0.0,5.0,0.0,0.0));",
         false,
         eLogType::Error,
         "Path provided in platforms.path is missing entries; a row holds x, y, z, roll, pitch and yaw "
         "(platforms.path)",
         {}},
        {"empty path file",
         "motion = \"User Path\"; num_pings = 2; path_file = \"\";",
         false,
         eLogType::Error,
         "User path specified but no path provided (platforms.path_file)",
         {}},
        {"no path",
         "motion = \"User Path\"; num_pings = 2;",
         false,
         eLogType::Error,
         "User-defined motion specified, but no path provided. Use platforms.path or platforms.path_file. "
         "(platforms.path or platforms.path_file)",
         {}},
        {"negative path count",
         "motion = \"User Path\"; num_pings = -3; path = ((0.0,0.0,5.0,0.0,0.0,0.0));",
         false,
         eLogType::Error,
         "Platform - number of pings of -3 is below 1 (platforms.num_pings)",
         {}},
        // Values given but not accepted, named by their keys.
        {"no pings",
         kLinear + "num_pings = 0; dping = 1.0;",
         false,
         eLogType::Error,
         "Platform - number of pings of 0 is below 1 (platforms.num_pings)",
         {}},
        {"no pings (time series)",
         "depth = 5.0; projector = { motion = \"Stationary\"; num_pings = 0; };",
         false,
         eLogType::Error,
         "Platform - number of pings of 0 is below 1 (platforms.projector.num_pings)",
         {},
         true,
         "platforms.projector."},
        {"no spacing",
         kLinear + "num_pings = 3; dping = 0.0;",
         false,
         eLogType::Error,
         "Platform - Ping spacing of 0 m is not a finite number above 0 (platforms.dping)",
         {}},
        {"negative interval",
         kLinear + "ping_rate_type = \"Uniform Time\"; num_pings = 3; dping = -0.1;",
         false,
         eLogType::Error,
         "Platform - Time between pings of -0.1 s is not a finite number above 0 (platforms.dping)",
         {}},
        // Tracks whose start, spacing and count are each in bounds but together are not.
        {"start beyond the bound",
         "motion = \"Linear\"; position = [1e308, 0.0, 10.0]; num_pings = 3; dping = 1.0;",
         false,
         eLogType::Error,
         "Platform - the first ping is at (1e+308, 0, 10) m, beyond 10000000 m of the origin "
         "(platforms.position)",
         {}},
        {"spacing beyond the bound",
         "motion = \"Linear\"; position = [0.0, 0.0, 10.0]; bearing = 0.0; num_pings = 8; dping = 1e308;",
         false,
         eLogType::Error,
         "Platform - the last ping is at (inf, 0, 10) m, beyond 10000000 m of the origin "
         "(platforms.position, platforms.dping, platforms.num_pings)",
         {}},
        // Centred: half of 7 x 3e6 m before the start, half after.
        {"centred track beyond the bound",
         kLinear + "num_pings = 8; dping = 3e6;",
         false,
         eLogType::Error,
         "Platform - the first ping is at (-1.05e+07, 0, 10) m, beyond 10000000 m of the origin "
         "(platforms.depth, platforms.dping, platforms.num_pings)",
         {}},
        {"centred track within the bound",
         kLinear + "num_pings = 8; dping = 2e6;",
         true,
         eLogType::Normal,
         "Number of pings = 8",
         {}},
        // 1 m/s for 2 x 1e8 s.
        {"timed track beyond the bound",
         kLinear + "ping_rate_type = \"Uniform Time\"; num_pings = 3; dping = 1e8;",
         false,
         eLogType::Error,
         "Platform - the last ping is at (2e+08, 0, 10) m, beyond 10000000 m of the origin "
         "(platforms.depth, platforms.speed, platforms.dping, platforms.num_pings)",
         {}},
        {"ping times beyond the bound",
         "motion = \"Stationary\"; depth = 5.0; ping_rate_type = \"Uniform Time\"; num_pings = 3; "
         "dping = 6e8;",
         false,
         eLogType::Error,
         "Platform - the last ping at 1.2e+09 s is beyond 1000000000 s of the start (platforms.dping, "
         "platforms.num_pings)",
         {}},
        // 1 m at 1e-12 m/s: 1e12 s between pings.
        {"crawling track",
         "motion = \"Linear\"; depth = 10.0; speed = 1e-12; num_pings = 2; dping = 1.0;",
         false,
         eLogType::Error,
         "Platform - the last ping at 1e+12 s is beyond 1000000000 s of the start (platforms.dping, "
         "platforms.num_pings, platforms.speed)",
         {}},
        {"user times beyond the bound",
         kLinear + "ping_rate_type = \"User Times\"; ping_times = [0.0, 2e9];",
         false,
         eLogType::Error,
         "Platform - the last ping at 2e+09 s is beyond 1000000000 s of the start (platforms.ping_times)",
         {}},
        {"path beyond the bound",
         "motion = \"User Path\"; num_pings = 2; path = ((0.0,0.0,5.0,0.0,0.0,0.0), "
         "(2e7,0.0,5.0,0.0,0.0,0.0));",
         false,
         eLogType::Error,
         "Platform - point 2 of the path is at (2e+07, 0, 5) m, beyond 10000000 m of the origin "
         "(platforms.path)",
         {}},
        {"times list over file",
         kLinear +
             "ping_rate_type = \"User Times\"; ping_times = [0.0, 0.5]; ping_times_file = \"times.txt\";",
         true,
         eLogType::Warning,
         "Both platforms.ping_times and platforms.ping_times_file specified. Using platforms.ping_times.",
         {}},
        {"times both empty",
         kLinear + "ping_rate_type = \"User Times\"; ping_times = []; ping_times_file = \"\";",
         false,
         eLogType::Error,
         "User time ping controller specified but no ping times provided (platforms.ping_times or "
         "platforms.ping_times_file)",
         {}},
        {"stop and hop",
         kLinear + "num_pings = 2; dping = 1.0;",
         true,
         eLogType::Normal,
         "Using stop-and-hop approximation",
         {}},
    };
    // The rows share no state, so their order is free and a failed expectation in one does not
    // stop those after it.
    for (const auto& c : cases)
    {
        // The body is wrapped in the platforms group here, so a case for a second platform nests
        // its own group inside the body and points its prefix at it. The configuration is held in
        // a shared pointer because it is changed by the creation and read again below.
        auto config = SharedConfigFromText("platforms = { " + c.platforms + " };");
        // Made anew for each row, and before the creation, so that the counts below cover this
        // row's messages and none from an earlier one.
        LogCapture log;
        // The 20.0 is the water depth in metres, the figure that the altitude messages repeat and
        // that altitudes are subtracted from.
        const auto platform =
            talv::ReadPlatform(config, "Vehicle", c.prefix, 20.0, c.timeSeries, talv::EpochTimeMs());
        // A plain expectation is enough because the platform is not dereferenced in this loop; the
        // log is still checked when the result is the wrong one, which helps to see why.
        EXPECT_EQ(platform != nullptr, c.ok) << c.name;
        if (!c.message.empty())
        {
            // The name and the expected text are printed on failure, as nothing else would tell
            // which row of the table was running.
            EXPECT_TRUE(log.Has(c.kind, c.message)) << c.name << ": " << c.message;
        }
        if (!c.ok)
        {
            // Holds apart from the message check: a refusal has to leave at least one error in the
            // log, so a null platform is never returned in silence, even for a row that expects no
            // particular text.
            EXPECT_GE(log.Count(eLogType::Error), 1) << c.name;
        }
        // Defaults and derived counts are stored under the key they stand in for, so later readers
        // of the configuration find the value the platform was built with.
        for (const auto& w : c.writeBacks)
        {
            if (w.number)
            {
                // Compared without a tolerance: the defaults written, 90 and 1, are exact in
                // binary, so a difference means another value or a missing key.
                EXPECT_EQ(config->GetKeyFloat(w.key), w.number) << c.name << " " << w.key;
            }
            if (w.integer)
            {
                // The travel row ends here with 4, a count that the configuration did not hold
                // before the creation.
                EXPECT_EQ(config->GetKeyInt(w.key), w.integer) << c.name << " " << w.key;
            }
            if (w.text)
            {
                EXPECT_EQ(config->GetKeyString(w.key), w.text) << c.name << " " << w.key;
            }
        }
    }
}

// Three path points against a count of two: the surplus point must go from the stored matrix as
// well as from the platform, or later readers of platforms.path would see more points than there
// are pings.
TEST(PlatformSetup, PathMatrixIsCutAndWrittenBack)
{
    auto config = SharedConfigFromText("platforms = { motion = \"User Path\"; num_pings = 2; path = "
                                       "((0.0,0.0,5.0,0.0,0.0,0.0), (3.0,4.0,5.0,0.0,0.0,0.0), "
                                       "(9.0,9.0,5.0,0.0,0.0,0.0)); };");
    const auto platform =
        talv::ReadPlatform(config, "Vehicle", "platforms.", 20.0, false, talv::EpochTimeMs());
    // Fatal, because the platform is dereferenced further down.
    ASSERT_NE(platform, nullptr);
    // Six columns, for x, y, z, roll, pitch and yaw of each point.
    const auto kept = config->GetKeyMatrix("platforms.path", 6);
    // The matrix is dereferenced next, so an unreadable or missing key has to end the test here.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rows(), 2);
    // Row 1, column 1 is the y of the second point, counting from zero. A value of 4 shows that
    // the leading points were kept; had the cut been made at the front, this would be the 9 of the
    // third point.
    EXPECT_DOUBLE_EQ((*kept)(1, 1), 4.0);
    // The spacing of a user path is the distance between its first two points: |(3, 4, 0)| = 5.
    EXPECT_DOUBLE_EQ(platform->DeltaPing(), 5.0);
    // The ping limit follows the rows that were kept, not the three that were given.
    EXPECT_EQ(platform->MaxPings(), 2);
}

// Without a position, the start is worked out from the length of the track: 4 gaps of 2 m make 8
// m, so the pings run from y = -4 to y = 4 m with the middle one at the origin.
TEST(PlatformSetup, CentredStraightTrack)
{
    // 5 pings 2 m apart on bearing 90: the start is the yaw-90 rotation of (-4, 0, depth) = (0, -4, 10).
    auto config = SharedConfigFromText("platforms = { motion = \"Linear\"; depth = 10.0; bearing = 90.0; "
                                       "speed = 1.0; num_pings = 5; dping = 2.0; };");
    // The water is 50 m deep here, which leaves the depth of 10 m well inside it.
    const auto platform =
        talv::ReadPlatform(config, "Vehicle", "platforms.", 50.0, false, talv::EpochTimeMs());
    ASSERT_NE(platform, nullptr);
    // The start position and the hop settings are read through the linear controller, so the
    // general pointer is cast down. The cast gives null for a controller of another type, hence
    // the fatal check before the first use.
    auto linear = std::dynamic_pointer_cast<talv::LinearMotionController>(platform->GetMotionController());
    ASSERT_NE(linear, nullptr);
    // A tolerance is needed because the cosine of 90 degrees is not exactly zero in floating
    // point: 4 m times about 6e-17 leaves a tiny remainder in x.
    EXPECT_NEAR(linear->StartPos().x(), 0.0, 1e-12);
    EXPECT_NEAR(linear->StartPos().y(), -4.0, 1e-12);
    EXPECT_NEAR(linear->StartPos().z(), 10.0, 1e-12);
    // The hop from ping to ping is the dping of the configuration, in metres.
    EXPECT_DOUBLE_EQ(linear->StopHopDistance(), 2.0);
    EXPECT_TRUE(linear->IsStopHop());
    // No ping rate type is given, and a moving platform then defaults to uniform distance, so the
    // hops are counted by distance. The schedules by time are covered by the next test.
    EXPECT_FALSE(linear->IsStopHopByTime());
}

// Covers the two schedules that are given in seconds, for which the place of a ping has to be
// derived from the speed and not from a spacing.
TEST(PlatformSetup, TimeScheduledTrackHopsBySpeedTimesPingTime)
{
    // 1.5 m/s along +x: pings at 0.1 s intervals stand 0.15 m apart; user times 0, 0.4 and 1 s at
    // 0, 0.6 and 1.5 m. The platform is at rest within each ping.
    struct Case
    {
        // The keys that set the schedule, appended to a common track. The user times need no
        // num_pings, since the list itself holds the three pings.
        const char* schedule;
        // The ping times in seconds that the schedule stands for, written out so that the expected
        // places do not rest on the code under test.
        std::vector<double> times;
    };
    const Case cases[] = {
        {"ping_rate_type = \"Uniform Time\"; dping = 0.1; num_pings = 3;", {0.0, 0.1, 0.2}},
        {"ping_rate_type = \"User Times\"; ping_times = [0.0, 0.4, 1.0];", {0.0, 0.4, 1.0}},
    };
    for (const auto& c : cases)
    {
        // A position is given, so the track starts there and is not centred. The first literal is
        // made a std::string because two character pointers cannot be joined with a plus.
        auto config =
            SharedConfigFromText(std::string("platforms = { motion = \"Linear\"; position = [2.0, 3.0, "
                                             "10.0]; bearing = 0.0; speed = 1.5; ") +
                                 c.schedule + " };");
        const auto platform =
            talv::ReadPlatform(config, "Vehicle", "platforms.", 50.0, false, talv::EpochTimeMs());
        ASSERT_NE(platform, nullptr) << c.schedule;
        auto motion = platform->GetMotionController();
        for (double t : c.times)
        {
            // Must come before the reads below, which give the state of the ping selected here. A
            // refused time would leave them describing another ping, so it ends the test.
            ASSERT_TRUE(motion->SetCurPingTime(t));
            // With user times, t = 0.4 s gives 2 + 1.5 x 0.4 = 2.6 m and t = 1 s gives 3.5 m.
            EXPECT_NEAR(motion->GetCurDof().m_Pos.x(), 2.0 + 1.5 * t, 1e-12) << c.schedule << " t=" << t;
            // Bearing 0 runs along x, so y keeps its starting value at all pings.
            EXPECT_NEAR(motion->GetCurDof().m_Pos.y(), 3.0, 1e-12);
            // At rest within the ping.
            EXPECT_NEAR(motion->GetDofPing(0.05).m_Pos.x(), 2.0 + 1.5 * t, 1e-12);
        }
    }
}

// Checks that the prefix alone separates the two: both groups hold keys of the same names, with
// the receiver's group nested inside the vehicle's, and neither may pick up the values of the
// other.
TEST(PlatformSetup, SecondPlatformFromItsOwnKeyGroup)
{
    // One configuration, two platforms: the vehicle of "platforms." and a receiver at rest of
    // "platforms.receiver.", each with its own motion and ping schedule.
    auto config = SharedConfigFromText("platforms = { motion = \"Linear\"; depth = 10.0; bearing = 0.0; "
                                       "speed = 1.0; num_pings = 4; dping = 2.0; receiver = { motion = "
                                       "\"Stationary\"; position = [5.0, 6.0, 7.0]; ping_rate_type = "
                                       "\"Uniform Time\"; dping = 0.5; num_pings = 3; }; };");
    const auto vehicle =
        talv::ReadPlatform(config, "Vehicle", "platforms.", 50.0, false, talv::EpochTimeMs());
    // Read from the same configuration object after the vehicle, so whatever the first creation
    // stored there must not disturb this one.
    const auto receiver =
        talv::ReadPlatform(config, "Stationary", "platforms.receiver.", 50.0, false, talv::EpochTimeMs());
    // Both are fatal, as each platform is dereferenced below.
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(vehicle->MaxPings(), 4);
    // The same key has two meanings: under the vehicle's uniform distance dping is a spacing of 2
    // m, under the receiver's uniform time it is an interval of 0.5 s, read through another
    // method.
    EXPECT_DOUBLE_EQ(vehicle->DeltaPing(), 2.0);
    EXPECT_EQ(receiver->MaxPings(), 3);
    EXPECT_DOUBLE_EQ(receiver->PingInterval(), 0.5);
    // One second in, the receiver is still exactly where its position key put it. No tolerance is
    // needed because nothing is computed for a platform at rest.
    EXPECT_EQ(receiver->GetMotionController()->GetDof(1.0).m_Pos, Eigen::Vector3d(5.0, 6.0, 7.0));
    // Compares the pointers: a shared controller would make the two platforms move as one and take
    // each other's current ping.
    EXPECT_NE(vehicle->GetMotionController(), receiver->GetMotionController());
}

// Calls the depth step by itself, without a ping schedule or a full platform. An altitude is
// turned into a depth by taking it from the water depth: 20 - 5 = 15 m.
TEST(PlatformSetup, DepthFromDepthOrAltitude)
{
    struct Case
    {
        const char* text;
        bool ok;
        // In metres, and looked at for accepted rows alone; the 0.0 of the refused rows is a
        // filler.
        double depth;
    };
    const Case cases[] = {
        {"platforms = { depth = 12.0; };", true, 12.0},
        {"platforms = { altitude = 5.0; };", true, 15.0},
        {"platforms = { altitude = 20.0; };", false, 0.0}, // depth 0 is refused by the controller
        {"platforms = { depth = 0.0; };", false, 0.0},
    };
    for (const auto& c : cases)
    {
        auto config = SharedConfigFromText(c.text);
        // A new controller for each row, so that a depth set by an earlier row cannot make a later
        // one pass.
        auto linear = std::make_shared<talv::LinearMotionController>();
        LogCapture log;
        // The last argument is the water depth. An altitude equal to it, 20 m here, comes to a
        // depth of 0 and is refused just as a depth of 0 given directly is.
        EXPECT_EQ(talv::SetPlatformDepth(linear, config, 20.0), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(linear->Depth(), c.depth) << c.text;
        }
    }
}

// Covers both forms of the limit, one on a plain count and one on a list of points. Each changes
// its argument in place and returns false when the key is given but not accepted.
TEST(PlatformSetup, LimitNumPingsForCountsAndPaths)
{
    auto four = SharedConfigFromText("platforms = { num_pings = 4; };");
    // The count under its other key, npings. The error has to name the key the configuration
    // really holds, not num_pings.
    auto zero = SharedConfigFromText("platforms = { npings = 0; };");
    auto none = SharedConfigFromText("platforms = { speed = 1.0; };");
    // More pings than the key allows, so the call has something to cut.
    int count = 10;
    EXPECT_TRUE(talv::LimitNumPings(count, four.get()));
    EXPECT_EQ(count, 4);
    // Set back to 10 because the call before lowered it; otherwise the check for an unchanged
    // count would compare against the wrong start.
    count = 10;
    LogCapture zeroLog;
    EXPECT_FALSE(talv::LimitNumPings(count, zero.get()));
    // A refused key leaves the count as it was, so the caller does not go on with a limit of 0.
    EXPECT_EQ(count, 10);
    EXPECT_TRUE(zeroLog.HasError("Platform - number of pings of 0 is below 1 (platforms.npings)"));
    count = 10;
    // An absent key is no limit and no failure.
    EXPECT_TRUE(talv::LimitNumPings(count, none.get()));
    EXPECT_EQ(count, 10);
    // A null configuration is treated like one without the key.
    EXPECT_TRUE(talv::LimitNumPings(count, nullptr));
    // All points of a file not yet read: a positive key becomes the limit.
    count = -1;
    EXPECT_TRUE(talv::LimitNumPings(count, four.get()));
    EXPECT_EQ(count, 4);

    // Only the number of points matters here, so they are left at their default values.
    std::vector<talv::Dof> path(6);
    EXPECT_TRUE(talv::LimitNumPings(path, four.get()));
    // The list of 6 is shortened to the 4 of the key.
    EXPECT_EQ(path.size(), 4u);
    // A second log, so that the error found below is the one from the list form and not the equal
    // text logged earlier for the count.
    LogCapture log;
    EXPECT_FALSE(talv::LimitNumPings(path, zero.get()));
    EXPECT_TRUE(log.HasError("Platform - number of pings of 0 is below 1 (platforms.npings)"));
    // Still the 4 points from the accepted call: a refusal must not empty the path.
    EXPECT_EQ(path.size(), 4u);
}

} // namespace
