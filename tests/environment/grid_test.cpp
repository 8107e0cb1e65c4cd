/*
 * Checks the input side of the grid: defaults, sound speed profile, constant depth, weather,
 * frequencies and bottom profile files. A setter checks its input in full before it stores any of
 * it, so the refusal tests look for the logged message and then for the old values. ReadBottom
 * picks the 1D or the Bellhop form by the file name's extension and stores metres; SaveBottom
 * writes the Bellhop form in kilometres. A constant depth also replaces the depth list of the
 * sound speed profile.
 */
#include "environment/FakeGrid.h"
#include "environment/Grid.h"

#include "LengthLists.h"
#include "environment/PhysicalParams.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talv
{
namespace
{

using test::Lengths;
using test::Metres;

TEST(Grid, DefaultsDescribeFlatTwentyMetreWater)
{
    Grid grid;
    EXPECT_EQ(grid.NumSSP(), 2u);
    double depth = -1;
    double speed = -1;
    ASSERT_TRUE(grid.SSP(1, depth, speed));
    EXPECT_EQ(depth, 20.0);
    EXPECT_EQ(speed, 1500.0);
    EXPECT_EQ(grid.MeanSoundSpeed(), 1500.0);
    EXPECT_EQ(grid.RangeMin(), 0.0);
    EXPECT_EQ(grid.RangeMax(), 10000.0);
    EXPECT_EQ(grid.BottomDepth(2500), 20.0);
    EXPECT_EQ(grid.SurfaceDepth(2500), 0.0);
    EXPECT_EQ(grid.SoundSpeed(0, 10), 1500.0);
    EXPECT_DOUBLE_EQ(grid.SoundSlowness(0, 10), 1.0 / 1500.0);
    EXPECT_EQ(grid.FreqVec(), std::vector<double>{20000});
    EXPECT_TRUE(grid.UseAttenuation());
    EXPECT_EQ(grid.Wind(Eigen::Vector3d::Zero()), 3.0);
    EXPECT_EQ(grid.ZSrfMin(), 0.0);
    EXPECT_EQ(grid.ZSrfMax(), 0.0);
    EXPECT_EQ(grid.ZBtmMin(), 20.0);
    EXPECT_EQ(grid.ZBtmMax(), 20.0);
    // The propagation grid starts with a 0 to 200 m depth span.
    FakeGrid fake;
    EXPECT_EQ(fake.ZBtmMin(), 0.0);
    EXPECT_EQ(fake.ZBtmMax(), 200.0);
    EXPECT_EQ(fake.GetMaxSVP(), 64);
}

TEST(GridSSP, FirstDepthNotAtZeroIsDuplicated)
{
    Grid grid;
    test::LogCapture log;
    // A profile that starts below the surface is accepted with a warning: a point at 0 m is added
    // with the first speed, 1490, and the list grows from two entries to three.
    ASSERT_TRUE(grid.SetSSP(Lengths({10, 20}), {1490, 1500}));
    EXPECT_EQ(log.Count(eLogType::Warning,
                        "Grid SSP - Must have 0 as the first depth. Duplicating first entry at 0m"),
              1);
    EXPECT_EQ(Metres(grid.SspDepths()), (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(grid.SspSpeeds(), (std::vector<double>{1490, 1490, 1500}));
    // (10 * 1490 + 10 * 1500) / 20: each layer takes the speed at its lower edge.
    EXPECT_DOUBLE_EQ(grid.MeanSoundSpeed(), 1495.0);
    // Halfway between the points at 10 m (1490) and 20 m (1500).
    EXPECT_DOUBLE_EQ(grid.SoundSpeed(0, 15), 1495.0);
}

TEST(GridSSP, SoundSpeedFollowsTheProfile)
{
    Grid grid;
    ASSERT_TRUE(grid.SetSSP(Lengths({0, 50, 100}), {1500, 1480, 1490}));
    struct Case
    {
        double depth;
        double speed;
    };
    // Linear between points: 25 m is halfway from 1500 to 1480, 75 m halfway from 1480 to 1490;
    // the end values hold above the first and below the last point; the range plays no part.
    const std::vector<Case> cases = {{0, 1500},   {25, 1490}, {50, 1480},  {75, 1485},
                                     {100, 1490}, {-3, 1500}, {400, 1490}, {10, 1496}};
    // The case at 10 m lies in the first layer: 1500 - 20 * 10 / 50 = 1496.
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ(grid.SoundSpeed(0, c.depth), c.speed) << c.depth;
        EXPECT_DOUBLE_EQ(grid.SoundSpeed(7000, c.depth), c.speed) << c.depth;
        EXPECT_DOUBLE_EQ(grid.SoundSlowness(0, c.depth), 1.0 / c.speed) << c.depth;
    }

    // A constant depth keeps the speeds; only the depth points paired with a speed count:
    // {0, 30} with 1500 and 1480, so 15 m gives 1490 and the third speed is not read.
    ASSERT_TRUE(grid.SetDepthConst(Length(30.0)));
    EXPECT_DOUBLE_EQ(grid.SoundSpeed(0, 15), 1490.0);
    // Below the last paired depth, 30 m, the held speed is the second one, 1480, and not the 1490
    // that ends the speed list.
    EXPECT_DOUBLE_EQ(grid.SoundSpeed(0, 60), 1480.0);
}

TEST(GridSSP, MeanSpeedWeightsLayersByThickness)
{
    // The surface speed, 1500, carries no weight, as each layer counts with its lower edge.
    Grid grid;
    // Layers 0-10 m (lower edge 1480) and 10-40 m (lower edge 1520): (10 * 1480 + 30 * 1520) / 40 = 1510.
    ASSERT_TRUE(grid.SetSSP(Lengths({0, 10, 40}), {1500, 1480, 1520}));
    EXPECT_DOUBLE_EQ(grid.MeanSoundSpeed(), 1510.0);
    EXPECT_EQ(grid.NumSSP(), 3u);
}

TEST(GridSSP, RefusedProfilesLeaveTheGridUnchanged)
{
    struct Case
    {
        std::vector<double> depths;
        std::vector<double> speeds;
        const char* message;
    };
    // The 1025 depths start at 0 and increase, so the count is the one thing wrong with them.
    std::vector<double> many(1025);
    for (std::size_t i = 0; i < many.size(); ++i)
    {
        many[i] = static_cast<double>(i);
    }
    // Each row breaks one rule. Equal depths are refused like decreasing ones, because a layer of
    // no thickness has no gradient.
    const std::vector<Case> cases = {
        {{0}, {1500}, "Grid SSP - Input vector dimensions incorrect (1 and 1)"},
        {{0, 10}, {1500}, "Grid SSP - Input vector dimensions incorrect (2 and 1)"},
        {{0, 10, 10}, {1500, 1500, 1500}, "Grid SSP - Depth values must be monotonically increasing"},
        {{0, 20, 10}, {1500, 1500, 1500}, "Grid SSP - Depth values must be monotonically increasing"},
        {many, std::vector<double>(1025, 1500), "Cannot specify more than 1024 SSP depths (1025 given)"},
        {{-5, 10}, {1500, 1500}, "Grid - Depth input out of range"},
        {{0, 10}, {1500, -1}, "Grid - SSP input out of range"},
    };
    for (const auto& c : cases)
    {
        Grid grid;
        test::LogCapture log;
        EXPECT_FALSE(grid.SetSSP(Lengths(c.depths), c.speeds)) << c.message;
        EXPECT_EQ(log.Count(eLogType::Error, c.message), 1) << c.message;
        // These are the constructor's values, so a list stored before the checks finished would
        // show.
        EXPECT_EQ(Metres(grid.SspDepths()), (std::vector<double>{0, 20}));
        EXPECT_EQ(grid.SspSpeeds(), (std::vector<double>{1500, 1500}));
    }
}

TEST(GridSSP, LimitsOf1024DepthsAndZeroSpeed)
{
    std::vector<double> depths(1024);
    for (std::size_t i = 0; i < depths.size(); ++i)
    {
        // The first depth is 0, so no point is added and the count stays at the limit of 1024.
        depths[i] = static_cast<double>(i);
    }
    Grid grid;
    EXPECT_TRUE(grid.SetSSP(Lengths(depths), std::vector<double>(1024, 1500)));
    EXPECT_EQ(grid.NumSSP(), 1024u);
    // A speed of 0 would give an infinite slowness and a mean speed of 0: refused, nothing changed.
    test::LogCapture log;
    EXPECT_FALSE(grid.SetSSP(Lengths({0, 10}), {0, 1500}));
    EXPECT_EQ(log.Count(eLogType::Error, "Grid - SSP input out of range"), 1);
    EXPECT_EQ(grid.NumSSP(), 1024u);
}

TEST(GridSSP, IndexPastEitherListIsRefused)
{
    Grid grid;
    ASSERT_TRUE(grid.SetSSP(Lengths({0, 50, 100}), {1500, 1490, 1495}));
    // The one-argument form replaces the profile depths by 0 and 30 m and leaves the three speeds
    // alone.
    ASSERT_TRUE(grid.SetDepthConst(Length(30.0)));
    // Now two depths and three speeds: index 2 would read past the depth list.
    EXPECT_EQ(grid.NumSSP(), 3u);
    double depth = -1;
    double speed = -1;
    test::LogCapture log;
    // Index 2 fits the speed list but not the depth list; index 3 is past both. SSP has to test
    // against the shorter one.
    EXPECT_FALSE(grid.SSP(2, depth, speed));
    EXPECT_FALSE(grid.SSP(3, depth, speed));
    EXPECT_EQ(log.Count(eLogType::Warning, "Grid - SSP index out of bounds"), 2);
    // The outputs are not written when the index is refused, so the caller's values stay as they
    // were.
    EXPECT_EQ(depth, -1.0);
    ASSERT_TRUE(grid.SSP(1, depth, speed));
    EXPECT_EQ(depth, 30.0);
    EXPECT_EQ(speed, 1490.0);
}

TEST(GridDepth, SetDepthConstForms)
{
    Grid grid;
    ASSERT_TRUE(grid.SetDepthConst(Length(45.0)));
    // With one argument the bottom keeps its old ranges, here the default 0 to 10000 m.
    EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 10000}));
    EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{45, 45}));
    // The sound speed depths are rewritten too, from 0 and 20 m to 0 and 45 m.
    EXPECT_EQ(Metres(grid.SspDepths()), (std::vector<double>{0, 45}));
    EXPECT_EQ(grid.ZBtmMin(), 45.0);
    EXPECT_EQ(grid.ZBtmMax(), 45.0);
    EXPECT_EQ(grid.BottomDepth(123), 45.0);

    // The two-argument form: either order, the types say which is which.
    ASSERT_TRUE(grid.SetDepthConst(Grid::SRangeExtent{Length(2100.0)}, Grid::SWaterDepth{Length(60.0)}));
    EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 2100}));
    EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{60, 60}));
    ASSERT_TRUE(grid.SetDepthConst(Grid::SWaterDepth{Length(70.0)}, Grid::SRangeExtent{Length(3150.0)}));
    EXPECT_EQ(grid.RangeMax(), 3150.0);
    EXPECT_EQ(grid.BottomDepth(0), 70.0);
}

TEST(GridDepth, NonPositiveDepthOrRangeIsRefused)
{
    Grid grid;
    test::LogCapture log;
    EXPECT_FALSE(grid.SetDepthConst(Length(0.0)));
    // The depth of 50 m is valid, so this call logs the range message; the depth message counted
    // twice below comes from the calls before and after it.
    EXPECT_FALSE(grid.SetDepthConst(Grid::SRangeExtent{Length(-10.0)}, Grid::SWaterDepth{Length(50.0)}));
    EXPECT_FALSE(grid.SetDepthConst(Grid::SRangeExtent{Length(100.0)}, Grid::SWaterDepth{Length(-1.0)}));
    EXPECT_EQ(log.Count(eLogType::Error, "Grid - Water depth must be positive"), 2);
    EXPECT_EQ(log.Count(eLogType::Error, "Grid - Bottom range must be positive"), 1);
    // The third call had a valid range of 100 m. It is not stored either, so both values are
    // checked before one is changed.
    EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 10000}));
    EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{20, 20}));
}

TEST(GridAttenuation, UsesTheFrequencyListAndChecksTheIndex)
{
    Grid grid;
    ASSERT_TRUE(grid.SetFreqVec({10000, 50000}));
    // Attenuation looks the frequency up by index in the list set above; the expected value takes
    // the depth as its last argument.
    EXPECT_DOUBLE_EQ(grid.Attenuation(0, 0, 0), AbsorptionTR9407(10000, 20, 35, 8, 1500, 0));
    EXPECT_DOUBLE_EQ(grid.Attenuation(1, 0, 300), AbsorptionTR9407(50000, 20, 35, 8, 1500, 300));
    // 0.7455 dB/km at 10 kHz near the surface.
    EXPECT_NEAR(grid.Attenuation(0, 0, 0), 8.582e-5, 1e-8);

    test::LogCapture log;
    // Two frequencies allow the indices 0 and 1. Past them the method returns 0, the same as no
    // attenuation, so the warning is the one sign of the mistake.
    EXPECT_EQ(grid.Attenuation(2, 0, 0), 0.0);
    EXPECT_EQ(log.Count(eLogType::Warning, "Grid - Frequency index 2 out of bounds"), 1);
}

TEST(GridWeather, SettersRefuseNegativeValues)
{
    Grid grid;
    const Eigen::Vector3d p(1, 2, 3);
    test::LogCapture log;
    EXPECT_FALSE(grid.SetWind(p, Speed(-1.0)));
    EXPECT_EQ(log.Count(eLogType::Error, "Wind speed of -1 m/s is invalid"), 1);
    EXPECT_EQ(grid.Wind(p), 3.0);
    // Zero is the lowest wind speed accepted, whereas water depth and frequency must be above 0.
    EXPECT_TRUE(grid.SetWind(p, Speed(0.0)));
    EXPECT_EQ(grid.Wind(p), 0.0);

    EXPECT_FALSE(grid.SetRainRate(p, -2.5));
    EXPECT_EQ(log.Count(eLogType::Error, "Rain rate of -2.5 mm/hour is invalid"), 1);
    EXPECT_TRUE(grid.SetRainRate(p, 4));
    EXPECT_EQ(grid.RainRate(p), 4.0);

    // A difference may have either sign, so -3 is accepted where wind and rain refuse a negative
    // value.
    EXPECT_TRUE(grid.SetTempDifference(p, -3));
    EXPECT_EQ(grid.TempDifference(p), -3.0);

    // One bad entry refuses the whole list: the valid 1000 Hz is not kept, and the default 20000
    // stays.
    EXPECT_FALSE(grid.SetFreqVec({1000, 0}));
    EXPECT_EQ(log.Count(eLogType::Error, "Grid - Frequencies must be positive"), 1);
    EXPECT_EQ(grid.FreqVec(), std::vector<double>{20000});
}

// ---- bottom profile files ----

TEST(GridBottomFile, Reads1DForm)
{
    test::TempFolder dir;
    Grid grid;
    // The 1D form is the mark, the point count, the nominal range step and then range and depth
    // pairs in metres, split by spaces or line breaks. The last step is 100.5 m against the
    // nominal 100, 0.5 % off, and is accepted.
    ASSERT_TRUE(grid.ReadBottom(dir.Write("bottom.txt", "1D\n3\n100\n0 20\n100 35.5\n200.5 50\n")));
    EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 100, 200.5}));
    EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{20, 35.5, 50}));
    EXPECT_EQ(grid.RangeMax(), 200.5);
    // 150 m lies in the segment 100 m (35.5) to 200.5 m (50): 35.5 + 50 * 14.5 / 100.5 = 42.71393...
    EXPECT_NEAR(grid.BottomDepth(150), 42.7139303482587, 1e-12);
}

TEST(GridBottomFile, BottomDepthFollowsTheProfile)
{
    test::TempFolder dir;
    Grid grid;
    ASSERT_TRUE(grid.ReadBottom(dir.Write("b.txt", "1D 2 2000 0 20 2000 100")));
    // 20 m at range 0 to 100 m at 2 km: 4 cm per metre of range; the end depths hold outside.
    EXPECT_DOUBLE_EQ(grid.BottomDepth(0), 20.0);
    EXPECT_DOUBLE_EQ(grid.BottomDepth(500), 40.0);
    EXPECT_DOUBLE_EQ(grid.BottomDepth(1000), 60.0);
    EXPECT_DOUBLE_EQ(grid.BottomDepth(2000), 100.0);
    EXPECT_DOUBLE_EQ(grid.BottomDepth(-50), 20.0);
    EXPECT_DOUBLE_EQ(grid.BottomDepth(9000), 100.0);
}

TEST(GridBottomFile, Refused1DFilesLeaveTheGridUnchanged)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The rows follow the file from the mark, which must be in upper case, through the point count
    // and the nominal step to the points and their spacing. In the last row a step of 150 m stands
    // against a nominal 100.
    const Case cases[] = {
        {"2D 2 100 0 20 100 20", "Grid - Invalid bottom file"},
        {"1d 2 100 0 20 100 20", "Grid - Invalid bottom file"},
        {"", "is empty, not a bathymetry file (environment.bottom.bathymetryfile)"},
        {"1D x 100 0 20 100 20", "Grid - Invalid bottom file"},
        {"1D 1 100 0 20", "Grid - Bottom file must have at least two points (1 in file "},
        {"1D 2 0.05 0 20 0.05 20", "Grid - Bottom delta range incorrect (0.05 < 0.1)"},
        {"1D 2 step 0 20 100 20", "Grid - Invalid bottom file"},
        {"1D 3 100 0 20 100 20", "Grid - Invalid bottom file"},            // short
        {"1D 2 100 0 20 100 deep", "Grid - Invalid bottom file"},          // non-numeric
        {"1D 3 100 0 20 100 30 205 40", "Grid - Bottom ranges incorrect"}, // 105 against 100: 4.9 % off
        {"1D 2 100 0 20 150 30", "Grid - Bottom ranges incorrect"},
    };
    test::TempFolder dir;
    for (const auto& c : cases)
    {
        Grid grid;
        test::LogCapture log;
        EXPECT_FALSE(grid.ReadBottom(dir.Write("bad.txt", c.text))) << c.text;
        // Count finds the text as a part of the logged message, which goes on with details such as
        // the file name, the place and the key.
        EXPECT_EQ(log.Count(eLogType::Error, c.message), 1) << c.text;
        EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 10000})) << c.text;
        EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{20, 20})) << c.text;
    }
}

TEST(GridBottomFile, MessagesNameTheFileTheLineAndTheKey)
{
    test::TempFolder dir;
    const std::string key = " (environment.bottom.bathymetryfile)";
    const auto name = dir.Write("named.txt", "XX");
    const auto stepped = dir.Write("stepped.txt", "1D 3 100\n0 20\n100 20\n150 20\n");
    const auto bty = dir.Write("named.bty", "'L'\n2\n0 20\n");
    const auto longer = dir.Write("longer.bty", "'L'\n2\n0 20\n1 20\n2 20\n");
    const auto odd = dir.Write("odd.bty", "'L'\n2\n0 twenty\n1 20\n");
    const auto extra = dir.Write("extra.txt", "1D 2 100\n0 20\n100 20\n\n200 20\n");
    // Three points announced, two given: the message names the last line read, 3.
    const auto cut = dir.Write("cut.txt", "1D 3 100\n0 20\n100 20\n");
    const auto blank = dir.Write("blank.txt", "\n\n");
    // Each pair holds a file and its whole message except the key, which is added at the
    // comparison.
    const std::pair<std::string, std::string> cases[] = {
        {name, "Grid - Invalid bottom file " + name +
                   " at line 1: the file begins with \"1D\" and the point count"},
        {stepped, "Grid - Bottom ranges incorrect in " + stepped +
                      " (line 4): each range lies 100 m past the one "
                      "before"},
        {dir / "absent.txt",
         "Grid - Could not open bottom file " + (dir / "absent.txt") + ": no such file or directory"},
        {bty, "Grid - Invalid bottom file " + bty +
                  ": the file ends after line 3 with 1 of the 2 points it gives"},
        {longer,
         "Grid - Invalid bottom file " + longer + " at line 5: more than the 2 points the file gives"},
        {odd, "Grid - Invalid bottom file " + odd +
                  " at line 3: \"twenty\" is not a number; each point is two numbers, range (km) and depth "
                  "(m), up "
                  "to the count the file "
                  "gives"},
        {extra, "Grid - Invalid bottom file " + extra + " at line 5: more than the 2 points the file gives"},
        {cut, "Grid - Invalid bottom file " + cut +
                  ": the file ends after line 3 with 2 of the 3 points it gives"},
        {blank, "Grid - Invalid bottom file " + blank + ": the file holds nothing but blanks"},
        {dir / "absent.bty",
         "Grid - Could not open bottom file " + (dir / "absent.bty") + ": no such file or directory"},
    };
    for (const auto& [file, message] : cases)
    {
        Grid grid;
        test::LogCapture log;
        EXPECT_FALSE(grid.ReadBottom(file));
        // Texts returns the error messages in full, so this also fails on a second error or on
        // extra words, which Count would let pass.
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{message + key});
    }
}

TEST(GridBottomFile, ReadsBellhopFormWhateverTheExtensionCase)
{
    test::TempFolder dir;
    // The extension selects the Bellhop form in lower, upper or mixed case.
    for (const char* name : {"b.bty", "b.BTY", "b.Bty"})
    {
        Grid grid;
        ASSERT_TRUE(grid.ReadBottom(dir.Write(name, "'L'\n3\n0 20\n0.5 25\n2.25 40\n"))) << name;
        // Ranges come in kilometres: 0.5 becomes 500 m and 2.25 becomes 2250 m. This form has no
        // nominal step, so uneven spacing is valid.
        EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 500, 2250})) << name;
        EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{20, 25, 40})) << name;
    }
}

TEST(GridBottomFile, RefusedBellhopFilesLeaveTheGridUnchanged)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The mark must be 'L' in its quotes, and the point count must be a number of at least 2 that
    // the following lines fulfil.
    const Case cases[] = {
        {"'C'\n2\n0 20\n1 20\n", "Grid - Invalid bottom file"},
        {"L\n2\n0 20\n1 20\n", "Grid - Invalid bottom file"},
        {"'LL'\n2\n0 20 1 2 3\n1 20 1 2 3\n", "Grid - Invalid bottom file"},
        {"'L'\n1\n0 20\n", "Grid - Bottom file must have at least two points (line 2 has 1)"},
        {"'L'\n4\n0 20\n1 20\n", "Grid - Invalid bottom file"}, // short
        {"'L'\n2\n0 20\n1 x\n", "Grid - Invalid bottom file"},  // non-numeric
        {"'L'\nmany\n0 20\n1 20\n", "Grid - Invalid bottom file"},
    };
    test::TempFolder dir;
    for (const auto& c : cases)
    {
        Grid grid;
        test::LogCapture log;
        const auto name = dir.Write("bad.bty", c.text);
        EXPECT_FALSE(grid.ReadBottom(name)) << c.text;
        EXPECT_EQ(log.Count(eLogType::Error, c.message), 1) << c.text;
        EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 10000})) << c.text;
        EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{20, 20})) << c.text;
    }
    Grid grid;
    test::LogCapture log;
    EXPECT_FALSE(grid.ReadBottom(dir.Write("first.bty", "'X'")));
    EXPECT_EQ(log.Count(eLogType::Error, "Grid - Invalid bottom file " + (dir / "first.bty")), 1);
    // ReadBottomBellhop can also be called directly, without the choice of form made by
    // ReadBottom; a missing file gives an error and false here too.
    EXPECT_FALSE(grid.ReadBottomBellhop((dir / "absent.bty")));
    EXPECT_EQ(log.Count(eLogType::Error, "Grid - Could not open bottom file"), 1);
}

TEST(GridBottomFile, SaveWritesBellhopForm)
{
    test::TempFolder dir;
    Grid grid;
    const auto name = (dir / "default.bty");
    ASSERT_TRUE(grid.SaveBottom(name));
    // The default range of 10000 m is written as 10 km, and the text ends without a line break.
    EXPECT_EQ(test::ReadAll(name), "'L'\n2\n0 20\n10 20");

    // The shortest decimal text of each value, ranges moved to kilometres by shifting the point.
    ASSERT_TRUE(grid.ReadBottom(dir.Write("p.txt", "1D 3 1234.5 0 12.5 1234.5 100.25 2469 1e-05")));
    ASSERT_TRUE(grid.SaveBottom(name));
    // 1234.5 m becomes 1.2345 km by moving the point three places, and the depth 1e-05 is written
    // out without an exponent.
    EXPECT_EQ(test::ReadAll(name), "'L'\n3\n0 12.5\n1.2345 100.25\n2.469 0.00001");
}

TEST(GridBottomFile, SavedProfilesReadBackExactly)
{
    // 100 km and 5 cm needs eight significant digits (six would give back 100 km); 1001 m is not
    // 1000 times the double nearest 1.001.
    const struct
    {
        const char* name;
        const char* text;
        const char* saved;
    } cases[] = {
        {"p.txt", "1D 3 100000.05 0 20 100000.05 30.000001 200000.1 40",
         "'L'\n3\n0 20\n100.00005 30.000001\n200.0001 40"},
        {"k.bty", "'L' 3 0 20 1.001 20 12.3456789e3 25", "'L'\n3\n0 20\n1.001 20\n12345.6789 25"},
    };
    test::TempFolder dir;
    for (const auto& c : cases)
    {
        Grid source;
        ASSERT_TRUE(source.ReadBottom(dir.Write(c.name, c.text))) << c.name;
        const auto name = (dir / "exact.bty");
        ASSERT_TRUE(source.SaveBottom(name));
        // In the second case 12.3456789e3 km is saved as 12345.6789, the same value without its
        // exponent.
        EXPECT_EQ(test::ReadAll(name), c.saved);
        Grid copy;
        ASSERT_TRUE(copy.ReadBottom(name));
        // Reading, saving and reading again must give equal doubles, which EXPECT_EQ compares
        // without tolerance.
        EXPECT_EQ(Metres(copy.BottomRanges()), Metres(source.BottomRanges())) << c.name;
        EXPECT_EQ(Metres(copy.BottomDepths()), Metres(source.BottomDepths())) << c.name;
    }
}

TEST(GridBottomFile, KilometresAreReadFromTheirDecimalText)
{
    // 1.001 km is 1001 m; the double nearest 1.001, times 1000, would be 1000.9999999999999.
    test::TempFolder dir;
    Grid grid;
    ASSERT_TRUE(grid.ReadBottom(dir.Write("k.bty", "'L' 3 0 20 1.001 20 12.3456789e3 25")));
    // Shifting the decimal point in the text also has to work with an exponent: 12.3456789e3 km is
    // 12345678.9 m.
    EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 1001, 12345678.9}));
}

TEST(GridBottomFile, ValuesThatPoisonARunAreRefusedWithFileAndLine)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* message; // followed by " in <file> (line N, environment.bottom.bathymetryfile)"
        // Line of the bad point, counted from 1; 0 for a message whose line is not checked.
        int line;
    };
    // Zero depth separates the two forms: the 1D rows refuse it, while the Bellhop row needs a
    // value below 0 to be refused. In the last row 1e306 km still fits a double, but a thousand
    // times that exceeds the largest one, about 1.8e308.
    const Case cases[] = {
        {"zero.txt", "1D 2 100\n0 20\n100 0\n", "Grid - Bottom depth must be greater than 0", 3},
        {"negative.txt", "1D 2 100\n0 -5\n100 20\n", "Grid - Bottom depth must be greater than 0", 2},
        {"behind.txt", "1D 2 100\n-100 20\n0 20\n", "Grid - Bottom range must not be negative", 2},
        // A step of -100 cancels the nominal 100 and would pass the spacing test.
        {"back.txt", "1D 3 100\n200 20\n100 20\n0 20\n", "Grid - Bottom ranges must not decrease", 3},
        {"depth.bty", "'L'\n2\n0 20\n1 -0.5\n", "Grid - Bottom depth must not be negative", 4},
        {"range.bty", "'L'\n2\n-1 20\n1 20\n", "Grid - Bottom range must not be negative", 3},
        {"order.bty", "'L'\n3\n0 20\n2 20\n1 20\n", "Grid - Bottom ranges must not decrease", 5},
        {"huge.bty", "'L'\n2\n0 20\n1e306 20\n", "Grid - Invalid bottom file", 0}, // 1e309 m
    };
    test::TempFolder dir;
    for (const Case& c : cases)
    {
        Grid grid;
        test::LogCapture log;
        const auto file = dir.Write(c.name, c.text);
        EXPECT_FALSE(grid.ReadBottom(file)) << c.name;
        // With a line number the text must match through to the key; with 0 the opening words are
        // enough.
        const std::string expected = c.line > 0
                                         ? std::string(c.message) + " in " + file + " (line " +
                                               std::to_string(c.line) + ", environment.bottom.bathymetryfile)"
                                         : std::string(c.message);
        EXPECT_EQ(log.Count(eLogType::Error, expected), 1) << c.name;
        // In several rows the first point is good, so this shows that points do not reach the grid
        // one by one while the file is read.
        EXPECT_EQ(Metres(grid.BottomRanges()), (std::vector<double>{0, 10000})) << c.name;
        EXPECT_EQ(Metres(grid.BottomDepths()), (std::vector<double>{20, 20})) << c.name;
    }
    // A depth of 0 is still a valid point of the Bellhop form.
    Grid grid;
    EXPECT_TRUE(grid.ReadBottom(dir.Write("shore.bty", "'L' 2 0 0 1 20")));
}

TEST(GridBottomFile, SavedProfileReadsBack)
{
    test::TempFolder dir;
    Grid source;
    ASSERT_TRUE(source.ReadBottom(dir.Write("p.txt", "1D 4 250 0 18.5 250 22.75 500 31 750 44.125")));
    const auto name = (dir / "round.bty");
    ASSERT_TRUE(source.SaveBottom(name));

    Grid copy;
    // The saved text goes in through the Bellhop reader, though the source came from the 1D form.
    ASSERT_TRUE(copy.ReadBottomBellhop(name));
    EXPECT_EQ(Metres(copy.BottomRanges()), (std::vector<double>{0, 250, 500, 750}));
    EXPECT_EQ(Metres(copy.BottomDepths()), (std::vector<double>{18.5, 22.75, 31, 44.125}));
}

TEST(GridBottomFile, SaveCountsThePointsItWrites)
{
    // The one-argument SetDepthConst replaces the depths by two but keeps a longer range list; the
    // saved file announces the two points it holds and reads back.
    test::TempFolder dir;
    Grid grid;
    ASSERT_TRUE(grid.ReadBottom(dir.Write("p.txt", "1D 3 100 0 10 100 20 200 30")));
    // The grid now has the ranges 0, 100 and 200 m but two depths.
    ASSERT_TRUE(grid.SetDepthConst(Length(25.0)));
    const auto name = (dir / "flat.bty");
    ASSERT_TRUE(grid.SaveBottom(name));
    // Points are written while there is both a range and a depth, so the range of 200 m is left
    // out and 100 m appears as 0.1 km. A count of 3 would make the reader refuse the file as too
    // short.
    EXPECT_EQ(test::ReadAll(name), "'L'\n2\n0 25\n0.1 25");
    Grid copy;
    EXPECT_TRUE(copy.ReadBottom(name));
}

TEST(GridBottomFile, SaveToUnwritablePathFails)
{
    test::TempFolder dir;
    Grid grid;
    test::LogCapture log;
    // SaveBottom does not create the missing folder; the file cannot be opened, and the caller
    // gets false with the path in the log.
    const auto name = (dir / "no_such_folder/out.bty");
    EXPECT_FALSE(grid.SaveBottom(name));
    EXPECT_EQ(log.Count(eLogType::Error, "Grid - Could not open bathymetry file " + name + " for saving"), 1);
}

} // namespace
} // namespace talv
