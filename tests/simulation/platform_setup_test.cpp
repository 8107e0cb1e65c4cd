// Platform creation from configuration keys, the imaging vehicle's set-up and placement by outside
// drivers.

#include "TestImageEngine.h"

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
using talv::test::TestImageEngine;

namespace
{

// A value the creation writes back into the configuration.
struct WriteBack
{
    // Full dotted path including the group, such as platforms.num_pings, because it is passed
    // unchanged to the configuration getters.
    std::string key;
    // Num, Int and Text each fill exactly one of these three optionals, and the one that is set
    // chooses the typed getter used for the check.
    std::optional<double> number;
    std::optional<int> integer;
    std::optional<std::string> text;
};

// One configuration and the outcome CreatePlatform must give for it. The last two members have
// defaults, so an imaging case directly under the platforms group can stop after its write-backs.
struct Case
{
    const char* name;
    // Pasted between the braces of the platforms group, so every setting needs its own closing
    // semicolon.
    std::string platforms; // body of the platforms group
    // True when a platform must be returned, false when the result must be null. A successful case
    // may still expect a warning.
    bool ok;
    eLogType kind;
    std::string message; // an entry of this kind that must be logged ("" for none)
    // Read back from the same configuration object after creation; an empty list checks nothing.
    std::vector<WriteBack> writeBacks;
    // Passed as the last argument of CreatePlatform. In the table a missing ping count is refused
    // with false, but replaced by 1 with a warning when this is true.
    bool timeSeries = false;
    // Ends in a dot because key names follow it directly, as in platforms.projector.num_pings. A
    // case with another prefix must nest its settings in the matching group inside platforms.
    const char* prefix = "platforms.";
};

// The braces fill WriteBack by member order (key, number, integer, text), so reordering its
// members would break these three helpers.
WriteBack Num(const std::string& key, double v)
{
    return {key, v, std::nullopt, std::nullopt};
}
// An integer has its own slot so that the check reads the key with GetKeyInt and not with
// GetKeyFloat.
WriteBack Int(const std::string& key, int v)
{
    return {key, std::nullopt, v, std::nullopt};
}
WriteBack Text(const std::string& key, const std::string& v)
{
    return {key, std::nullopt, std::nullopt, v};
}

// Common start of the linear cases, ending in a separator so that more settings can be appended.
// It leaves out the ping rate type, the count and the spacing, which the cases vary. Being a
// std::string, it can be joined to a literal with +.
const std::string kLinear = "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = 1.0; ";

// Runs the table through CreatePlatform and compares three results per row: whether a platform
// comes back, one log entry, and the values stored in the configuration. Where a row lists
// write-backs, a default or derived value has to reach the configuration as well as the log.
TEST(PlatformSetup, CreationMessagesAndWriteBacks)
{
    // The altitude rows rely on the 20 m water depth passed below: altitude 5 gives a depth of 15
    // m, while 30 would give -10 m and is refused. In the travel row, 4 pings 3 m apart cover 9 m
    // of the 10 m; a fifth would need 12 m. A count above the path length only warns, whereas a
    // count of -3 fails. Without a rate type, a linear platform is spaced by distance and a
    // stationary one by time.
    const std::vector<Case> cases = {
        {"no motion",
         "num_pings = 3;",
         false,
         eLogType::Error,
         "Configuration file - No motion type specified",
         {}},
        {"unknown motion",
         "motion = \"Spiral\";",
         false,
         eLogType::Error,
         "Configuration file - Invalid motion type (Spiral) specified",
         {}},
        {"no depth",
         "motion = \"Linear\"; num_pings = 3; dping = 1.0;",
         false,
         eLogType::Error,
         "Configuration file - Vehicle depth or altitude must be set",
         {}},
        {"depth and altitude",
         "motion = \"Linear\"; depth = 5.0; altitude = 5.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Configuration file - Cannot set both vehicle depth and altitude",
         {}},
        {"negative altitude",
         "motion = \"Linear\"; altitude = -1.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Vehicle altitude must be ≥0 (-1 given)",
         {}},
        {"out of the water",
         "motion = \"Linear\"; altitude = 30.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Vehicle altitude of 30 m takes the vehicle out of the water (depth of 20 m)",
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
        {"negative speed",
         "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = -1.0; num_pings = 3;",
         false,
         eLogType::Error,
         "Controller - Cannot set negative speeds",
         {}},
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
         "Could not create ping controller Sometimes",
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
         "Cannot use constant distance ping controller with stationary motion controller",
         {}},
        {"uniform time with overlap",
         kLinear + "ping_rate_type = \"Uniform Time\"; num_pings = 2; sas_overlap = 2;",
         false,
         eLogType::Error,
         "Cannot use the uniform time ping controller with the platforms.sas_overlap key present",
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
         "projector = { motion = \"Stationary\"; depth = 5.0; dping = 0.5; };",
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
         "Path provided in platforms.path is missing entries",
         {}},
        {"empty path file",
         "motion = \"User Path\"; num_pings = 2; path_file = \"\";",
         false,
         eLogType::Error,
         "User path specified but no path provided",
         {}},
        {"no path",
         "motion = \"User Path\"; num_pings = 2;",
         false,
         eLogType::Error,
         "User-defined motion specified, but no path provided. Use platforms.path or platforms.path_file.",
         {}},
        {"negative path count",
         "motion = \"User Path\"; num_pings = -3; path = ((0.0,0.0,5.0,0.0,0.0,0.0));",
         false,
         eLogType::Error,
         "platforms.num_pings key must be positive",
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
    for (const auto& c : cases)
    {
        // Built afresh for each case, since creation writes keys into it and one case's defaults
        // could otherwise satisfy the next.
        auto config = SharedConfigFromText("platforms = { " + c.platforms + " };");
        TestImageEngine engine(config);
        // Opened after the engine is constructed and before the platform is created, so that the
        // entries examined come from CreatePlatform.
        LogCapture log;
        // 20.0 is the water depth in metres that the altitude messages quote.
        const auto platform = engine.CreatePlatform("Vehicle", c.prefix, 20.0, c.timeSeries);
        // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the case name
        // tells which row failed.
        EXPECT_EQ(platform != nullptr, c.ok) << c.name;
        if (!c.message.empty())
        {
            EXPECT_TRUE(log.Has(c.kind, c.message)) << c.name << ": " << c.message;
        }
        if (!c.ok)
        {
            // Applies even to a row without a message: creation may not return null without
            // logging an error.
            EXPECT_GE(log.Count(eLogType::Error), 1) << c.name;
        }
        // The engine shares this configuration object, so values written during creation are
        // visible through the pointer held here.
        for (const auto& w : c.writeBacks)
        {
            if (w.number)
            {
                // Exact comparison works because the expected 90 and 1 have exact binary forms.
                EXPECT_EQ(config->GetKeyFloat(w.key), w.number) << c.name << " " << w.key;
            }
            if (w.integer)
            {
                EXPECT_EQ(config->GetKeyInt(w.key), w.integer) << c.name << " " << w.key;
            }
            if (w.text)
            {
                EXPECT_EQ(config->GetKeyString(w.key), w.text) << c.name << " " << w.key;
            }
        }
    }
}

// A num_pings below the number of rows must shorten the matrix stored in the configuration too,
// not just the path inside the controller. Here 2 of 3 rows stay.
TEST(PlatformSetup, PathMatrixIsCutAndWrittenBack)
{
    auto config = SharedConfigFromText("platforms = { motion = \"User Path\"; num_pings = 2; path = "
                                       "((0.0,0.0,5.0,0.0,0.0,0.0), (3.0,4.0,5.0,0.0,0.0,0.0), "
                                       "(9.0,9.0,5.0,0.0,0.0,0.0)); };");
    TestImageEngine engine(config);
    const auto platform = engine.CreatePlatform("Vehicle", "platforms.", 20.0, false);
    ASSERT_NE(platform, nullptr);
    // Read after creation, with 6 as the number of columns in a path row; the first three are x, y
    // and z.
    const auto kept = config->GetKeyMatrix("platforms.path", 6);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rows(), 2);
    // Row 1, column 1 is the y of the second point, which shows that the rows kept are the leading
    // ones.
    EXPECT_DOUBLE_EQ((*kept)(1, 1), 4.0);
    // The spacing of a user path is the distance between its first two points: |(3, 4, 0)| = 5.
    EXPECT_DOUBLE_EQ(platform->DeltaPing(), 5.0);
    // Two points remain after the cut, so the limit is 2 and not the 3 rows of the text.
    EXPECT_EQ(platform->MaxPings(), 2);
}

// Without a position key the track is centred on the origin: 5 pings have 4 gaps, so it is 4 * 2 =
// 8 m long and starts 4 m before the middle. Only the horizontal position is centred; z is the
// depth.
TEST(PlatformSetup, CentredStraightTrack)
{
    // 5 pings 2 m apart on bearing 90: the start is the yaw-90 rotation of (-4, 0, depth) = (0, -4, 10).
    auto config = SharedConfigFromText("platforms = { motion = \"Linear\"; depth = 10.0; bearing = 90.0; "
                                       "speed = 1.0; num_pings = 5; dping = 2.0; };");
    TestImageEngine engine(config);
    const auto platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(platform, nullptr);
    // The cast gives null for a controller of another type, hence the assertion before StartPos is
    // called.
    auto linear = std::dynamic_pointer_cast<talv::LinearMotionController>(platform->GetMotionController());
    ASSERT_NE(linear, nullptr);
    // A tolerance is needed because the cosine of 90 degrees does not come out as exactly zero in
    // floating point.
    EXPECT_NEAR(linear->StartPos().x(), 0.0, 1e-12);
    EXPECT_NEAR(linear->StartPos().y(), -4.0, 1e-12);
    EXPECT_NEAR(linear->StartPos().z(), 10.0, 1e-12);
    // The text sets no ping_rate_type, so the default for a moving platform applies: hops of dping
    // metres, by distance and not by time.
    EXPECT_DOUBLE_EQ(linear->StopHopDistance(), 2.0);
    EXPECT_TRUE(linear->IsStopHop());
    EXPECT_FALSE(linear->IsStopHopByTime());
}

// Checks both time-based schedules against the same law, x = 2 + 1.5 t.
TEST(PlatformSetup, TimeScheduledTrackHopsBySpeedTimesPingTime)
{
    // 1.5 m/s along +x: pings at 0.1 s intervals stand 0.15 m apart; user times 0, 0.4 and 1 s at
    // 0, 0.6 and 1.5 m. The platform is at rest within each ping.
    struct Case
    {
        // Settings appended to the common linear text. The user-times row needs no num_pings
        // beside its list of times.
        const char* schedule;
        // Ping times in seconds, in ascending order, which must match what the schedule string
        // asks for.
        std::vector<double> times;
    };
    const Case cases[] = {
        {"ping_rate_type = \"Uniform Time\"; dping = 0.1; num_pings = 3;", {0.0, 0.1, 0.2}},
        {"ping_rate_type = \"User Times\"; ping_times = [0.0, 0.4, 1.0];", {0.0, 0.4, 1.0}},
    };
    for (const auto& c : cases)
    {
        // The position key fixes the first ping at (2, 3, 10), in contrast to the centred start
        // used when just a depth is given. Bearing 0 sends the motion along x, so y must remain 3.
        auto config =
            SharedConfigFromText(std::string("platforms = { motion = \"Linear\"; position = [2.0, 3.0, "
                                             "10.0]; bearing = 0.0; speed = 1.5; ") +
                                 c.schedule + " };");
        TestImageEngine engine(config);
        const auto platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
        ASSERT_NE(platform, nullptr) << c.schedule;
        auto motion = platform->GetMotionController();
        for (double t : c.times)
        {
            // Selects the ping whose pose GetCurDof and GetDofPing then report, so it has to come
            // first. At t = 0.4 the expected x is 2 + 1.5 * 0.4 = 2.6.
            ASSERT_TRUE(motion->SetCurPingTime(t));
            EXPECT_NEAR(motion->GetCurDof().m_Pos.x(), 2.0 + 1.5 * t, 1e-12) << c.schedule << " t=" << t;
            EXPECT_NEAR(motion->GetCurDof().m_Pos.y(), 3.0, 1e-12);
            // At rest within the ping.
            EXPECT_NEAR(motion->GetDofPing(0.05).m_Pos.x(), 2.0 + 1.5 * t, 1e-12);
        }
    }
}

// Calls SetPlatformDepth directly with a water depth of 20 m. An altitude becomes a depth by
// subtraction, 20 - 5 = 15, and a depth of 0 is refused whichever key it came from.
TEST(PlatformSetup, DepthFromDepthOrAltitude)
{
    struct Case
    {
        const char* text;
        bool ok;
        // In metres, compared only where ok is true; the 0.0 of a refused row is a filler.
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
        // New for each row, so a depth set by one row cannot carry over to the next.
        auto linear = std::make_shared<talv::LinearMotionController>();
        LogCapture log;
        EXPECT_EQ(talv::SetPlatformDepth(linear, config, 20.0), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(linear->Depth(), c.depth) << c.text;
        }
    }
}

// Covers two overloads, one limiting a ping count and the other cutting a vector of poses. They
// treat zero differently: the count accepts it, the path reports an error.
TEST(PlatformSetup, LimitNumPingsForCountsAndPaths)
{
    auto four = SharedConfigFromText("platforms = { num_pings = 4; };");
    // Uses npings instead of num_pings; the count of 0 expected below shows that this key is read
    // as well.
    auto zero = SharedConfigFromText("platforms = { npings = 0; };");
    auto none = SharedConfigFromText("platforms = { speed = 1.0; };");
    // Set back to 10 between the calls, because LimitNumPings changes its argument in place.
    int count = 10;
    EXPECT_TRUE(talv::LimitNumPings(count, four.get()));
    EXPECT_EQ(count, 4);
    count = 10;
    EXPECT_TRUE(talv::LimitNumPings(count, zero.get()));
    EXPECT_EQ(count, 0);
    count = 10;
    // Without a count key there is no limit, so the value passes through unchanged and the call
    // still succeeds.
    EXPECT_TRUE(talv::LimitNumPings(count, none.get()));
    EXPECT_EQ(count, 10);
    // A null configuration also counts as success.
    EXPECT_TRUE(talv::LimitNumPings(count, nullptr));
    // All points of a file not yet read: a positive key becomes the limit.
    count = -1;
    // A plain minimum of -1 and 4 would keep -1, so a negative count has to be handled as a case
    // of its own.
    EXPECT_TRUE(talv::LimitNumPings(count, four.get()));
    EXPECT_EQ(count, 4);

    // Six default poses, of which the limit of 4 must drop two.
    std::vector<talv::Dof> path(6);
    EXPECT_TRUE(talv::LimitNumPings(path, four.get()));
    EXPECT_EQ(path.size(), 4u);
    LogCapture log;
    // The refused call must leave the vector alone, so its size is still the 4 from the call
    // before.
    EXPECT_FALSE(talv::LimitNumPings(path, zero.get()));
    EXPECT_TRUE(log.HasError("platforms.num_pings key must be positive"));
    EXPECT_EQ(path.size(), 4u);
}

// The overlap is turned into a ping spacing from the receiver's element count and pitch: (elements
// - overlap) * pitch / 2. An overlap equal to the element count is refused; it would give a
// spacing of 0.
TEST(PlatformSetup, OverlapKeySetsThePingSpacing)
{
    struct Case
    {
        const char* text;
        // Expected return value. A missing sas_overlap key is a success that writes nothing.
        bool ok;
        double dping; // written "platforms.dping" (0: none)
        // Null means that no overlap entry is expected; otherwise the text must be logged once.
        const char* message;
    };
    const Case cases[] = {
        // 32 elements 0.1 m apart, 8 overlapping: (32 - 8) * 0.1 / 2 = 1.2 m.
        {"platforms = { sas_overlap = 8; };", true, 1.2, "Overlapping 8 elements between pings"},
        // 0 overlapping: 32 * 0.1 / 2 = 1.6 m, no entry.
        {"platforms = { sas_overlap = 0; };", true, 1.6, nullptr},
        {"platforms = { sas_overlap = 32; };", false, 0.0,
         "Number of overlap channels cannot exceed number of elements (32 vs. 32)"},
        {"platforms = { sas_overlap = -1; };", false, 0.0,
         "Number of overlap channels must be positive (-1 given)"},
        {"platforms = { speed = 1.0; };", true, 0.0, nullptr},
    };
    for (const auto& c : cases)
    {
        auto config = SharedConfigFromText(c.text);
        TestImageEngine engine(config);
        // Must be in place before the check, which takes the limit of 32 elements and the 0.1 m
        // pitch from it.
        engine.m_ReceiverArray = talv::test::MakeLinearReceivers(32, 0.1);
        LogCapture log;
        EXPECT_EQ(engine.SetupCheckOverlapKey(), c.ok) << c.text;
        if (c.dping > 0.0)
        {
            ASSERT_TRUE(config->GetKeyFloat("platforms.dping")) << c.text;
            EXPECT_NEAR(*config->GetKeyFloat("platforms.dping"), c.dping, 1e-12) << c.text;
        }
        else
        {
            // Neither a refusal nor an absent overlap key may leave a spacing in the
            // configuration.
            EXPECT_FALSE(config->KeyExists("platforms.dping")) << c.text;
        }
        if (c.message)
        {
            // Adding the two levels lets one table hold successes and errors alike, and the sum of
            // 1 also rules out a repeated entry.
            EXPECT_EQ(log.Count(eLogType::Normal, c.message) + log.Count(eLogType::Error, c.message), 1)
                << c.text;
        }
        else
        {
            EXPECT_EQ(log.Count(eLogType::Normal, "Overlapping"), 0) << c.text;
        }
    }
}

// An overlap of 1 is in range for two elements, so the refusal must come from the type of the
// array.
TEST(PlatformSetup, OverlapNeedsALinearReceiver)
{
    auto config = SharedConfigFromText("platforms = { sas_overlap = 1; };");
    TestImageEngine engine(config);
    engine.m_ReceiverArray = std::make_shared<talv::ReceiverArrayUser>(
        talv::TransducerList{std::make_shared<talv::ReceiverOmni>(), std::make_shared<talv::ReceiverOmni>()});
    LogCapture log;
    EXPECT_FALSE(engine.SetupCheckOverlapKey());
    EXPECT_TRUE(log.HasError("Number of overlap channels can only be specified for a linear setup"));
}

// Sets up the vehicle with its arrays, hull size and INS refresh rate. A missing radius or a
// negative length is replaced by 0 with a note, whereas a refresh rate of 0 makes the set-up fail.
TEST(PlatformSetup, VehicleWithHullAndInsRate)
{
    struct Case
    {
        const char* extra;
        bool ok;
        // Seconds between refreshes, the inverse of the rate: 20 gives 0.05 and "4 Hz" gives 0.25.
        // With no rate, or a refused one, it stays at 0.05.
        double insInterval;
        const char* message;
    };
    const Case cases[] = {
        {"vehicle = { radius = 0.2; length = -3.0; }; ins_rate = 20.0;", true, 0.05,
         "Missing vehicle length - assuming length = 0"},
        {"vehicle = { length = 2.0; }; ins_rate = \"4 Hz\";", true, 0.25,
         "Missing vehicle radius - assuming radius = 0"},
        {"vehicle = { radius = 0.2; length = 2.0; };", true, 0.05, nullptr},
        {"vehicle = { radius = 0.2; length = 2.0; }; ins_rate = 0.0;", false, 0.05,
         "INS refresh rate in platforms.ins_rate of 0 is invalid"},
    };
    for (const auto& c : cases)
    {
        auto config =
            SharedConfigFromText(std::string("platforms = { motion = \"Linear\"; depth = 10.0; bearing = "
                                             "0.0; num_pings = 2; dping = 1.0; ") +
                                 c.extra + " };");
        TestImageEngine engine(config);
        // Both arrays are assigned before SetupVehicle, which hands them to the platform; the
        // pointer comparisons below require these same objects and not copies.
        engine.m_ProjectorArray = talv::test::MakeProjectorsAt(10000.0);
        engine.m_ReceiverArray = talv::test::MakeLinearReceivers(4, 0.1);
        LogCapture log;
        EXPECT_EQ(engine.SetupVehicle(50.0), c.ok) << c.extra;
        EXPECT_DOUBLE_EQ(engine.m_InsInterval, c.insInterval) << c.extra;
        if (c.message)
        {
            EXPECT_EQ(log.Count(eLogType::Note, c.message) + log.Count(eLogType::Error, c.message), 1)
                << c.extra;
        }
        // Asserted for the refused row too: a bad refresh rate makes SetupVehicle return false,
        // yet the platform exists by then with its arrays attached.
        ASSERT_NE(engine.GetPlatform(), nullptr) << c.extra;
        EXPECT_EQ(engine.GetPlatform()->GetProjectors(), engine.m_ProjectorArray);
        EXPECT_EQ(engine.GetPlatform()->GetReceivers(), engine.m_ReceiverArray);
        auto vehicle = std::dynamic_pointer_cast<talv::Vehicle>(engine.GetPlatform());
        ASSERT_NE(vehicle, nullptr);
        // Picks out the first row by its text, so this literal must be kept in step with the table
        // or the hull checks are skipped.
        if (c.ok && std::string(c.extra).find("length = -3.0") != std::string::npos)
        {
            EXPECT_DOUBLE_EQ(vehicle->BodyLength(), 0.0);
            EXPECT_DOUBLE_EQ(vehicle->BodyRadius(), 0.2);
        }
    }
}

// Placement acts on the engine's platform. With none created, the call must return false and log
// an error.
TEST(PlatformSetup, PlacementBeforeAnyPlatformFails)
{
    TestImageEngine engine(SharedConfigFromText(""));
    LogCapture log;
    EXPECT_FALSE(engine.SetPlatformPosition(0, 0, 5, talv::Angle(), talv::Angle(), talv::Angle(), 1.0));
    EXPECT_TRUE(log.HasError("Vehicle not initialized"));
}

TEST(PlatformSetup, UserPathGainsOnePointPerCall)
{
    // path_api lets a User Path start without points; with neither it nor a path, creation fails
    // as in the "no path" row above.
    auto config = SharedConfigFromText(
        "platforms = { motion = \"User Path\"; path_api = true; num_pings = 3; dping = 1.0; };");
    TestImageEngine engine(config);
    // SetPlatformPosition works on m_Platform, so the platform returned here has to be stored
    // there first.
    engine.m_Platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(engine.m_Platform, nullptr);
    auto user = std::dynamic_pointer_cast<talv::UserPathController>(engine.m_Platform->GetMotionController());
    ASSERT_NE(user, nullptr);
    for (int i = 1; i <= 3; ++i)
    {
        // The angles run roll, pitch, yaw, and just the yaw changes between calls.
        ASSERT_TRUE(engine.SetPlatformPosition(static_cast<double>(i), 0.0, 5.0, talv::Angle(), talv::Angle(),
                                               talv::Angle(10.0 * i), 1.0));
        // Shows that points are appended and not replaced, and guards the calls to back() that
        // follow.
        ASSERT_EQ(user->NumPath(), static_cast<std::size_t>(i));
        EXPECT_DOUBLE_EQ(user->Path().back().m_Pos.x(), static_cast<double>(i));
        EXPECT_DOUBLE_EQ(user->Path().back().m_Yaw.deg(), 10.0 * i);
    }
    // The platform itself must follow the latest point, not just the controller's path.
    EXPECT_DOUBLE_EQ(engine.m_Platform->Position().x(), 3.0);
}

// A stationary controller has its pose replaced by a placement, where a user path would grow. For
// a linear controller the type check logs a warning, once even when it is made twice.
TEST(PlatformSetup, StationaryTakesThePoseAndLinearWarnsOnce)
{
    auto config = SharedConfigFromText("platforms = { motion = \"Stationary\"; position = [1.0, 2.0, 3.0]; "
                                       "yaw = 45.0; num_pings = 2; dping = 0.5; };");
    TestImageEngine engine(config);
    engine.m_Platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(engine.m_Platform, nullptr);
    EXPECT_DOUBLE_EQ(engine.m_Platform->GetMotionController()->GetDof(0.0).m_Yaw.deg(), 45.0);
    ASSERT_TRUE(engine.SetPlatformPosition(4.0, 5.0, 6.0, talv::Angle(), talv::Angle(), talv::Angle(), 0.0));
    EXPECT_DOUBLE_EQ(engine.m_Platform->GetMotionController()->GetDof(0.0).m_Pos.z(), 6.0);

    LogCapture log;
    engine.CheckMotionControllerType(engine.m_Platform); // stationary: no warning
    auto linearConfig = SharedConfigFromText("platforms = { " + kLinear + "num_pings = 2; dping = 1.0; };");
    TestImageEngine linearEngine(linearConfig);
    auto linear = linearEngine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(linear, nullptr);
    // The check takes the platform as an argument, so linearEngine does not need it stored in
    // m_Platform.
    linearEngine.CheckMotionControllerType(linear);
    linearEngine.CheckMotionControllerType(linear);
    // The capture spans both engines: one stationary check and two linear ones must leave a single
    // entry.
    EXPECT_EQ(log.Count(eLogType::Warning, "Linear motion controller not supported well in API calls"), 1);
}

} // namespace

namespace
{

TEST(PlatformSetup, EarthPositionAtTheOriginIsTheLocalOrigin)
{
    // The default origin with bearing 0: its own latitude and longitude are x = y = 0; roll and pitch
    // change sign into the local frame and the yaw is 90 - heading.
    auto config =
        SharedConfigFromText("platforms = { motion = \"User Path\"; path_api = true; num_pings = 2; };");
    TestImageEngine engine(config);
    engine.m_Platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(engine.m_Platform, nullptr);
    // Arguments run latitude, longitude, depth, roll, pitch, heading. Heading 30 becomes yaw 90 -
    // 30 = 60.
    ASSERT_TRUE(engine.SetPlatformEarthPosition(11.3733, 142.5917, 7.0, talv::Angle(3.0), talv::Angle(-4.0),
                                                talv::Angle(30.0), 1.0));
    auto user = std::dynamic_pointer_cast<talv::UserPathController>(engine.m_Platform->GetMotionController());
    ASSERT_EQ(user->NumPath(), 1u);
    const auto& p = user->Path().back();
    // The horizontal position goes through a geographic conversion and gets a tolerance, while the
    // depth and the two sign changes below are compared as exact doubles.
    EXPECT_NEAR(p.m_Pos.x(), 0.0, 1e-6);
    EXPECT_NEAR(p.m_Pos.y(), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(p.m_Pos.z(), 7.0);
    EXPECT_DOUBLE_EQ(p.m_Roll.deg(), -3.0);
    EXPECT_DOUBLE_EQ(p.m_Pitch.deg(), 4.0);
    EXPECT_NEAR(p.m_Yaw.deg(), 60.0, 1e-12);
}

} // namespace
