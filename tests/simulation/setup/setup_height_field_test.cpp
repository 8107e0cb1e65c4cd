// Sea-surface and sea-floor height fields built from configuration keys: kinds, grids with their
// fallbacks, kind parameters, seeds and the values written back.

#include "simulation/setup/HeightFieldSetup.h"

#include "config/Config.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "environment/BathymetryKinds.h"
#include "environment/BathymetryPerlin.h"
#include "simulation/SetupCases.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using talv::eLogType;
using talv::test::ExpectLogged;
using talv::test::ExpectWritten;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;
using talv::test::SLogged;
using talv::test::SWritten;

namespace
{

// The grid a built field must have: sample counts (0: not checked), steps and lower limits.
struct SGrid
{
    unsigned nX = 0;
    unsigned nY = 0;
    double dx = 0.0;
    double dy = 0.0;
    // Upper limits have no field because Dimensions does not report them. They follow from the
    // rest as minimum + (count - 1) * step, so 11 columns in 1 m steps from 0 end at 10.
    double xmin = 0.0;
    double ymin = 0.0;
};

// One row of a configuration table. Rows are filled by position, so a field added anywhere but at
// the end shifts the meaning of the existing rows. RunCase reads all the fields; the tests add
// checks of their own where a row cannot state the whole expectation.
struct SHeightFieldCase
{
    const char* m_Name;
    // The whole configuration as text, normally SEA or FLOOR, then the keys under trial, then END.
    // An empty string stands for a configuration with no keys.
    std::string m_Text;
    // False means that the set-up must return null, not that it returns a field with errors. A
    // true row may still expect errors in m_Logs, as the row with the unreadable display switch
    // does.
    bool m_bBuilt;
    // Messages that must turn up. The list need not be complete: the row with a grid in units
    // gives no model, just like the row before it, but leaves out the missing-type warning.
    std::vector<SLogged> m_Logs;
    // Values looked up in the configuration after the set-up has run. They may be defaults filled
    // in by the set-up or given values that must have stayed as they were, such as xmax = 5 in the
    // refused empty grid.
    std::vector<SWritten> m_Written;
    // Left as nullopt in rows that expect no field, since there is no grid to compare.
    std::optional<SGrid> m_Grid;
    // The default initialiser lets a row stop after m_Grid when it has no absent keys to state.
    std::vector<std::string> m_Absent = {}; // keys that must not have been written
};

// A template because altimetry and bathymetry set-ups return different field types. The type needs
// no more than a Dimensions call that fills six references, in this order.
template <typename Field> void ExpectGrid(const Field& field, const SGrid& g)
{
    unsigned nX = 0, nY = 0;
    double dx = 0, dy = 0, xmin = 0, ymin = 0;
    field.Dimensions(nX, nY, dx, dy, xmin, ymin);
    // nX alone decides whether both counts are compared, so an SGrid that sets nY but leaves nX at
    // 0 gets no check of its rows.
    if (g.nX != 0)
    {
        EXPECT_EQ(nX, g.nX);
        EXPECT_EQ(nY, g.nY);
    }
    EXPECT_DOUBLE_EQ(dx, g.dx);
    EXPECT_DOUBLE_EQ(dy, g.dy);
    EXPECT_DOUBLE_EQ(xmin, g.xmin);
    EXPECT_DOUBLE_EQ(ymin, g.ymin);
}

// Runs one case through a set-up and checks the common expectations; returns the field.
template <typename Setup> auto RunCase(const SHeightFieldCase& c, Setup setup)
{
    // ExpectGrid prints no case name of its own. The trace adds it to failures raised anywhere
    // below in this call.
    SCOPED_TRACE(c.m_Name);
    // Must be in place before the configuration is parsed and the set-up runs, so that messages
    // from both can be captured.
    LogCapture log;
    // The shared pointer keeps the configuration alive through the later checks, while the set-up
    // gets a plain pointer to the same object and writes its results into it.
    auto config = SharedConfigFromText(c.m_Text);
    auto field = setup(config.get());
    // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value.
    // The code below therefore also runs after a mismatch and has to cope with a null field.
    EXPECT_EQ(field != nullptr, c.m_bBuilt);
    // The expected messages go along with the built flag because the two are independent: a field
    // can be built while errors are logged.
    ExpectErrors(log, c.m_bBuilt, c.m_Logs);
    ExpectLogged(log, c.m_Logs, c.m_Name);
    // Has to come after setup(), which puts defaults, seeds and kind parameters into this same
    // configuration.
    ExpectWritten(*config, c.m_Written, c.m_Name);
    for (const std::string& key : c.m_Absent)
        EXPECT_FALSE(config->KeyExists(key)) << key;
    // Both conditions are needed: a field may be missing although one was expected, and a built
    // field may have no grid stated for it.
    if (field && c.m_Grid)
        ExpectGrid(*field, *c.m_Grid);
    return field;
}

// Opens three nested groups and leaves them open, so that keys appended next get the path
// environment.surface.altimetry. SEA + "dx = 1;" + END thus sets environment.surface.altimetry.dx.
const std::string SEA = "environment = { surface = { altimetry = { ";
// Opens the same number of groups as SEA, which is why END can close either of them.
const std::string FLOOR = "environment = { bottom = { bathymetry = { ";
// Closes exactly three groups. A kind's own group, such as sine or perlin, must already be closed
// in the text placed before it.
const std::string END = " }; }; };";

// The two axes differ in step, lower limit and count (11 columns, 5 rows), so a set-up that mixed
// up x and y would fail the grid check.
const std::string GRID = R"(dx = 1.0; dy = 2.0; xmin = 0.0; xmax = 10.0; ymin = -4.0; ymax = 4.0;)";

} // namespace

// Pins the rules for the sea surface: with no grid keys a default grid is used and written back,
// while a partial or empty grid ends the set-up. An absent model falls back to a flat surface with
// a warning; an unknown one yields no field.
TEST(SetupAltimetry, TableOfConfigurations)
{
    // Expected when the model key is absent. The field is still built, and the row with a valid
    // grid also checks that no model key is written back.
    const SLogged noType{eLogType::Warning, "Imaging simulation - no altimetry type specified"};
    const SLogged defaults{eLogType::Warning, "Altimetry - Using defaults"};
    // The six values that must appear in the configuration when none of the grid keys was given,
    // so that the configuration afterwards shows the grid really used.
    const std::vector<SWritten> defaultGrid = {
        {"environment.surface.altimetry.dx", 0.1},  {"environment.surface.altimetry.dy", 0.1},
        {"environment.surface.altimetry.xmin", 0},  {"environment.surface.altimetry.ymin", -30},
        {"environment.surface.altimetry.xmax", 60}, {"environment.surface.altimetry.ymax", 30}};
    // 0.1 m steps from (0, -30): the default grid.
    const SGrid defaultDims{0, 0, 0.1, 0.1, 0.0, -30.0};
    // 10 m / 1 m + 1 = 11 columns, 8 m / 2 m + 1 = 5 rows.
    const SGrid given{11, 5, 1.0, 2.0, 0.0, -4.0};

    // Takes the first list by value and appends to that copy, so defaultGrid itself stays
    // unchanged and can be joined with the seed inside a row.
    auto with = [](std::vector<SWritten> a, const std::vector<SWritten>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The seed recorded when the configuration gives none. It is a fixed number, so runs without a
    // seed key are repeatable; a given seed such as 42 is recorded in its place.
    const SWritten seed{"environment.surface.altimetry.rand_seed", 314159};

    // Units are converted before ranges are checked: "1000 ft/s" is 304.8 m/s and so beyond 250,
    // although the message names the speed in m/s. In the grid with units, "100 cm" becomes 1 m
    // and "0.01 km" becomes 10 m, which gives the same 11 by 5 samples as GRID. The row with "30
    // deg" shows that the configuration keeps the text as given even though the value is read in
    // its unit.
    const SHeightFieldCase cases[] = {
        {"no keys at all",
         "",
         true,
         {noType, defaults, {eLogType::Normal, "Using Flat altimetry"}},
         with(defaultGrid, {seed}),
         defaultDims},
        {"a valid grid is used as given",
         SEA + GRID + END,
         true,
         {noType},
         {seed},
         given,
         {"environment.surface.altimetry.model"}},
        {"a grid in units",
         SEA + R"(dx = "100 cm"; dy = "2 m"; xmin = 0; xmax = "0.01 km"; ymin = -4; ymax = 4;)" + END,
         true,
         {},
         {seed},
         given},
        // A grid given in part, or one that is empty, ends the set-up: only a grid not given at all
        // takes the default.
        {"xmax equal to xmin ends the set-up",
         SEA + R"(dx = 1; dy = 2; xmin = 5; xmax = 5; ymin = -4; ymax = 4;)" + END,
         false,
         {{eLogType::Error, "Altimetry - The grid steps must be above 0 and each maximum above its minimum "
                            "(environment.surface.altimetry.dx, environment.surface.altimetry.dy, "
                            "environment.surface.altimetry.xmin, environment.surface.altimetry.ymin, "
                            "environment.surface.altimetry.xmax, environment.surface.altimetry.ymax)"}},
         {{"environment.surface.altimetry.xmax", 5}},
         std::nullopt},
        {"a step of 0 ends the set-up",
         SEA + R"(dx = 0.0; dy = 2.0; xmin = 0.0; xmax = 10.0; ymin = -4.0; ymax = 4.0;)" + END,
         false,
         {},
         {{"environment.surface.altimetry.dx", 0.0}},
         std::nullopt},
        {"one grid key missing ends the set-up",
         SEA + R"(dx = 1.0; dy = 2.0; xmin = 0.0; xmax = 10.0; ymin = -4.0;)" + END,
         false,
         {{eLogType::Error, "Altimetry - The grid is given in part: give all six keys or none "
                            "(environment.surface.altimetry.ymax missing)"}},
         {{"environment.surface.altimetry.dx", 1.0}},
         std::nullopt,
         {"environment.surface.altimetry.ymax"}},
        {"a grid key of the wrong form ends the set-up",
         SEA + R"(dx = true; dy = 2.0; xmin = 0.0; xmax = 10.0; ymin = -4.0; ymax = 4.0;)" + END,
         false,
         {{eLogType::Error,
           "Configuration file - environment.surface.altimetry.dx = true is given but cannot be read"}},
         {},
         std::nullopt},
        {"a sinusoid without orientation and phase",
         SEA + R"(model = "Sine"; sine = { height = 0.5; wavelength = 4.0; };)" + GRID + END,
         true,
         {{eLogType::Normal, "Using Sine altimetry"}},
         {{"environment.surface.altimetry.sine.orientation", 0.0},
          {"environment.surface.altimetry.sine.phase", 0.0}},
         given},
        {"an orientation with a unit name is taken in it, and kept as given",
         SEA +
             R"(model = "sinusoid"; sine = { height = 0.5; wavelength = 4.0; orientation = "30 deg"; phase = 10; };)" +
             GRID + END,
         true,
         {},
         {{"environment.surface.altimetry.sine.orientation", std::string("30 deg")},
          {"environment.surface.altimetry.sine.phase", 10}},
         given},
        {"an orientation in a unit of another kind is refused",
         SEA + R"(model = "sinusoid"; sine = { height = 0.5; wavelength = 4.0; orientation = "30 m"; };)" +
             GRID + END,
         false,
         {},
         {},
         std::nullopt},
        {"a sinusoid without wavelength",
         SEA + R"(model = "sine"; sine = { height = 0.5; };)" + GRID + END,
         false,
         {{eLogType::Error,
           "Altimetry - Sinusoid parameters not set (environment.surface.altimetry.sine.wavelength)"}},
         {},
         std::nullopt},
        {"a negative sinusoid height",
         SEA + R"(model = "Sine"; sine = { height = -1.0; wavelength = 4.0; };)" + GRID + END,
         false,
         {{eLogType::Error,
           "Altimetry sine - Height must be ≥ 0 (-1 m given) (environment.surface.altimetry.sine.height)"}},
         {},
         std::nullopt},
        {"an unknown kind", SEA + R"(model = "Choppy";)" + END, false, {}, {}, std::nullopt},
        {"a wave speed with a unit name is taken in it",
         SEA + R"(model = "Sine"; sine = { height = 0.5; wavelength = 4.0; speed = "2 m/s"; };)" + GRID + END,
         true,
         {},
         {},
         given},
        {"a wave speed beyond the range in another unit is refused",
         SEA + R"(model = "Sine"; sine = { height = 0.5; wavelength = 4.0; speed = "1000 ft/s"; };)" + GRID +
             END,
         false,
         {{eLogType::Error, "Altimetry - Wave speed of 304.8 m/s is outside -250 to 250 m/s "
                            "(environment.surface.altimetry.sine.speed)"}},
         {},
         std::nullopt},
        {"a wave faster than a tsunami",
         SEA + R"(model = "Sine"; sine = { height = 0.5; wavelength = 4.0; speed = 250.5; };)" + GRID + END,
         false,
         {{eLogType::Error, "Altimetry - Wave speed of 250.5 m/s is outside -250 to 250 m/s "
                            "(environment.surface.altimetry.sine.speed)"}},
         {},
         std::nullopt},
        {"a wave just too fast the other way",
         SEA + R"(model = "Sine"; sine = { height = 0.5; wavelength = 4.0; speed = -250.5; };)" + GRID + END,
         false,
         {{eLogType::Error, "Altimetry - Wave speed of -250.5 m/s is outside -250 to 250 m/s "
                            "(environment.surface.altimetry.sine.speed)"}},
         {},
         std::nullopt},
        {"a given seed",
         SEA + R"(seed = 42;)" + GRID + END,
         true,
         {{eLogType::Normal, "Using altimetry random seed of 42"}},
         {{"environment.surface.altimetry.rand_seed", 42}, {"environment.surface.altimetry.seed", 42}},
         given},
        {"a seed text that is not \"random\"",
         SEA + R"(seed = "often";)" + GRID + END,
         false,
         {},
         {},
         std::nullopt,
         {"environment.surface.altimetry.rand_seed"}},
    };
    // The lambda is what ties the shared RunCase to the sea surface; the bathymetry table passes
    // its own reader in the same way.
    for (const SHeightFieldCase& c : cases)
        RunCase(c, [](talv::config::Config* cfg) { return talv::ReadAltimetry(cfg); });
}

// The table checks that a sinusoid is built and what is written back. Here the values are read
// from the surface itself, to show that they arrive in the right members and units.
TEST(SetupAltimetry, SinusoidParametersReachTheSurface)
{
    // Mixes a length with a unit and plain numbers. The plain ones are taken as metres, degrees
    // and metres per second, as the expectations below show.
    auto config = SharedConfigFromText(
        SEA +
        R"(model = "Sine"; sine = { height = "50 cm"; wavelength = 4; orientation = 30.0; phase = 90; speed = 1.5; };)" +
        GRID + END);
    // The cast gives null both when the set-up failed and when it built another kind, so the
    // single ASSERT below covers both before the pointer is used.
    const auto surface = std::dynamic_pointer_cast<talv::AltimetrySine>(talv::ReadAltimetry(config.get()));
    ASSERT_NE(surface, nullptr);
    EXPECT_DOUBLE_EQ(surface->Height(), 0.5);
    EXPECT_DOUBLE_EQ(surface->Spacing(), 4.0);
    EXPECT_DOUBLE_EQ(surface->Bearing().deg(), 30.0);
    // pi / 6
    EXPECT_NEAR(surface->Bearing().rad(), 0.5235987755982988, 1e-15);
    EXPECT_DOUBLE_EQ(surface->Phase().deg(), 90.0);
    EXPECT_DOUBLE_EQ(surface->GetSpeed(), 1.5);
    // No key in the text asks for a boundary mode, so clipping is what the set-up must choose by
    // itself.
    EXPECT_EQ(surface->BoundaryMode(), talv::HeightField::eClip);
}

// The range includes its ends: 250 and -250 are accepted here, while the table above has 250.5 and
// -250.5 refused.
TEST(SetupAltimetry, WaveSpeedAtTheEndsOfItsRangeIsKept)
{
    // The first pair spells out its type because a list of bare braces would give the compiler
    // nothing to deduce the element type from. The text goes into the configuration, the number
    // into the comparison.
    for (const auto& [text, speed] : {std::pair<const char*, double>{"250.0", 250.0}, {"-250.0", -250.0}})
    {
        auto config = SharedConfigFromText(
            SEA + R"(model = "Sine"; sine = { height = 0.5; wavelength = 4.0; speed = )" + text + "; };" +
            GRID + END);
        const auto surface =
            std::dynamic_pointer_cast<talv::AltimetrySine>(talv::ReadAltimetry(config.get()));
        ASSERT_NE(surface, nullptr) << text;
        // Compared exactly, since 250 has an exact double value. A speed nudged inward at the
        // limit would fail.
        EXPECT_EQ(surface->GetSpeed(), speed);
    }
}

TEST(SetupAltimetry, DrawnSeedIsRecordedAndWrittenInPlaceOfRandom)
{
    // Written with a capital, so this also shows that the word is accepted in that form; another
    // text, such as "often" in the table, ends the set-up.
    auto config = SharedConfigFromText(SEA + R"(seed = "Random";)" + GRID + END);
    ASSERT_NE(talv::ReadAltimetry(config.get()), nullptr);
    // The seed drawn stands in place of "Random", a plain integer, so that the configuration runs again
    // to the same surface; rand_seed records it too.
    const auto drawn = config->GetKeyInt("environment.surface.altimetry.seed");
    // Fails if the seed key cannot be read back as an integer, and stops the test before drawn is
    // dereferenced.
    ASSERT_TRUE(drawn.has_value());
    EXPECT_GE(*drawn, 1);
    // Compares two optionals. As drawn is known to hold a value, a missing rand_seed counts as a
    // mismatch.
    EXPECT_EQ(config->GetKeyInt("environment.surface.altimetry.rand_seed"), drawn);
}

// Pins where the sea floor differs from the sea surface: it has no default grid, swapped limits
// are put in order with a warning instead of being refused, and a user height map brings its own
// grid.
TEST(SetupBathymetry, TableOfConfigurations)
{
    talv::test::TempFolder tmp;
    // Lets the rows name the map simply as map.txt, and makes none.txt a name that is not found.
    // Being declared after tmp, it is destroyed before it.
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    // Five columns from x = 0 in 2 m steps, three rows from y = 0 in 2 m steps.
    tmp.Write("map.txt", "5 3\n0 2\n0 2\n1 2 3 4 5\n2 3 4 5 6\n3 4 5 6 7\n");

    const SLogged noType{eLogType::Warning, "Imaging simulation - no bathymetry type specified"};
    // Builds the error for a bad grid. The prefix is common to these errors, while the argument
    // carries the reason and the key or keys at fault.
    const auto badGrid = [](const std::string& why) {
        return SLogged{eLogType::Error, "Bathymetry - Missing or bad dimension parameters - " + why};
    };
    // Expected even in the first row, where no field is built for want of a grid, but absent for
    // the unknown kind. The seed is thus recorded once the kind is settled and before the grid is
    // accepted.
    const SWritten seed{"environment.bottom.bathymetry.rand_seed", 314159};
    const SLogged noFile{eLogType::Error,
                         "User heightmap - Could not find filename key in configuration file "
                         "(environment.bottom.bathymetry.infile)"};
    const SGrid given{11, 5, 1.0, 2.0, 0.0, -4.0};
    // The grid stated in map.txt itself, reaching 8 m along x and 4 m along y. Resampled in 1 m
    // steps it gives 8 / 1 + 1 = 9 columns and 4 / 1 + 1 = 5 rows, as the resampling row expects.
    const SGrid map{5, 3, 2.0, 2.0, 0.0, 0.0};

    // In the swapped rows the limits trade places before the samples are counted: x from 50 to 0
    // becomes 0 to 50 with 51 columns, and y from 3 to -3 becomes -3 to 3 with 7 rows. Equal
    // limits cannot be mended by swapping and are refused. For a height map the limits are
    // ignored, so xmin above xmax does no harm there, but dx and dy must be given together or not
    // at all.
    const SHeightFieldCase cases[] = {
        {"no keys at all: the sea floor has no default grid",
         "",
         false,
         {noType, badGrid("missing (environment.bottom.bathymetry.dx)")},
         {seed},
         std::nullopt},
        {"a flat sea floor",
         FLOOR + R"(model = "Flat";)" + GRID + END,
         true,
         {{eLogType::Normal, "Bathymetry model: Flat"}},
         {seed},
         given},
        {"swapped x limits",
         FLOOR + R"(dx = 1.0; dy = 1.0; xmin = 50.0; xmax = 0.0; ymin = 0.0; ymax = 2.0;)" + END,
         true,
         {{eLogType::Warning, "Bathymetry xmin > xmax - swapping"}},
         {seed},
         SGrid{51, 3, 1.0, 1.0, 0.0, 0.0}},
        {"swapped y limits",
         FLOOR + R"(dx = 1.0; dy = 1.0; xmin = 0.0; xmax = 2.0; ymin = 3.0; ymax = -3.0;)" + END,
         true,
         {{eLogType::Warning, "Bathymetry ymin > ymax - swapping"}},
         {seed},
         SGrid{3, 7, 1.0, 1.0, 0.0, -3.0}},
        {"ymin equal to ymax",
         FLOOR + R"(dx = 1.0; dy = 1.0; xmin = 0.0; xmax = 2.0; ymin = 3.0; ymax = 3.0;)" + END,
         false,
         {badGrid("ymin and ymax are both 3 m (environment.bottom.bathymetry.ymin, "
                  "environment.bottom.bathymetry.ymax)")},
         {},
         std::nullopt},
        {"a zero step",
         FLOOR + R"(dx = 0.0; dy = 1.0; xmin = 0.0; xmax = 2.0; ymin = 0.0; ymax = 3.0;)" + END,
         false,
         {badGrid("0 m given; above 0 m (environment.bottom.bathymetry.dx)")},
         {},
         std::nullopt},
        {"a sinusoid",
         FLOOR + R"(model = "Sinusoid"; sine = { height = 0.1; wavelength = 0.5; phase = 45.0; };)" + GRID +
             END,
         true,
         {},
         {{"environment.bottom.bathymetry.sine.orientation", 0.0},
          {"environment.bottom.bathymetry.sine.phase", 45.0}},
         given},
        {"a sinusoid without height",
         FLOOR + R"(model = "sine"; sine = { wavelength = 0.5; };)" + GRID + END,
         false,
         {{eLogType::Error,
           "Bathymetry - Sinusoid parameters not set (environment.bottom.bathymetry.sine.height)"}},
         {},
         std::nullopt},
        {"Perlin noise under the older frequency name",
         FLOOR + R"(model = "Perlin"; perlin = { height = 2.0; freq = 4.0; octaves = 3; };)" + GRID + END,
         true,
         {},
         {seed},
         given},
        {"Perlin noise without octaves",
         FLOOR + R"(model = "perlin"; perlin = { height = 2.0; frequency = 4.0; };)" + GRID + END,
         false,
         {{eLogType::Error, "Bathymetry - Perlin noise bathymetry parameters not set "
                            "(environment.bottom.bathymetry.perlin.octaves)"}},
         {},
         std::nullopt},
        {"a height map at its own resolution; the limits are ignored",
         FLOOR + R"(model = "User"; infile = "map.txt"; xmin = 100.0; xmax = 0.0;)" + END,
         true,
         {},
         {seed},
         map},
        {"a height map resampled",
         FLOOR + R"(model = "User Data API"; infile = "map.txt"; dx = 1.0; dy = 1.0;)" + END,
         true,
         {},
         {seed},
         SGrid{9, 5, 1.0, 1.0, 0.0, 0.0}},
        {"a height map with a zero step",
         FLOOR + R"(model = "User"; infile = "map.txt"; dx = 0.0; dy = 1.0;)" + END,
         false,
         {{eLogType::Error,
           "Bathymetry dx and dy must be > 0 (0 m given) (environment.bottom.bathymetry.dx)"}},
         {},
         std::nullopt},
        {"a height map with only one step is refused, naming both",
         FLOOR + R"(model = "User"; infile = "map.txt"; dx = 1.0;)" + END,
         false,
         {{eLogType::Error, "Bathymetry - environment.bottom.bathymetry.dx is given without "
                            "environment.bottom.bathymetry.dy; give both grid steps or neither "
                            "(environment.bottom.bathymetry.dx)"}},
         {},
         std::nullopt},
        {"a height map without a file name",
         FLOOR + R"(model = "User";)" + END,
         false,
         {noFile},
         {},
         std::nullopt},
        {"a height map file that does not exist",
         FLOOR + R"(model = "User"; infile = "none.txt";)" + END,
         false,
         // Said once, by the reader: the key was found.
         {{eLogType::Error,
           "Bathymetry file none.txt does not exist (environment.bottom.bathymetry.infile)"}},
         {},
         std::nullopt},
        {"an unknown kind",
         FLOOR + R"(model = "Reef";)" + GRID + END,
         false,
         {{eLogType::Error,
           "Bathymetry model \"Reef\" does not exist. Valid models are Flat, Perlin, Sine, and User "
           "(environment.bottom.bathymetry.model)"}},
         {},
         std::nullopt,
         {"environment.bottom.bathymetry.rand_seed"}},
        {"the display switch plots nothing and changes nothing",
         FLOOR + R"(display = true;)" + GRID + END,
         true,
         {},
         {seed},
         given},
        {"a display switch of the wrong form is refused, naming it",
         FLOOR + R"(display = "yes"; outfile = 5;)" + GRID + END,
         true,
         {{eLogType::Error, "Configuration file - environment.bottom.bathymetry.display = \"yes\" is given "
                            "but cannot be read"},
          {eLogType::Error,
           "Configuration file - environment.bottom.bathymetry.outfile = 5 is given but cannot be read"}},
         {seed},
         given},
    };
    for (const SHeightFieldCase& c : cases)
        RunCase(c, [](talv::config::Config* cfg) { return talv::ReadBathymetry(cfg); });
}

// Covers the two kinds that take parameters, reading the values back from the built sea floor
// instead of from the configuration.
TEST(SetupBathymetry, KindParametersReachTheSeaFloor)
{
    // Gives both names of the frequency with different values, 4 and 9, so that the result tells
    // which of them was used.
    auto config = SharedConfigFromText(FLOOR + R"(model = "Perlin"; seed = 77;
        perlin = { height = "20 cm"; frequency = 4.0; freq = 9.0; octaves = 3; };)" +
                                       GRID + END);
    const auto perlin = std::dynamic_pointer_cast<talv::BathymetryPerlin>(talv::ReadBathymetry(config.get()));
    ASSERT_NE(perlin, nullptr);
    EXPECT_DOUBLE_EQ(perlin->Height(), 0.2);
    EXPECT_DOUBLE_EQ(perlin->Frequency(), 4.0); // the current name wins over the older one
    EXPECT_EQ(perlin->Octaves(), 3u);
    // The given seed has to reach the noise itself; the next check covers its record in the
    // configuration.
    EXPECT_EQ(perlin->Seed(), 77u);
    EXPECT_EQ(config->GetKeyInt("environment.bottom.bathymetry.rand_seed"), 77);

    auto sineConfig = SharedConfigFromText(
        FLOOR +
        R"(model = "Sine"; sine = { height = 0.1; wavelength = "50 cm"; orientation = -20.0; phase = 180; };)" +
        GRID + END);
    const auto sine = std::dynamic_pointer_cast<talv::BathymetrySine>(talv::ReadBathymetry(sineConfig.get()));
    ASSERT_NE(sine, nullptr);
    EXPECT_DOUBLE_EQ(sine->Height(), 0.1);
    EXPECT_DOUBLE_EQ(sine->Spacing(), 0.5);
    // A negative orientation is kept as given, not turned into 340 degrees.
    EXPECT_DOUBLE_EQ(sine->Orientation().deg(), -20.0);
    // Read in radians although given in degrees, so 180 must come back as pi.
    EXPECT_DOUBLE_EQ(sine->Phase().rad(), 3.141592653589793);
    EXPECT_EQ(sine->BoundaryMode(), talv::HeightField::eClip);
}

// Converted to a 32-bit unsigned count without a check, -3 would become 4,294,967,293. The
// expected result of 1 shows that the sign is dealt with before any such conversion.
TEST(SetupBathymetry, NegativeOctaveCountIsRaisedToOneNotWrapped)
{
    LogCapture log;
    auto config = SharedConfigFromText(
        FLOOR + R"(model = "Perlin"; perlin = { height = 1.0; frequency = 2.0; octaves = -3; };)" + GRID +
        END);
    const auto perlin = std::dynamic_pointer_cast<talv::BathymetryPerlin>(talv::ReadBathymetry(config.get()));
    ASSERT_NE(perlin, nullptr);
    EXPECT_EQ(perlin->Octaves(), 1u);
    // A lower bound is enough here; the exact wording, with the value as given and its key, is
    // checked in PerlinParametersReplacedNameTheirKeys.
    EXPECT_GE(log.Count(eLogType::Warning), 1);
}

// A grid too large for a height field is refused at set-up, naming the six keys and the bound (the
// count of samples, or the run's memory), before anything is allocated.
TEST(SetupHeightFields, GridsBeyondTheirBoundsAreRefusedNamingTheirKeys)
{
    // Builds the list of six keys that ends each refusal. The order, both minima before both
    // maxima, is part of the expected text, and the prefix has to include its final dot.
    const auto keys = [](const std::string& p)
    {
        return "(" + p + "dx, " + p + "dy, " + p + "xmin, " + p + "ymin, " + p + "xmax, " + p + "ymax)";
    };
    const std::string sea = keys("environment.surface.altimetry.");
    const std::string floor = keys("environment.bottom.bathymetry.");
    // 1 mm steps over 1 km: 1,000,001 samples a side, 10^12 in all.
    const std::string wide = R"(dx = 0.001; dy = "1 mm"; xmin = 0; xmax = 1000; ymin = 0; ymax = "1 km";)";
    // 4,225,130,001 samples, under the count's bound: 36 bytes each for the surface, 141.7 GB (of 2^30
    // bytes), 40 for the floor, 157.4 GB.
    const std::string heavy = R"(dx = 0.001; dy = 0.001; xmin = 0; xmax = 65; ymin = 0; ymax = 65;)";
    // Two bounds are tried in turn. The first grid has about 10^12 samples, far past
    // 4,294,967,295. The second, at 65,001 squared, stays just under that count, so it can be
    // stopped by the memory bound alone.
    const SHeightFieldCase seaCases[] = {
        {"a surface grid of more samples than a grid holds",
         SEA + wide + END,
         false,
         {{eLogType::Error, "Altimetry - Grid of 1,000,001 x 1,000,001 samples; at most 4,294,967,295 samples " + sea}},
         {},
         std::nullopt},
        {"a surface grid beyond the run's memory",
         SEA + heavy + END,
         false,
         {}, // the bound is the machine's: the words before it are checked below
         {},
         std::nullopt},
    };
    for (const SHeightFieldCase& c : seaCases)
    {
        // A second capture around the one inside RunCase, which is gone by the time that call
        // returns. The checks below rely on this outer one having received the same messages.
        LogCapture log;
        RunCase(c, [](talv::config::Config* cfg) { return talv::ReadAltimetry(cfg); });
        // One refusal must give one error. The warning about the missing model does not count
        // here, since it has another type.
        EXPECT_EQ(log.Count(eLogType::Error), 1) << c.m_Name;
        EXPECT_TRUE(log.Texts(eLogType::Error).front().ends_with(sea)) << c.m_Name;
        // An empty m_Logs marks the memory row, whose message cannot be written out in full in the
        // table.
        if (c.m_Logs.empty())
        {
            // The comparison stops at "at most " because the figure after it depends on the
            // machine. The size before it is fixed: 4,225,130,001 samples * 36 bytes / 2^30 =
            // 141.7.
            EXPECT_TRUE(log.Texts(eLogType::Error).front().starts_with(
                "Altimetry - A grid of 65,001 x 65,001 samples needs 141.7 GB; at most "))
                << c.m_Name;
        }
    }
    // The memory row uses Perlin noise with valid parameters, so that the grid is the one thing
    // left to refuse.
    const SHeightFieldCase floorCases[] = {
        {"a sea-floor grid of more samples than a grid holds",
         FLOOR + R"(model = "Flat"; )" + wide + END,
         false,
         {{eLogType::Error,
           "Bathymetry - Grid of 1,000,001 x 1,000,001 samples; at most 4,294,967,295 samples " + floor}},
         {},
         std::nullopt},
        {"a sea-floor grid beyond the run's memory",
         FLOOR + R"(model = "Perlin"; perlin = { height = 1.0; frequency = 2.0; octaves = 3; };)" + heavy + END,
         false,
         {}, // the bound is the machine's: the words before it are checked below
         {},
         std::nullopt},
    };
    for (const SHeightFieldCase& c : floorCases)
    {
        LogCapture log;
        RunCase(c, [](talv::config::Config* cfg) { return talv::ReadBathymetry(cfg); });
        EXPECT_EQ(log.Count(eLogType::Error), 1) << c.m_Name;
        EXPECT_TRUE(log.Texts(eLogType::Error).front().ends_with(floor)) << c.m_Name;
        if (c.m_Logs.empty())
        {
            // The same grid as for the surface but at 40 bytes a sample, hence 157.4 GB and not
            // 141.7.
            EXPECT_TRUE(log.Texts(eLogType::Error).front().starts_with(
                "Bathymetry - A grid of 65,001 x 65,001 samples needs 157.4 GB; at most "))
                << c.m_Name;
        }
    }
}

// A Perlin parameter outside its range is replaced with a warning that says the value as given and
// names the key that gave it.
TEST(SetupBathymetry, PerlinParametersReplacedNameTheirKeys)
{
    // Ends in a dot so that the bare parameter name can be appended to form the full key in the
    // expected warnings.
    const std::string p = "environment.bottom.bathymetry.perlin.";
    struct Case
    {
        // The inside of the perlin group; the loop adds the braces around it.
        std::string perlin;
        std::string warning;
    };
    // Each row puts one parameter out of range and keeps the others valid. The two frequency rows
    // differ just in the key used, and the warning must name the one given, freq or frequency. The
    // octave rows step outside both ends of 1 to 16.
    const Case cases[] = {
        {"height = -2.0; frequency = 2.0; octaves = 3;",
         "Perlin noise bathymetry - Height must be >= 0 (-2 given) (" + p + "height)"},
        {"height = 1.0; frequency = 0.0001; octaves = 3;",
         "Perlin noise bathymetry - Frequency must be >= 1e-3 (0.0001 given) (" + p + "frequency)"},
        {"height = 1.0; freq = 0.0001; octaves = 3;",
         "Perlin noise bathymetry - Frequency must be >= 1e-3 (0.0001 given) (" + p + "freq)"},
        {"height = 1.0; frequency = 2.0; octaves = -3;",
         "Perlin noise bathymetry - Octaves must be in [1, 16] (-3 given) (" + p + "octaves)"},
        {"height = 1.0; frequency = 2.0; octaves = 17;",
         "Perlin noise bathymetry - Octaves must be in [1, 16] (17 given) (" + p + "octaves)"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so that warnings from an earlier row cannot satisfy a later
        // one.
        LogCapture log;
        auto config =
            SharedConfigFromText(FLOOR + R"(model = "Perlin"; perlin = { )" + c.perlin + " };" + GRID + END);
        // The sea floor must still be built: a bad Perlin value is replaced, whereas a missing one
        // ends the set-up, as the table above shows for octaves.
        EXPECT_NE(talv::ReadBathymetry(config.get()), nullptr) << c.perlin;
        EXPECT_EQ(log.Count(eLogType::Error), 0) << c.perlin;
        // Kept in a local so that begin and end belong to the same vector.
        const auto warnings = log.Texts(eLogType::Warning);
        // Exactly one match: the warning may not be repeated, though other warnings, with other
        // texts, are allowed beside it.
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), c.warning), 1) << c.perlin;
    }
}

// A user height map resampled onto steps that would give more samples than a map file may hold is
// refused before the resampling allocates, naming the step keys.
TEST(SetupBathymetry, ResamplingBeyondTheMapBoundNamesTheStepKeys)
{
    talv::test::TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    // 8 m along x, 4 m along y: steps of 2^-13 m give 65,537 x 32,769 samples, past 2^28.
    tmp.Write("map.txt", "5 3\n0 2\n0 2\n1 2 3 4 5\n2 3 4 5 6\n3 4 5 6 7\n");
    LogCapture log;
    // The step is a power of two and so exact as a double: 8 * 8192 + 1 = 65,537 columns and 4 *
    // 8192 + 1 = 32,769 rows. Their product, 2,147,581,953, is still under the general limit of
    // 4,294,967,295, so the smaller limit for maps has to do the refusing.
    auto config = SharedConfigFromText(
        FLOOR + R"(model = "User"; infile = "map.txt"; dx = 0.0001220703125; dy = 0.0001220703125;)" + END);
    EXPECT_EQ(talv::ReadBathymetry(config.get()), nullptr);
    // Compares the whole list, so a second error, for instance a general one about the failed
    // set-up, would also fail the test.
    EXPECT_EQ(log.Texts(eLogType::Error),
              std::vector<std::string>{
                  "User bathymetry - Resampling the map in steps of 0.0001220703125 and 0.0001220703125 m gives "
                  "65,537 x 32,769 samples; at most 268,435,456 (environment.bottom.bathymetry.dx, "
                  "environment.bottom.bathymetry.dy)"});
}
