/*
 * Checks how a list of targets is built from configuration text: which keys are taken, which
 * defaults stand in, what is logged, and which mistakes end the loading. Most tests make a fresh
 * Loader, pass it a short configuration, then look at the loaded target, the list's recentre flags
 * and the captured log. Services such as the geolocation or the occlusion have to be on the list
 * before Load, because loading uses them or passes them to the targets. A log capture has to exist
 * before the load whose entries it is asked about. Mistakes fall into two groups: those that make
 * Load return false, and those that only warn and leave a default in place.
 */
#include "targets/TargetList.h"

#include "TargetTestKinds.h"
#include "numerics/GeoLocation.h"
#include "propagation/OcclusionNone.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

using namespace talv;
using namespace talv::targets;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;

namespace
{

// A list with an environment and the test creator.
struct Loader
{
    // Sets up what a load needs, so a test only adds the service it is about. Without a creator
    // even a known kind fails to load, as UnknownFactoryNameFails shows with its bare list.
    Loader()
    {
        // The water is 50 m deep everywhere, whatever the horizontal position. Tests with a bottom
        // reference rely on that number: a height of 3 m becomes a world z of 47 m.
        list.SetEnvironment(std::make_shared<test::DepthEnvironment>([](double, double) { return 50.0; }));
        list.SetTargetCreator(test::CreateTestTarget);
    }
    // Goes through the overload that takes a parsed configuration; LoadFromFile covers the one
    // that takes a file. The result is handed back unchecked, since many tests expect false.
    bool Load(const std::string& text) { return list.Load(SharedConfigFromText(text)); }
    // Gives the single target of the list. A count other than one is recorded as a failure but
    // does not stop the test, so the result is null for an empty list and the first target when
    // there are several. Callers that dereference it directly should assert the load first.
    std::shared_ptr<Target> Only() const
    {
        EXPECT_EQ(list.NumTargets(), 1u);
        return list.NumTargets() > 0 ? list.GetTargets().front() : nullptr;
    }

    TargetList list;
};

} // namespace

TEST(TargetConfig, BoxLoadsWithItsLogLines)
{
    // Made before the load, as the entries are written while the targets load.
    LogCapture log;
    Loader l;
    ASSERT_TRUE(
        l.Load(R"(targets: { box1: { model = "Box"; pos = [10.0, -2.0, 40.0]; zref = "surface"; }; };)"));
    const auto target = l.Only();
    ASSERT_TRUE(target);
    const auto normal = log.Texts(eLogType::Normal);
    // A box has six faces of two triangles each, hence 12 tris. The limits are in the target's own
    // frame, so the default 1 m box runs from -0.5 to 0.5 on each axis although it is placed at
    // (10, -2, 40).
    const std::vector<std::string> expected = {
        "Loading target: box1",
        "Target #1 (box) loaded: 0 points, 12 tris, 0 rects",
        "Target #1 limits: -0.500 0.500; -0.500 0.500; -0.500 0.500",
        "Target #1 axes sizes: 1.000, 1.000, 1.000",
        "Target #1 position: (10.000, -2.000, 40.000)",
    };
    // Each line is looked up on its own, so their order and any further entries are not checked.
    for (const std::string& line : expected)
        EXPECT_TRUE(log.Has(eLogType::Normal, line)) << line;
    EXPECT_EQ(log.Count(eLogType::Error), 0);
    // Defaults of the common keys: shadow on (occlusion asked for), echo scale 0, default colour.
    EXPECT_TRUE(target->UseShadow());
    EXPECT_EQ(target->ScaleEcho(), 0.0);
    EXPECT_FLOAT_EQ(target->Color().r, 0.5f);
    // at() throws if no flag was stored, so this also checks that a target without a recenter key
    // still gets its entry, set to false.
    EXPECT_FALSE(l.list.RecenterFlags().at(0));
}

// A target placed by its height above the sea floor is logged with that height: the water depth under
// it is not known yet as the targets load, so a depth would be a wrong (negative) one.
TEST(TargetConfig, PositionLoggedAsItIsReferred)
{
    struct SRow
    {
        const char* m_Zref;
        const char* m_Line;
    };
    // Both rows load the same numbers. With "surface" the 0.7 is logged as the third coordinate;
    // with "bottom" it is left out of the brackets and given as a height.
    const SRow rows[] = {
        {"surface", "Target #1 position: (12.000, 0.000, 0.700)"},
        {"bottom", "Target #1 position: (12.000, 0.000), 0.700 m above the sea floor"},
    };
    for (const SRow& row : rows)
    {
        // A new capture for each row, so the line of one row cannot satisfy the check of the next.
        LogCapture log;
        Loader l;
        ASSERT_TRUE(l.Load(std::string(R"(targets: { box1: { model = "Box"; pos = [12.0, 0.0, 0.7]; zref = ")") +
                           row.m_Zref + "\"; }; };"));
        EXPECT_TRUE(log.Has(eLogType::Normal, row.m_Line)) << row.m_Zref;
    }
}

TEST(TargetConfig, NoTargetsLoadsNothing)
{
    // The first text has a targets group holding a plain setting but no target group; the second
    // has no targets group at all. Both count as a successful load of nothing.
    for (const char* text : {R"(targets: { target_list = ""; };)", "simulation: { type = \"Imaging\"; };"})
    {
        LogCapture log;
        Loader l;
        EXPECT_TRUE(l.Load(text)) << text;
        EXPECT_EQ(l.list.NumTargets(), 0u);
        EXPECT_EQ(log.Count(eLogType::Error), 0);
    }
    // A bare list is enough here: the missing configuration is refused before any environment or
    // creator matters.
    TargetList list;
    LogCapture log;
    // The typed null pointer picks the overload that takes a configuration. Unlike a configuration
    // without targets, a missing one makes the load fail, yet it is logged as a warning and not as
    // an error.
    EXPECT_FALSE(list.Load(std::shared_ptr<config::Config>()));
    EXPECT_TRUE(log.HasWarning("Target list - Configuration file invalid"));
}

// Every error of the configuration loading, with the configuration that raises it.
TEST(TargetConfig, ErrorMessages)
{
    // The log type is part of each case because a failed load does not always log an error: a
    // model given as a number is reported as a warning.
    struct Case
    {
        const char* config;
        const char* message;
        eLogType kind;
    };
    // Each row is meant to break one rule, and the message has to name the full key at fault. A z
    // reference is demanded as soon as any position key is present, be it pos or latitude alone; a
    // box with no position key loads without one, as other tests here do. Limits are tried just
    // outside: an echo scale of 0.5 dB is above 0 and -150.5 dB is below -150, while both ends
    // themselves are accepted in ShadowHandsOverTheOcclusionService.
    const Case cases[] = {
        {R"(targets: { a: { model = "Box"; pos = [1.0, 2.0, 3.0]; }; };)",
         "Target position must be set with z reference (targets.a.zref)", eLogType::Error},
        {R"(targets: { a: { model = "Box"; latitude = 10.0; }; };)",
         "Target position must be set with z reference (targets.a.zref)", eLogType::Error},
        {R"(targets: { a: { model = "Box"; pos = [1.0, 2.0, 3.0]; zref = "seabed"; }; };)",
         "Invalid target z-reference string (.zref) for Box target (targets.a.zref = \"seabed\"); the "
         "references are \"surface\", \"bottom\"",
         eLogType::Error},
        {R"(targets: { a: { model = "Box"; pos = [1.0, 2.0]; zref = "surface"; }; };)",
         "Invalid target position - 2 numbers given; x, y and z (targets.a.pos)", eLogType::Error},
        {R"(targets: { a: { width = 1.0; }; };)",
         "Target list - Number of targets does not match up (no targets.a.model entry)", eLogType::Error},
        {R"(targets: { a: { model = 3; }; };)", "Target list - Unnamed target", eLogType::Warning},
        {R"(targets: { a: { model = "Sphere"; }; };)",
         "Sphere - Invalid or missing radius (targets.a.radius)", eLogType::Error},
        {R"(targets: { a: { model = "UV-Sphere"; radius = -1.0; }; };)",
         "Sphere - Invalid or missing radius (-1 m given; above 0 m) (targets.a.radius)", eLogType::Error},
        {R"(targets: { a: { model = "Point"; }; };)",
         "Point - Invalid or missing target strength (targets.a.ts)", eLogType::Error},
        {R"(targets: { a: { model = "Point List"; }; };)",
         "Point list - Point descriptions missing or invalid format: each row needs x, y, z (m) and the "
         "target strength (dB), all finite numbers (targets.a.points)",
         eLogType::Error},
        {R"(targets: { a: { model = "Point List"; points = ([1.0, 2.0, 3.0], [4.0, 5.0, 6.0]); }; };)",
         "Point list - Point descriptions missing or invalid format: each row needs x, y, z (m) and the "
         "target strength (dB), all finite numbers (targets.a.points)",
         eLogType::Error},
        {R"(targets: { a: { model = "Torus"; inner_radius = 2.0; outer_radius = 1.0; }; };)",
         "Torus - Outer radius must be larger than inner (1 m, inner 2 m) (targets.a.outer_radius)",
         eLogType::Error},
        {R"(targets: { a: { model = "Box"; width = -1.0; height = 1.0; depth = 1.0; }; };)",
         "Box dimensions must all be positive (-1 m given) (targets.a.width)", eLogType::Error},
        {R"(targets: { a: { model = "Model3D"; }; };)",
         "Target model 3D - Must set a valid filename (targets.a.filename)", eLogType::Error},
        // "Model 3D" is the model file's kind as "Model3D" is.
        {R"(targets: { a: { model = "Model 3D"; }; };)",
         "Target model 3D - Must set a valid filename (targets.a.filename)", eLogType::Error},
        // A kind the factory makes but the list does not configure: the key, and the kinds it does (the
        // factory's own listing, every one taken).
        {R"(targets: { a: { model = "Generic"; }; };)",
         "Target list - unknown target generic (targets.a.model); the target models are \"Box\", "
         "\"Icosphere\", \"Model3D\", \"Point\", \"Point List\", \"Sphere\", \"Sphere-UV\", \"Torus\"",
         eLogType::Error},
        {R"(targets: { a: { model = "Box"; heading = 10.0; }; };)",
         "Target - Heading given without a geolocation (targets.a.heading)", eLogType::Error},
        // The echo scale only lowers the echo: -150 to 0 dB.
        {R"(targets: { a: { model = "Box"; scale_echo = 0.5; }; };)",
         "Target - Echo scale of 0.5 dB is outside -150 to 0 dB (targets.a.scale_echo)", eLogType::Error},
        {R"(targets: { a: { model = "Box"; scale_echo = -150.5; }; };)",
         "Target - Echo scale of -150.5 dB is outside -150 to 0 dB (targets.a.scale_echo)", eLogType::Error},
    };
    for (const Case& c : cases)
    {
        // List and capture are new for every case, so neither a target nor a message is carried
        // over from the one before.
        LogCapture log;
        Loader l;
        // Must be false for the warning row too: the caller learns of the failure from the result,
        // not from the kind of log entry.
        EXPECT_FALSE(l.Load(c.config)) << c.config;
        EXPECT_TRUE(log.Has(c.kind, c.message)) << c.config << " -> " << c.message;
    }
}

TEST(TargetConfig, UnknownFactoryNameFails)
{
    LogCapture log;
    Loader l;
    // Replaces the test creator with one that yields null for every name, so the load has to cope
    // with a creator that makes nothing.
    l.list.SetTargetCreator([](const std::string&) { return nullptr; });
    EXPECT_FALSE(l.Load(R"(targets: { a: { model = "Cone"; }; };)"));
    EXPECT_EQ(l.list.NumTargets(), 0u);
    // This list never got a creator, so the load fails even for "Box", a kind the other tests
    // load.
    TargetList bare;
    EXPECT_FALSE(bare.Load(SharedConfigFromText(R"(targets: { a: { model = "Box"; }; };)")));
    EXPECT_TRUE(log.HasError("Target list - No way to create targets was given"));
}

TEST(TargetConfig, PositionReferenceAndAliases)
{
    {
        // Both position keys are given with different numbers, so the result tells which one was
        // read.
        Loader l;
        // position wins over pos; "Bottom" in any case is the bottom reference.
        ASSERT_TRUE(
            l.Load(R"(targets: { a: { model = "Box"; position = [1.0, 2.0, 3.0]; pos = [7.0, 8.0, 9.0];
                                                zref = "BoTTom"; }; };)"));
        const auto [ref, p] = l.Only()->Position();
        EXPECT_EQ(ref, eZOrigin::Bottom);
        // Position() keeps the numbers as configured, a height in this case. WorldPosition() turns
        // the height into a depth with the floor depth of the Loader's environment, 50 - 3 = 47.
        EXPECT_EQ(p, Eigen::Vector3d(1.0, 2.0, 3.0));
        // 3 m above a 50 m floor.
        EXPECT_DOUBLE_EQ(l.Only()->WorldPosition().z(), 47.0);
    }
    // Case is ignored, but the whole word has to match: "bottoms" gives no value, so a longer word
    // that merely begins with a reference is refused.
    EXPECT_EQ(ConvertZRefStr("SURFACE"), eZOrigin::Surface);
    EXPECT_EQ(ConvertZRefStr("bottom"), eZOrigin::Bottom);
    EXPECT_FALSE(ConvertZRefStr("bottoms"));
    EXPECT_FALSE(ConvertZRefStr(""));
}

TEST(TargetConfig, HeadingReplacesYaw)
{
    Loader l;
    // The geolocation has to be on the list before the load, because a heading without one is an
    // error (see ErrorMessages).
    auto geo = std::make_shared<GeoLocation>();
    geo->SetOriginPos(SLatLong{0.0, 0.0}, Angle(0.0));
    ASSERT_TRUE(l.list.SetGeoLocation(geo));
    // Angles may be plain numbers, taken as degrees, or text with a unit. Yaw and heading are both
    // given: with heading 0 and bearing 0 the yaw becomes 90 - 0 + 0 = 90, so the configured 30 is
    // not used.
    ASSERT_TRUE(l.Load(
        R"(targets: { a: { model = "Box"; roll = 5.0; pitch = "10 deg"; yaw = 30.0; heading = 0.0; }; };)"));
    // Yaw = 90 - heading + bearing.
    EXPECT_DOUBLE_EQ(l.Only()->Yaw().deg(), 90.0);
    EXPECT_DOUBLE_EQ(l.Only()->Roll().deg(), 5.0);
    EXPECT_DOUBLE_EQ(l.Only()->Pitch().deg(), 10.0);
}

TEST(TargetConfig, Colours)
{
    struct Case
    {
        // Pasted into the configuration as it stands after "color = ", so it has to be valid
        // configuration syntax.
        const char* value;
        gui::mRGBA colour;
        // Null means that no warning at all may be logged, not merely that none is expected by
        // name.
        const char* warning;
    };
    // Components are given as 0 to 255 and stored divided by 255: 51 becomes 0.2 and 102 becomes
    // 0.4. With three numbers alpha is 1. A wrong count or a number out of range replaces the
    // whole colour with the default (0.5, 0.4, 0.4, 1), not just the bad component.
    const Case cases[] = {
        {"[255, 0, 0]", {1.0f, 0.0f, 0.0f, 1.0f}, nullptr},
        {"[0, 51, 255, 102]", {0.0f, 0.2f, 1.0f, 0.4f}, nullptr},
        {"[1, 2, 3, 4, 5]",
         {0.5f, 0.4f, 0.4f, 1.0f},
         "Target color for target #1 is invalid - 5 numbers given, 3 or 4 expected (targets.a.color); the "
         "default colour holds"},
        {"[300, 0, 0]",
         {0.5f, 0.4f, 0.4f, 1.0f},
         "Color for target #1 must be within range [0-255] (targets.a.color); the default colour holds"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Loader l;
        // The load succeeds for the bad colours too; they cost a warning, not the target.
        ASSERT_TRUE(l.Load(std::string(R"(targets: { a: { model = "Box"; color = )") + c.value + "; }; };"));
        const gui::mRGBA got = l.Only()->Color();
        EXPECT_FLOAT_EQ(got.r, c.colour.r) << c.value;
        EXPECT_FLOAT_EQ(got.g, c.colour.g) << c.value;
        EXPECT_FLOAT_EQ(got.b, c.colour.b) << c.value;
        EXPECT_FLOAT_EQ(got.a, c.colour.a) << c.value;
        if (c.warning)
            EXPECT_TRUE(log.HasWarning(c.warning)) << c.value;
        else
            EXPECT_EQ(log.Count(eLogType::Warning), 0) << c.value;
    }
}

// A colour warning names the target by the number its "Target #" entries carry, and its key.
TEST(TargetConfig, ColourWarningNamesTheTargetAsTheLogNumbersIt)
{
    LogCapture log;
    Loader l;
    // Only the second target has a bad colour, 256 being one above the range, so a warning that
    // counted from zero or named the first key would show up here.
    ASSERT_TRUE(
        l.Load(R"(targets: { a: { model = "Box"; }; b: { model = "Box"; color = [0, 0, 256]; }; };)"));
    EXPECT_EQ(log.Count(eLogType::Normal, "Target #2 (box) loaded: "), 1);
    // Comparing the full list of warnings also proves that there is exactly one.
    EXPECT_EQ(log.Texts(eLogType::Warning),
              std::vector<std::string>{"Color for target #2 must be within range [0-255] (targets.b.color); "
                                       "the default colour holds"});
}

TEST(TargetConfig, ShadowHandsOverTheOcclusionService)
{
    // One service shared by the blocks below; the comparison of pointers shows that the target
    // holds this very object and not one of its own.
    auto occlusion = std::make_shared<OcclusionNone>();
    {
        Loader l;
        // Set before the load, as it is during loading that the target receives it.
        ASSERT_TRUE(l.list.SetOcclusion(occlusion));
        ASSERT_TRUE(l.Load(R"(targets: { a: { model = "Box"; }; };)"));
        EXPECT_TRUE(l.Only()->UseShadow());
        EXPECT_TRUE(l.Only()->UseOcclusion());
        EXPECT_EQ(l.Only()->GetOcclusion(), occlusion);
    }
    {
        Loader l;
        ASSERT_TRUE(l.list.SetOcclusion(occlusion));
        // With the shadow off the target gets neither the flag nor the service, even though the
        // list has one. The echo scale is read independently of it.
        ASSERT_TRUE(l.Load(R"(targets: { a: { model = "Box"; shadow = false; scale_echo = -6.0; }; };)"));
        EXPECT_FALSE(l.Only()->UseShadow());
        EXPECT_FALSE(l.Only()->UseOcclusion());
        EXPECT_FALSE(l.Only()->GetOcclusion());
        EXPECT_EQ(l.Only()->ScaleEcho(), -6.0);
    }
    // Both ends of the echo scale's range are kept.
    for (const auto& [text, scale] : {std::pair<const char*, double>{"0.0", 0.0}, {"-150.0", -150.0}})
    {
        Loader l;
        ASSERT_TRUE(
            l.Load(std::string(R"(targets: { a: { model = "Box"; scale_echo = )") + text + "; }; };"));
        EXPECT_EQ(l.Only()->ScaleEcho(), scale);
    }
}

TEST(TargetConfig, DiffuseKeysOnlyWithDiffuseOn)
{
    {
        LogCapture log;
        Loader l;
        ASSERT_TRUE(
            l.Load(R"(targets: { a: { model = "Box"; diffuse = true; diffuse_type = "gaussian directional";
                                                diffuse_radius = 0.02; }; };)"));
        // The type is written in lower case in the configuration, so this also covers matching
        // without regard to case.
        EXPECT_EQ(l.Only()->DiffuseType(), eDiffuseType::GaussianDirectional);
        EXPECT_DOUBLE_EQ(l.Only()->DiffuseRadius(), 0.02);
        // Diffuse on at Init: one phase per triangle.
        EXPECT_EQ(l.Only()->DiffusePhases().size(), 12u);
    }
    {
        // A type given that is none of the four ends the loading, naming the key.
        LogCapture log;
        Loader l;
        // A diffuse type that is not recognised fails the load and does not fall back to a
        // default, unlike a bad colour.
        EXPECT_FALSE(
            l.Load(R"(targets: { a: { model = "Box"; diffuse = true; diffuse_type = "Sparkly"; }; };)"));
        EXPECT_TRUE(
            log.HasError("Target - \"Sparkly\" is not one of the diffuse types (targets.a.diffuse_type); "
                         "the diffuse types are \"Gaussian isotropic\", \"Gaussian directional\", "
                         "\"Point isotropic\", \"Point directional\""));
    }
    {
        LogCapture log;
        Loader l;
        ASSERT_TRUE(l.Load(
            R"(targets: { a: { model = "Box"; diffuse = true; diffuse_type = "point ISOTROPIC"; }; };)"));
        EXPECT_EQ(l.Only()->DiffuseType(), eDiffuseType::PointIsotropic);
    }
    {
        LogCapture log;
        Loader l;
        // With diffuse off the other diffuse keys are not judged: the same unknown type that
        // failed above, and a negative radius, pass without an entry.
        ASSERT_TRUE(l.Load(R"(targets: { a: { model = "Box"; diffuse = false; diffuse_type = "Sparkly";
                                                diffuse_radius = -5.0; }; };)"));
        EXPECT_EQ(log.Count(eLogType::Warning), 0);
        EXPECT_EQ(log.Count(eLogType::Error), 0);
    }
}

TEST(TargetConfig, KindKeysAndDefaults)
{
    {
        // One radius alone is not taken: the default torus, and a warning naming the key not used.
        LogCapture log;
        Loader l;
        ASSERT_TRUE(l.Load(R"(targets: { t: { model = "Torus"; inner_radius = 0.2; }; };)"));
        // The list hands out the base class, so the cast both reaches the radii and proves which
        // class the creator made. It gives null for another kind, hence the assert before use.
        const auto torus = std::dynamic_pointer_cast<TargetTorus>(l.Only());
        ASSERT_TRUE(torus);
        EXPECT_EQ(torus->GetRadiusInner(), 0.75);
        EXPECT_EQ(torus->GetRadiusOuter(), 1.0);
        EXPECT_TRUE(
            log.HasWarning("Configuration file - Key targets.t.inner_radius was not used: given without "
                           "targets.t.outer_radius; give both radii or neither (the default torus, inner "
                           "radius 0.75 m and outer 1 m, is used)"));
    }
    {
        LogCapture log;
        Loader l;
        // Two of the three sizes are given, so none is taken: the extent along x stays 1 m, not
        // the 3 m configured.
        ASSERT_TRUE(l.Load(R"(targets: { b: { model = "Box"; width = 3.0; height = 2.0; }; };)"));
        double xmin, xmax, ymin, ymax, zmin, zmax;
        l.Only()->Limits(xmin, xmax, ymin, ymax, zmin, zmax);
        EXPECT_DOUBLE_EQ(xmax - xmin, 1.0);
        EXPECT_TRUE(
            log.HasWarning("Configuration file - Keys targets.b.width and targets.b.height were not used: "
                           "given without targets.b.depth; give all three sizes or none (the default "
                           "box of 1 m by 1 m by 1 m is used)"));
    }
    {
        // A whole group, or none of it, says nothing.
        LogCapture log;
        Loader l;
        // The box gives none of its sizes and the torus both radii, the two ways in which a group
        // of keys is complete.
        ASSERT_TRUE(l.Load(R"(targets: { b: { model = "Box"; }; t: { model = "Torus"; inner_radius = 0.2;
                                            outer_radius = 0.5; }; };)"));
        EXPECT_EQ(log.Count(eLogType::Warning), 0);
    }
    {
        Loader l;
        // Shows which key drives which axis: width is x, depth is y and height is z. The three
        // sizes differ so that a swapped pair would be noticed, and "200 cm" must come out as 2 m.
        ASSERT_TRUE(
            l.Load(R"(targets: { b: { model = "Box"; width = 3.0; height = "200 cm"; depth = 4.0; }; };)"));
        double xmin, xmax, ymin, ymax, zmin, zmax;
        l.Only()->Limits(xmin, xmax, ymin, ymax, zmin, zmax);
        EXPECT_DOUBLE_EQ(xmax - xmin, 3.0);
        EXPECT_DOUBLE_EQ(ymax - ymin, 4.0);
        EXPECT_DOUBLE_EQ(zmax - zmin, 2.0);
    }
    {
        Loader l;
        // A length given as text is converted to metres, so 50 cm is a radius of 0.5.
        ASSERT_TRUE(l.Load(R"(targets: { s: { model = "Icosphere"; radius = "50 cm"; }; };)"));
        const auto sphere = std::dynamic_pointer_cast<TargetIcosphere>(l.Only());
        ASSERT_TRUE(sphere);
        EXPECT_DOUBLE_EQ(sphere->Radius(), 0.5);
    }
    {
        Loader l;
        ASSERT_TRUE(l.Load(R"(targets: { p: { model = "Point"; ts = -20.0; }; };)"));
        const auto point = std::dynamic_pointer_cast<TargetPoint>(l.Only());
        ASSERT_TRUE(point);
        EXPECT_DOUBLE_EQ(point->TS(), -20.0);
    }
    {
        Loader l;
        // A fifth number in a row is not used.
        ASSERT_TRUE(l.Load(R"(targets: { p: { model = "Point List";
                                                points = ([1.0, 2.0, 3.0, 0.0, 9.0], [4.0, 5.0, 6.0, -6.0, 9.0]); }; };)"));
        // Asserted, not just expected, because the next line indexes the second point.
        ASSERT_EQ(l.Only()->NumPoints(), 2u);
        EXPECT_EQ(l.Only()->Points()[1].Center(), Eigen::Vector3d(4.0, 5.0, 6.0));
    }
}

TEST(TargetConfig, SecondTargetFailingKeepsTheFirst)
{
    LogCapture log;
    Loader l;
    // The second target is a kind the creator makes but the list cannot configure, so the loading
    // fails after the first target is already in place.
    EXPECT_FALSE(
        l.Load(R"(targets: { a: { model = "Box"; recenter = true; }; b: { model = "Generic"; }; };)"));
    ASSERT_EQ(l.list.NumTargets(), 1u);
    EXPECT_EQ(l.list.GetTargets()[0]->Name(), "Box");
    EXPECT_EQ(log.Count(eLogType::Error, "Target list - unknown target generic (targets.b.model)"), 1);
    // There are two flags for one target: the failing entry has its flag as well. After a failed
    // load the flags can therefore outnumber the targets, but the index of a loaded target still
    // finds its own flag.
    ASSERT_EQ(l.list.RecenterFlags().size(), 2u);
    EXPECT_TRUE(l.list.RecenterFlags()[0]);
}

TEST(TargetConfig, NamesInOrderOfFirstAppearance)
{
    auto config = std::make_shared<config::Config>();
    // Besides two targets this holds a plain setting inside the targets group and a model entry
    // outside it; neither may be taken for a target name.
    ASSERT_TRUE(config->LoadConfigFromString(R"(targets: { zed: { model = "Box"; }; alpha: { model = "Box"; };
                                                       culling = true; };
                                              other: { x: { model = "Box"; }; };)"));
    // The capital letter must not add a second name, since "Zed" and "zed" are the same key here.
    ASSERT_TRUE(config->SetKey("targets.Zed.width", 2.0));
    // A key nested deeper still belongs to alpha, so only the part straight after "targets."
    // counts as the name.
    ASSERT_TRUE(config->SetKey("targets.alpha.deep.key", 1.0));
    const std::vector<std::string> names = TargetNameBase(config.get());
    // The order is that of the configuration; sorted names would put alpha first.
    EXPECT_EQ(names, (std::vector<std::string>{"zed", "alpha"}));
}

TEST(TargetConfig, LoadFromFile)
{
    test::TempFolder dir;
    const std::string file = dir.Write("targets.cfg", R"(targets: { p: { model = "Point"; ts = 0.0; }; };)");
    Loader l;
    EXPECT_TRUE(l.list.Load(file));
    EXPECT_EQ(l.list.NumTargets(), 1u);
    Loader missing;
    // A file that is not there makes the load return false.
    EXPECT_FALSE(missing.list.Load(dir / "none.cfg"));
}

// A recentred model's limits are said after recentring; the configuration's name is kept beside the kind.
TEST(TargetConfig, RecentredModelLimitsAreSaidRecentred)
{
    test::TempFolder folder;
    // One triangle off the origin; its area centroid is (11, 1, 0) m. STL is not turned upright.
    const std::string file = folder.Write("off.stl", "solid off\nfacet normal 0 0 1\nouter loop\n"
                                                     "vertex 10 0 0\nvertex 13 0 0\nvertex 10 3 0\n"
                                                     "endloop\nendfacet\nendsolid off\n");
    // Both settings run on the same file, so the recentred limits can be compared with the raw
    // ones.
    for (const bool recenter : {false, true})
    {
        SCOPED_TRACE(recenter);
        LogCapture log;
        Loader l;
        // Without recentring the limits are the vertices' own, 10 to 13 and 0 to 3. Recentring
        // subtracts the centroid (11, 1, 0): x becomes 10 - 11 = -1 to 13 - 11 = 2, and y becomes
        // 0 - 1 = -1 to 3 - 1 = 2.
        ASSERT_TRUE(l.Load(R"(targets: { hull: { model = "Model3D"; filename = ")" + file +
                           R"("; shadow = false; recenter = )" + (recenter ? "true" : "false") + "; }; };"));
        EXPECT_EQ(l.Only()->ConfigName(), "hull");
        EXPECT_EQ(l.Only()->Name(), "Model3D");
        EXPECT_TRUE(
            log.Has(eLogType::Normal, recenter ? "Target #1 limits: -1.000 2.000; -1.000 2.000; 0.000 0.000"
                                               : "Target #1 limits: 10.000 13.000; 0.000 3.000; 0.000 0.000"))
            << log.Texts(eLogType::Normal).size();
        // The list's own build keeps the recentred mesh.
        ASSERT_TRUE(l.list.InitAll());
        double xmin, xmax, ymin, ymax, zmin, zmax;
        l.Only()->Limits(xmin, xmax, ymin, ymax, zmin, zmax);
        // A build that lost the shift would give 10 here in the recentred run as well.
        EXPECT_DOUBLE_EQ(xmin, recenter ? -1.0 : 10.0);
    }
}
