// The imaging vehicle's set-up (overlap key, arrays, hull, INS rate) and placement by outside drivers.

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

// Leaves out the ping count and spacing, which the user of the string appends; the trailing blank
// keeps the appended key apart.
const std::string kVehicleLinearTrack = "motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = 1.0; ";

TEST(VehicleSetup, OverlapKeySetsThePingSpacing)
{
    struct Case
    {
        const char* text;
        bool ok;
        double dping; // written "platforms.dping" (0: none)
        const char* message;
    };
    // With 32 elements the overlap may be 0 to 31: an overlap of 32 would leave a spacing of (32 -
    // 32) * 0.1 / 2 = 0. Rows that also give dping try how the two keys are reconciled.
    const Case cases[] = {
        // 32 elements 0.1 m apart, 8 overlapping: (32 - 8) * 0.1 / 2 = 1.2 m.
        {"platforms = { sas_overlap = 8; };", true, 1.2, "Overlapping 8 elements between pings"},
        // 0 overlapping: 32 * 0.1 / 2 = 1.6 m, no entry.
        {"platforms = { sas_overlap = 0; };", true, 1.6, nullptr},
        {"platforms = { sas_overlap = 32; };", false, 0.0,
         "Number of overlap channels cannot exceed number of elements (32 vs. 32) (platforms.sas_overlap; at "
         "most one less than the receiver elements)"},
        {"platforms = { sas_overlap = -1; };", false, 0.0,
         "Number of overlap channels must be 0 or more (-1 given; 0 to 31) (platforms.sas_overlap)"},
        {"platforms = { speed = 1.0; };", true, 0.0, nullptr},
        // A spacing given beside the overlap: the same one is taken silently, another is replaced with a
        // warning, and one the run could not take ends the set-up.
        {"platforms = { sas_overlap = 8; dping = 1.2; };", true, 1.2, "Overlapping 8 elements between pings"},
        {"platforms = { sas_overlap = 8; dping = 0.5; };", true, 1.2,
         "Platform - ping spacing of 0.5 m (platforms.dping) is replaced by the 1.2 m that "
         "platforms.sas_overlap sets"},
        {"platforms = { sas_overlap = 8; dping = 0.0; };", false, 0.0,
         "Platform - Ping spacing of 0 m is not a finite number above 0 (platforms.dping)"},
        {"platforms = { sas_overlap = 8; dping = -0.1; };", false, 0.0,
         "Platform - Ping spacing of -0.1 m is not a finite number above 0 (platforms.dping)"},
        {"platforms = { sas_overlap = 8; dping = \"nan\"; };", false, 0.0,
         "Configuration file - platforms.dping = \"nan\" is given but cannot be read"},
    };
    for (const auto& c : cases)
    {
        // Each row needs its own configuration, because SetupCheckOverlapKey writes the spacing
        // back into platforms.dping, and an entry left from one row would count as given in the
        // next.
        auto config = SharedConfigFromText(c.text);
        TestImageEngine engine(config);
        // This is the element count and pitch behind the expected numbers; the receiver has to be
        // in place before the overlap is checked against it.
        engine.m_ReceiverArray = talv::test::MakeLinearReceivers(32, 0.1);
        LogCapture log;
        EXPECT_EQ(engine.SetupCheckOverlapKey(), c.ok) << c.text;
        // Three groups: rows with an expected spacing read it back; rows whose text has no dping
        // must not gain one; refused rows that give dping themselves are left out, as the key is
        // there from the input.
        if (c.dping > 0.0)
        {
            ASSERT_TRUE(config->GetKeyFloat("platforms.dping")) << c.text;
            // 24 * 0.1 / 2 is not exact in binary floating point, so a small tolerance is used.
            EXPECT_NEAR(*config->GetKeyFloat("platforms.dping"), c.dping, 1e-12) << c.text;
        }
        else if (std::string(c.text).find("dping") == std::string::npos)
        {
            EXPECT_FALSE(config->KeyExists("platforms.dping")) << c.text;
        }
        if (c.message)
        {
            // The table does not say at which level a message is logged, so the counts of the
            // three levels are added and must make exactly one.
            EXPECT_EQ(log.Count(eLogType::Normal, c.message) + log.Count(eLogType::Warning, c.message) +
                          log.Count(eLogType::Error, c.message),
                      1)
                << c.text;
        }
        else
        {
            // Rows without a message include the overlap of 0, which sets a spacing but must not
            // log that elements overlap.
            EXPECT_EQ(log.Count(eLogType::Normal, "Overlapping"), 0) << c.text;
        }
        // Only a spacing that differs from the overlap's is warned about.
        EXPECT_EQ(log.Count(eLogType::Warning), std::string(c.text).find("dping = 0.5") != std::string::npos)
            << c.text;
    }
}

TEST(VehicleSetup, OverlapNeedsALinearReceiver)
{
    auto config = SharedConfigFromText("platforms = { sas_overlap = 1; };");
    TestImageEngine engine(config);
    // Two elements would allow an overlap of 1, so the refusal is due to the kind of array: the
    // spacing formula needs one element pitch, which a user-defined layout need not have.
    engine.m_ReceiverArray = std::make_shared<talv::ReceiverArrayUser>(
        talv::TransducerList{std::make_shared<talv::ReceiverOmni>(), std::make_shared<talv::ReceiverOmni>()});
    LogCapture log;
    EXPECT_FALSE(engine.SetupCheckOverlapKey());
    EXPECT_TRUE(log.HasError(
        "Number of overlap channels can only be specified for a linear setup (platforms.sas_overlap)"));
}

TEST(VehicleSetup, VehicleWithHullAndInsRate)
{
    struct Case
    {
        const char* extra;
        bool ok;
        // This is 1 / rate: 20 gives 0.05 s and "4 Hz" gives 0.25 s. 0.05 is also what the engine
        // keeps when the key is absent or its rate of 0 is refused.
        double insInterval;
        const char* message; // a note or an error, once
        double radius;       // the body, when the set-up succeeds
        double length;
    };
    const Case cases[] = {
        {"vehicle = { radius = 0.2; length = -3.0; }; ins_rate = 20.0;", false, 0.05,
         "Platform - vehicle length of -3 m is not a finite number of 0 or more (platforms.vehicle.length)",
         0.0, 0.0},
        {"vehicle = { length = 2.0; }; ins_rate = \"4 Hz\";", true, 0.25,
         "Missing vehicle radius - assuming radius = 0", 0.0, 2.0},
        {"vehicle = { radius = 0.2; length = 2.0; };", true, 0.05, nullptr, 0.2, 2.0},
        // A length unit in a text: taken as the plain number, and no note calls the key missing.
        {"vehicle = { radius = \"20 cm\"; length = \"2 m\"; };", true, 0.05, nullptr, 0.2, 2.0},
        {"vehicle = { radius = \"0.2 s\"; length = 2.0; };", false, 0.05,
         "Configuration file - platforms.vehicle.radius = \"0.2 s\" is given but cannot be read", 0.0, 0.0},
        {"vehicle = { radius = 0.2; length = 2.0; }; ins_rate = 0.0;", false, 0.05,
         "INS refresh rate in platforms.ins_rate of 0 is invalid", 0.2, 2.0},
    };
    for (const auto& c : cases)
    {
        auto config =
            SharedConfigFromText(std::string("platforms = { motion = \"Linear\"; depth = 10.0; bearing = "
                                             "0.0; num_pings = 2; dping = 1.0; ") +
                                 c.extra + " };");
        TestImageEngine engine(config);
        // The arrays are set first because SetupVehicle hands these same objects to the platform,
        // which is checked below by pointer.
        engine.m_ProjectorArray = talv::test::MakeProjectorsAt(10000.0);
        engine.m_ReceiverArray = talv::test::MakeLinearReceivers(4, 0.1);
        LogCapture log;
        EXPECT_EQ(engine.SetupVehicle(50.0), c.ok) << c.extra;
        EXPECT_DOUBLE_EQ(engine.m_InsInterval, c.insInterval) << c.extra;
        // The condition groups as (message given and set-up succeeded) ? 1 : 0. In the table that
        // holds for the row without a radius alone; the other rows must not note a missing key.
        EXPECT_EQ(log.Count(eLogType::Note, "Missing"), c.message != nullptr && c.ok ? 1 : 0) << c.extra;
        if (c.message)
        {
            EXPECT_EQ(log.Count(eLogType::Note, c.message) + log.Count(eLogType::Error, c.message), 1)
                << c.extra;
        }
        // The platform must exist for refused rows too: the engine has it before it refuses, so a
        // platform that is not null does not mean the set-up succeeded.
        ASSERT_NE(engine.GetPlatform(), nullptr) << c.extra;
        EXPECT_EQ(engine.GetPlatform()->GetProjectors(), engine.m_ProjectorArray);
        EXPECT_EQ(engine.GetPlatform()->GetReceivers(), engine.m_ReceiverArray);
        // The body's size is read through Vehicle, hence the cast, which also proves the kind of
        // platform that was created.
        auto vehicle = std::dynamic_pointer_cast<talv::Vehicle>(engine.GetPlatform());
        ASSERT_NE(vehicle, nullptr);
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(vehicle->BodyRadius(), c.radius) << c.extra;
            EXPECT_DOUBLE_EQ(vehicle->BodyLength(), c.length) << c.extra;
        }
    }
}

TEST(VehicleSetup, PlacementBeforeAnyPlatformFails)
{
    TestImageEngine engine(SharedConfigFromText(""));
    LogCapture log;
    EXPECT_FALSE(engine.SetPlatformPosition(0, 0, 5, talv::Angle(), talv::Angle(), talv::Angle(), 1.0));
    EXPECT_TRUE(log.HasError("Vehicle not initialized"));
}

TEST(VehicleSetup, UserPathGainsOnePointPerCall)
{
    auto config = SharedConfigFromText(
        "platforms = { motion = \"User Path\"; path_api = true; num_pings = 3; dping = 1.0; };");
    TestImageEngine engine(config);
    engine.m_Platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(engine.m_Platform, nullptr);
    // path_api with no path gives a controller that starts without points; they come from the
    // SetPlatformPosition calls below.
    auto user = std::dynamic_pointer_cast<talv::UserPathController>(engine.m_Platform->GetMotionController());
    ASSERT_NE(user, nullptr);
    for (int i = 1; i <= 3; ++i)
    {
        // Each call appends: after call i the path has i points and the last holds x = i and yaw
        // 10 * i, so call 3 ends with x = 3 and 30 degrees.
        ASSERT_TRUE(engine.SetPlatformPosition(static_cast<double>(i), 0.0, 5.0, talv::Angle(), talv::Angle(),
                                               talv::Angle(10.0 * i), 1.0));
        ASSERT_EQ(user->NumPath(), static_cast<std::size_t>(i));
        EXPECT_DOUBLE_EQ(user->Path().back().m_Pos.x(), static_cast<double>(i));
        EXPECT_DOUBLE_EQ(user->Path().back().m_Yaw.deg(), 10.0 * i);
    }
    // Placing also moves the platform itself, not just the stored path.
    EXPECT_DOUBLE_EQ(engine.m_Platform->Position().x(), 3.0);
}

// A path left to an outside driver (`path_api`) needs one: without it the set-up refuses the run, naming
// the key; a driver that says so takes the path, and a path given beside the key is the run's own.
TEST(VehicleSetup, PathLeftToAnOutsideDriverNeedsOne)
{
    const std::string refusal = "Platform - platforms.path_api leaves the path to a program that places the "
                                "platform before each ping, and this run has none: give the path in "
                                "platforms.path or platforms.path_file (platforms.path_api)";
    TestImageEngine engine(
        SharedConfigFromText("platforms = { motion = \"User Path\"; path_api = true; num_pings = 2; };"));
    // CreatePlatform accepts the configuration without a driver; the refusal is left to
    // PathHasDriver, which is called separately here.
    const auto platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(platform, nullptr);
    {
        LogCapture log;
        EXPECT_FALSE(engine.PathHasDriver(*platform, "platforms."));
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{refusal});
    }
    // The flag is read at the time of the check: the same platform, refused a moment ago, now
    // passes without being created again.
    engine.SetOutsideDriver(true);
    EXPECT_TRUE(engine.PathHasDriver(*platform, "platforms."));

    // With two points given, path_api no longer asks for a driver, and this engine has none
    // declared.
    TestImageEngine given(SharedConfigFromText("platforms = { motion = \"User Path\"; path_api = true; "
                                               "num_pings = 2; path = ((0.0,0.0,5.0,0.0,0.0,0.0), "
                                               "(1.0,0.0,5.0,0.0,0.0,0.0)); };"));
    const auto own = given.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(own, nullptr);
    LogCapture log;
    EXPECT_TRUE(given.PathHasDriver(*own, "platforms."));
    EXPECT_EQ(log.Count(eLogType::Error, "path_api"), 0);
}

TEST(VehicleSetup, StationaryTakesThePoseAndLinearWarnsOnce)
{
    auto config = SharedConfigFromText("platforms = { motion = \"Stationary\"; position = [1.0, 2.0, 3.0]; "
                                       "yaw = 45.0; num_pings = 2; dping = 0.5; };");
    TestImageEngine engine(config);
    engine.m_Platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(engine.m_Platform, nullptr);
    // The pose starts from the keys, with yaw 45 and z = 3. The placement then replaces it in the
    // controller, so z = 6 is read back for the same time 0.
    EXPECT_DOUBLE_EQ(engine.m_Platform->GetMotionController()->GetDof(0.0).m_Yaw.deg(), 45.0);
    ASSERT_TRUE(engine.SetPlatformPosition(4.0, 5.0, 6.0, talv::Angle(), talv::Angle(), talv::Angle(), 0.0));
    EXPECT_DOUBLE_EQ(engine.m_Platform->GetMotionController()->GetDof(0.0).m_Pos.z(), 6.0);

    // One capture covers the stationary check and both linear checks, so the total of 1 means that
    // the stationary platform adds none and the second linear call stays silent.
    LogCapture log;
    engine.CheckMotionControllerType(engine.m_Platform); // stationary: no warning
    auto linearConfig =
        SharedConfigFromText("platforms = { " + kVehicleLinearTrack + "num_pings = 2; dping = 1.0; };");
    TestImageEngine linearEngine(linearConfig);
    auto linear = linearEngine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(linear, nullptr);
    linearEngine.CheckMotionControllerType(linear);
    linearEngine.CheckMotionControllerType(linear);
    EXPECT_EQ(log.Count(eLogType::Warning, "Linear motion controller not supported well in API calls"), 1);
}

TEST(VehicleSetup, EarthPositionAtTheOriginIsTheLocalOrigin)
{
    // The default origin with bearing 0: its own latitude and longitude are x = y = 0; roll and pitch
    // change sign into the local frame and the yaw is 90 - heading.
    auto config =
        SharedConfigFromText("platforms = { motion = \"User Path\"; path_api = true; num_pings = 2; };");
    TestImageEngine engine(config);
    engine.m_Platform = engine.CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(engine.m_Platform, nullptr);
    // The latitude and longitude equal the default origin, so x and y are 0 up to rounding in the
    // conversion. Roll 3 becomes -3, pitch -4 becomes 4, and heading 30 becomes yaw 90 - 30 = 60.
    // The depth of 7 passes through unchanged.
    ASSERT_TRUE(engine.SetPlatformEarthPosition(11.3733, 142.5917, 7.0, talv::Angle(3.0), talv::Angle(-4.0),
                                                talv::Angle(30.0), 1.0));
    auto user = std::dynamic_pointer_cast<talv::UserPathController>(engine.m_Platform->GetMotionController());
    // A placement by earth position goes into the same path as SetPlatformPosition, here as its
    // first point.
    ASSERT_EQ(user->NumPath(), 1u);
    const auto& p = user->Path().back();
    EXPECT_NEAR(p.m_Pos.x(), 0.0, 1e-6);
    EXPECT_NEAR(p.m_Pos.y(), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(p.m_Pos.z(), 7.0);
    EXPECT_DOUBLE_EQ(p.m_Roll.deg(), -3.0);
    EXPECT_DOUBLE_EQ(p.m_Pitch.deg(), 4.0);
    EXPECT_NEAR(p.m_Yaw.deg(), 60.0, 1e-12);
}

} // namespace
