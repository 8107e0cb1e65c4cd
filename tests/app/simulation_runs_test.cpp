// Ray-trace, eigenray and transmission-loss runs of the real program: their result files, the
// examples, and the exit code and message of every configuration that cannot run.

#include "BellhopFolder.h"
#include "ProgramRunner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::FileLines;
using talv::test::ReadRows;
using talv::test::ReadWhole;
using talv::test::RunLog;
using talv::test::RunProgram;
using talv::test::SBellhopFolder;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// Drives the program from its configuration file to its output. A test makes a temporary folder,
// puts a configuration there (a fixture, an example, or text assembled from SRunParts), runs the
// program with that folder as its working place and then reads back the exit code, the log and the
// files written. SRunParts holds a small setup whose fields a test overwrites before Text() joins
// them. Tests that need Bellhop also hand its location to the run through BELLHOP_PATH. The log is
// usually streamed into the assertions, since it tells why a run ended badly.
const fs::path DATA = fs::path(TALV_TEST_DATA_DIR) / "simulation";

// Runs `name` copied from the test data into a fresh folder.
SProgramResult RunFixture(const TempFolder& tmp, const std::string& name)
{
    // copy_file throws when the fixture is missing or the target already exists, so a wrong name
    // ends the test here and not as a puzzling exit code later. It also means the same fixture
    // cannot be copied twice into one folder.
    fs::copy_file(DATA / name, tmp.path() / name);
    // The name is passed without a folder because the program runs in the temporary one; the
    // relative result names in the configuration therefore land there too, where the tests look
    // for them.
    return RunProgram({name}, tmp.path());
}

// Parts of a run configuration; each test case replaces the part it is about.
struct SRunParts
{
    // With these defaults the source is at 10 m and the receiver at 20 m depth, 100 m away, in 40
    // m of water. That geometry fits inside the 200 m propagation range, so a test can switch to
    // an eigenray run by changing only this field.
    std::string m_Type = "Ray Trace";
    // Written into the simulation group next to the type, so a test can spoil the identifying
    // string and leave the rest of the group intact.
    std::string m_Magic = "simulation = \"TALVORIN\";";
    std::string m_Bottom = "model = \"Mirror\"; depth = 40.0;";
    std::string m_Surface = "model = \"Mirror\";";
    std::string m_Ssp = "ssp = 1500.0;";
    // Empty by default, which adds nothing to the environment group; it is the place for settings
    // that belong directly to that group, such as model or grid.
    std::string m_Environment;
    // Keep the closing semicolon: tests append further settings with +=, and without it the joined
    // text would not parse. Zero bounces for surface and bottom leave only the direct path, which
    // is why the geometric eigenray tests can expect exactly one row.
    std::string m_Propagation = "model = \"Geometric\"; angle_min = -20.0; angle_max = 20.0; angle_inc = 5.0;"
                                "range_min = 0.0; range_max = 200.0; range_inc = 10.0;"
                                "bounce_surf_max = 0; bounce_btm_max = 0;";
    std::string m_Projector = "model = \"Omni\"; position = [0.0, 0.0, 10.0]; source_level = 200.0;"
                              "frequency = 20000.0; bandwidth = 2000.0;";
    std::string m_Receiver = "position = [100.0, 0.0, 20.0];";
    // Written for ray and eigenray runs as well, which complete with this group present.
    std::string m_TL = "type = \"incoherent\"; dimension = 1; recv_depth = 20;";

    // Builds the complete configuration. The result name is fixed to result.txt, and the tests
    // depend on it: they read that file directly, or look for Bellhop's files under the same stem,
    // such as result.env.
    std::string Text() const
    {
        return "simulation = { config_version = 1; type = \"" + m_Type + "\"; " + m_Magic +
               " };\n"
               "output = { file = \"result.txt\"; };\n"
               "environment = { bottom = { " +
               m_Bottom + " }; surface = { " + m_Surface + " }; ssp = { " + m_Ssp + " }; " + m_Environment +
               " };\n"
               "propagation = { " +
               m_Propagation + " };\nsonars = { projector = { " + m_Projector + " }; receiver = { " +
               m_Receiver + " }; };\ntl = { " + m_TL + " };\n";
    }
};

// Writes the parts as run.cfg and runs it with no extra environment variables. Tests that must set
// BELLHOP_PATH write the file themselves and call RunProgram with a third argument.
SProgramResult RunParts(const TempFolder& tmp, const SRunParts& parts)
{
    tmp.Write("run.cfg", parts.Text());
    return RunProgram({"run.cfg"}, tmp.path());
}

} // namespace

TEST(SimulationRuns, RayFileMatchesTheStraightRayGeometry)
{
    // Expected file: tests/data/simulation/make_fixtures.py, from the closed forms of straight rays
    // reflected at flat boundaries.
    TempFolder tmp;
    const SProgramResult r = RunFixture(tmp, "ray_run.cfg");
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    // The files are compared as whole text, so a change in number format, column spacing or line
    // order fails this as surely as a change in the ray geometry.
    EXPECT_EQ(ReadWhole(tmp.path() / "rays.txt"), ReadWhole(DATA / "ray_run_expected.txt"));
    const std::string log = RunLog(tmp.path());
    // The ray count includes both ends of the fan: (10 - (-10)) / 10 + 1 = 3.
    EXPECT_TRUE(Contains(log, "Ray angles set from -10° to 10° in 10° increments (3 rays)")) << log;
    EXPECT_TRUE(Contains(log, "Simulation - Output to file rays.txt"));
    EXPECT_TRUE(Contains(log, "Simulation completed in"));
}

TEST(SimulationRuns, EigenrayFileMatchesTheDirectPath)
{
    // Expected file: tests/data/simulation/make_fixtures.py (one direct path, no absorption).
    TempFolder tmp;
    // Two lines are put under the result's name before the run. If the program appended, or left
    // the tail of the old text behind, the whole-file comparison below would fail.
    tmp.Write("eigenrays.txt", "an older file that the run replaces\nsecond line\n");
    const SProgramResult r = RunFixture(tmp, "eigenray_run.cfg");
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    EXPECT_EQ(ReadWhole(tmp.path() / "eigenrays.txt"), ReadWhole(DATA / "eigenray_run_expected.txt"));
    EXPECT_TRUE(Contains(RunLog(tmp.path()), "Receiver position set to (100, 0, 20)"));
}

TEST(SimulationRuns, GeometricEigenrayBetweenTwoPointsIsTheDirectPath)
{
    // Source (5, -3, 12), receiver (65, 77, 40): horizontal range sqrt(60^2 + 80^2) = 100 m, depth change
    // 28 m, so the path is sqrt(100^2 + 28^2) = 103.8460 m long, takes 103.8460 / 1480 s in 1480 m/s
    // water, carries 1 / 103.8460 without absorption and leaves and arrives atan2(28, 100) below the
    // horizontal.
    TempFolder tmp;
    SRunParts parts;
    parts.m_Type = "Eigenray";
    parts.m_Ssp = "ssp = 1480.0;";
    parts.m_Bottom = "model = \"Mirror\"; depth = 60.0;";
    // Absorption has to be off for the amplitude to be 1 / length alone. The bounce limits of 0
    // from the default text still apply, because this adds to it and does not replace it.
    parts.m_Propagation += "use_attenuation = false;";
    parts.m_Projector = "model = \"Omni\"; position = [5.0, -3.0, 12.0]; source_level = 200.0;"
                        "frequency = 20000.0; bandwidth = 2000.0;";
    parts.m_Receiver = "position = [65.0, 77.0, 40.0];";
    ASSERT_EQ(RunParts(tmp, parts).m_ExitCode, 0) << RunLog(tmp.path());

    const auto rows = ReadRows(tmp.path() / "result.txt");
    // The direct path leaves at about 15.64 degrees, between the fan's 15 and 20 degree rays, yet
    // must be found to within 1e-6 rad. The fan's step therefore must not limit the precision of
    // the result.
    ASSERT_EQ(rows.size(), 1u);
    // Checked with ASSERT because the columns up to index 16 are read below; a shorter row would
    // be read past its end.
    ASSERT_EQ(rows[0].size(), 17u);
    const double length = std::hypot(100.0, 28.0);
    const auto& e = rows[0];
    EXPECT_NEAR(e[2], 100.0, 1e-9);           // range
    EXPECT_NEAR(e[3], 40.0, 1e-9);            // receiver depth
    EXPECT_NEAR(e[4], length, 1e-6);          // path length
    EXPECT_NEAR(e[5], length / 1480.0, 1e-6); // travel time
    // Launch and arrival angle, in radians and positive downwards: atan2(28, 100) is about 0.273.
    // They are equal because the sound speed is constant and the path is straight.
    EXPECT_NEAR(e[6], std::atan2(28.0, 100.0), 1e-6);
    EXPECT_NEAR(e[7], std::atan2(28.0, 100.0), 1e-6);
    EXPECT_NEAR(e[10], 1.0 / length, 1e-8); // amplitude
    // The last three columns repeat the source position. The negative y shows that the sign is
    // kept, and exact comparison works because 5, -3 and 12 have exact binary values.
    EXPECT_EQ(e[14], 5.0);
    EXPECT_EQ(e[15], -3.0);
    EXPECT_EQ(e[16], 12.0);
}

TEST(SimulationRuns, EigenrayAbsorptionFollowsTheProjectorFrequency)
{
    // 1000 m at 20 m depth: Francois and Garrison's absorption at 20 °C, 35 ppt, pH 8 (the grid's
    // water) is 38.38 dB/km at 100 kHz and 2.47 dB/km at 20 kHz (hand computation of the published
    // formula), so the amplitude times the path length is 10^(-38.38 / 20) and 10^(-2.47 / 20).
    struct SCase
    {
        // Configuration text pasted in unchanged, so one case can be a bare number in hertz and
        // the other a quoted string with its unit; both forms have to be understood.
        const char* m_Frequency;
        double m_LossDb;
    };
    for (const SCase& c : {SCase{"100000.0", 38.38}, SCase{"\"20 kHz\"", 2.47}})
    {
        TempFolder tmp;
        SRunParts parts;
        parts.m_Type = "Eigenray";
        // Replaced as a whole because the default range of 200 m would stop short of the receiver
        // at 1000 m. Absorption is left at its default here, as it is what the test measures.
        parts.m_Propagation = "model = \"Geometric\"; range_min = 0.0; range_max = 1500.0; range_inc = 10.0;"
                              "angle_min = -10.0; angle_max = 10.0; angle_inc = 1.0;"
                              "bounce_surf_max = 0; bounce_btm_max = 0;";
        parts.m_Projector = std::string("model = \"Omni\"; position = [0.0, 0.0, 20.0]; source_level = 200.0;"
                                        "bandwidth = 2000.0; frequency = ") +
                            c.m_Frequency + ";";
        parts.m_Receiver = "position = [1000.0, 0.0, 20.0];";
        ASSERT_EQ(RunParts(tmp, parts).m_ExitCode, 0) << RunLog(tmp.path());
        const auto rows = ReadRows(tmp.path() / "result.txt");
        ASSERT_EQ(rows.size(), 1u);
        // Multiplying by the path length cancels the 1 / length spreading and leaves the
        // absorption alone. Source and receiver share a depth, so the path is 1000 m and the loss
        // in dB is also the loss per kilometre: 38.38 dB is a product of about 0.01205, and 2.47
        // dB one of about 0.752.
        const double lossDb = -20.0 * std::log10(rows[0][10] * rows[0][4]);
        EXPECT_NEAR(lossDb, c.m_LossDb, 0.01) << c.m_Frequency;
    }
}

TEST(SimulationRuns, DefaultsAreReportedInTheLog)
{
    // A ray trace with only what has no default: depth, speed and the projector's element.
    TempFolder tmp;
    // There is no output group either, so the result goes to the default name RayTrace.txt, which
    // is checked in the log and read below.
    tmp.Write("run.cfg",
              "simulation = { config_version = 1; type = \"Ray Trace\"; simulation = \"TALVORIN\"; };"
              "environment = { bottom = { depth = 30.0; }; ssp = { ssp = 1500.0; }; };"
              "sonars = { projector = { model = \"Omni\"; }; };");
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    const std::string log = RunLog(tmp.path());
    // The default fan's count follows the same rule as a configured one: 90 / 0.1 = 900 steps,
    // plus one ray for the closing end, makes 901.
    for (const char* text :
         {"No bottom model specified. Using default TR9407 model.",
          "No bottom type specified. Using default of fine sand",
          "Propagation model not specified...using defaults",
          "Propagation angles not specified...using defaults",
          "Propagation ranges not specified...using defaults",
          "Multipath bounce limits not set...using default of no bounces",
          "Projector position not specified...using defaults", "Using surface model TR9407",
          "Ray angles set from -45° to 45° in 0.1° increments (901 rays)",
          "Simulation - Output to file RayTrace.txt"})
        EXPECT_TRUE(Contains(log, text)) << text;
    const auto rows = ReadRows(tmp.path() / "RayTrace.txt");
    // ASSERT stops the test before front() is called on an empty list, which is undefined.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()[0], 0.0) << "rays start at range 0";
    EXPECT_EQ(rows.front()[1], 0.0) << "from the default projector position's depth";
}

TEST(SimulationRuns, EveryConfigurationThatCannotRunEndsWith4AndItsMessage)
{
    // One row per rejected configuration. m_Change edits a fresh SRunParts; the lambdas capture
    // nothing, so they convert to plain function pointers. m_Message is searched for as part of
    // the log, which lets a row stop before text that varies, such as the list of valid models.
    struct SCase
    {
        const char* m_Name;
        void (*m_Change)(SRunParts&);
        const char* m_Message;
    };
    const SCase cases[] = {
        {"magic text", [](SRunParts& p) { p.m_Magic = "simulation = \"talvorin\";"; },
         "Simulation string must be 'TALVORIN'. Could not verify that this is a TALVORIN configuration "
         "file."},
        {"bottom model", [](SRunParts& p) { p.m_Bottom = "model = \"Granite\"; depth = 40.0;"; },
         "Bottom model \"Granite\" does not exist. Valid models are BOUNCE, "},
        {"bottom type",
         [](SRunParts& p) { p.m_Bottom = "model = \"TR9407\"; type = \"Lava\"; depth = 40.0;"; },
         "Bottom - Type \"Lava\" does not exist"},
        {"projector model missing", [](SRunParts& p) { p.m_Projector = "position = [0.0, 0.0, 10.0];"; },
         "Simulation - Projector type must be specified"},
        {"projector model unknown", [](SRunParts& p) { p.m_Projector = "model = \"Sparker\";"; },
         "Projector model \"Sparker\" does not exist"},
        {"eigenray source level",
         [](SRunParts& p)
         {
             // An eigenray run needs more from the projector than a ray trace. Level, frequency
             // and bandwidth are all absent here, and the message expected is the one about the
             // level.
             p.m_Type = "Eigenray";
             p.m_Projector = "model = \"Omni\"; position = [0.0, 0.0, 10.0];";
         },
         "Projector source level not specified or invalid"},
        {"eigenray bandwidth",
         [](SRunParts& p)
         {
             // Source level and frequency are given this time, so that the missing bandwidth is
             // what gets reported.
             p.m_Type = "Eigenray";
             p.m_Projector = "model = \"Omni\"; source_level = 200.0; frequency = 20000.0;";
         },
         "Transmit bandwidth not specified or invalid"},
        {"transmission-loss frequency",
         [](SRunParts& p)
         {
             // A transmission-loss run needs the frequency but not the source level: the Bellhop
             // runs further down complete without one. The message must therefore name the
             // frequency although both are absent.
             p.m_Type = "TL";
             p.m_Projector = "model = \"Omni\"; position = [0.0, 0.0, 10.0];";
         },
         "Center frequency not specified or invalid"},
        {"environment model", [](SRunParts& p) { p.m_Environment = "model = \"Layered\";"; },
         "Configuration file - Environment model \"Layered\" does not exist"},
        {"grid", [](SRunParts& p) { p.m_Environment = "grid = \"Mesh\";"; },
         "Configuration file - Grid \"Mesh\" does not exist"},
        {"fan",
         [](SRunParts& p) { p.m_Propagation = "angle_min = -95.0; angle_max = 10.0; angle_inc = 1.0;"; },
         "Propagation - Minimum ray fan angle out of bounds"},
        {"ranges",
         [](SRunParts& p) { p.m_Propagation = "range_min = 0.0; range_max = 0.0; range_inc = 1.0;"; },
         "Propagation ranges must be positive (propagation.range_min, propagation.range_max, and "
         "propagation.range_inc)"},
        {"bottom depth", [](SRunParts& p) { p.m_Bottom = "model = \"Mirror\";"; },
         "Bottom depth must be specified in environment.bottom.depth key"},
        {"bottom dimension",
         [](SRunParts& p) { p.m_Bottom = "model = \"Mirror\"; depth = 40.0; dimension = 2;"; },
         "Configuration file - Bottom dimension out of bounds"},
        {"bathymetry", [](SRunParts& p) { p.m_Bottom = "model = \"Mirror\"; dimension = 1;"; },
         "Configuration file - Bathymetry or bottom depth information missing"},
        {"sound speed", [](SRunParts& p) { p.m_Ssp = "depth = 30.0;"; },
         "Depth and sound speed must be specified"},
        {"profile dimension", [](SRunParts& p) { p.m_Ssp = "dimension = 2; ssp = 1500.0;"; },
         "SSP dimension out of bounds - 2 given; 0 (one sound speed) or 1 (a profile) "
         "(environment.ssp.dimension)"},
        {"short profile", [](SRunParts& p) { p.m_Ssp = "dimension = 1; depths = [0.0]; ssp = [1500.0];"; },
         "Depths and sound speeds must be specified with 2+ entries"},
        {"profile order",
         [](SRunParts& p)
         { p.m_Ssp = "dim = 1; depths = [0.0, 30.0, 20.0]; ssp = [1500.0, 1490.0, 1495.0];"; },
         "Sound speed profile - depths must increase: depth 3 of 20 m follows 30 m (environment.ssp.depths)"},
        {"transmission loss past the grid",
         [](SRunParts& p)
         {
             // The chosen model computes no transmission loss at all, yet the complaint expected
             // is about the 20 km range. The grid limit has to be reported even when the model
             // would refuse the run anyway.
             p.m_Type = "TL";
             p.m_Propagation =
                 "model = \"Geometric\"; range_min = 0.0; range_max = 20000.0; range_inc = 10.0;";
         },
         "Simulation - Attempt to propagate past grid: "},
        {"depth step",
         [](SRunParts& p)
         {
             // Two dimensions are needed for the step to matter, since dimension 1 uses the single
             // tl.recv_depth. The number of depths comes from dividing the water column by the
             // step, so a step of 0 gives no usable count.
             p.m_Type = "TL";
             p.m_TL = "type = \"coherent\"; dimension = 2;";
             p.m_Propagation += "depth_inc = 0.0;";
         },
         "Depth increment (propagation.depth_inc) must be >0 (0 provided)"},
        {"eigenray source position",
         [](SRunParts& p)
         {
             p.m_Type = "Eigenray";
             p.m_Projector = "model = \"Omni\"; position = [0.0, 10.0]; source_level = 200.0;"
                             "frequency = 20000.0; bandwidth = 2000.0;";
         },
         // A position of two numbers is given but unreadable: no default takes its place.
         "Configuration file - sonars.projector.position = a list of 2 is given but cannot be read"},
        {"eigenray receiver position",
         [](SRunParts& p)
         {
             // A receiver group that exists but holds only a depth does not count as a position,
             // and no default is put in its place.
             p.m_Type = "Eigenray";
             p.m_Receiver = "depth = 20.0;";
         },
         "Receiver position (sonars.receiver.position) not specified"},
        {"geometric transmission loss", [](SRunParts& p) { p.m_Type = "Transmission Loss"; },
         "Geometric - Compute TL not yet implemented - the geometric model computes no transmission loss "
         "(tl.dimension = 1); Bellhop does (propagation.model, simulation.type)"},
        // A valid dimension is not what is wrong: the model is.
        {"geometric transmission loss in two dimensions",
         [](SRunParts& p)
         {
             // "Transmission Loss" and "TL" both select this kind of run; the longer spelling gets
             // as far as the model's own refusal. The message repeats the configured dimension, so
             // 2 must appear where the row before has 1.
             p.m_Type = "Transmission Loss";
             p.m_TL = "type = \"incoherent\"; dimension = 2;";
         },
         "Geometric - Compute TL not yet implemented - the geometric model computes no transmission loss "
         "(tl.dimension = 2); Bellhop does (propagation.model, simulation.type)"},
    };
    for (const SCase& c : cases)
    {
        // A new folder and new default parts for each row keep one case's log or changed setting
        // from satisfying or upsetting the next.
        TempFolder tmp;
        SRunParts parts;
        c.m_Change(parts);
        const SProgramResult r = RunParts(tmp, parts);
        // EXPECT, not ASSERT, so that one wrong row does not hide the results of the rows after
        // it; the case name tells which row failed.
        EXPECT_EQ(r.m_ExitCode, 4) << c.m_Name;
        const std::string log = RunLog(tmp.path());
        EXPECT_TRUE(Contains(log, c.m_Message)) << c.m_Name << "\n" << log;
        EXPECT_TRUE(Contains(log, "Error! Running simulation failed")) << c.m_Name;
        // A failed run must not also claim success, which the exit code and the error text alone
        // would not show.
        EXPECT_FALSE(Contains(log, "Simulation completed")) << c.m_Name;
    }
}

TEST(SimulationRuns, AnUnwritableResultFileFailsTheRun)
{
    TempFolder tmp;
    SRunParts parts;
    parts.m_Type = "Eigenray";
    tmp.Write("run.cfg", parts.Text());
    // The folder has to take the result's name before the program starts, as the obstacle must
    // already be there at set-up.
    fs::create_directories(tmp.path() / "result.txt");
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    // A result that is a folder is refused at set-up, naming the key.
    EXPECT_TRUE(
        Contains(RunLog(tmp.path()),
                 "Output files - \"result.txt\" is a folder; the run could not write it (output.file)"));
}

TEST(SimulationRuns, GeometricExamplesRun)
{
    TempFolder tmp;
    for (const char* name : {"first-look.cfg", "ray-trace.cfg", "eigenray.cfg"})
        fs::copy_file(fs::path(TALV_SOURCE_DIR) / "examples" / name, tmp.path() / name);
    // The three examples run one after another in the same folder, and their results are read only
    // after all have finished. EXPECT lets the later examples run when an earlier one fails.
    for (const char* name : {"first-look.cfg", "ray-trace.cfg", "eigenray.cfg"})
        EXPECT_EQ(RunProgram({name}, tmp.path()).m_ExitCode, 0) << name;

    // 21 rays from 15 m depth, each starting at range 0.
    const auto rays = ReadRows(tmp.path() / "ray-trace-rays.txt");
    // The file has no separator the test relies on: a row at range 0 marks the start of a new ray,
    // so counting those rows counts the rays.
    int starts = 0;
    for (const auto& row : rays)
    {
        // Guards the column reads that follow and fixes the width of a ray row at nine.
        ASSERT_EQ(row.size(), 9u);
        if (row[0] == 0.0)
        {
            ++starts;
            EXPECT_EQ(row[1], 15.0);
        }
    }
    EXPECT_EQ(starts, 21);

    // One direct path over sqrt(500^2 + 15^2) m, as the example's comments say: its travel time at
    // 1500 m/s, launched (and arriving) atan(15 / 500) down, and its amplitude spherical spreading 1 / L
    // times the absorption of about 39 dB/km at 100 kHz.
    const auto eigenrays = ReadRows(tmp.path() / "eigenrays.txt");
    ASSERT_EQ(eigenrays.size(), 1u);
    const double length = std::hypot(500.0, 15.0);
    EXPECT_NEAR(eigenrays[0][4], length, 1e-5);
    EXPECT_NEAR(eigenrays[0][5], length / 1500.0, 1e-6);
    EXPECT_NEAR(eigenrays[0][6], std::atan2(15.0, 500.0), 1e-6);
    EXPECT_NEAR(eigenrays[0][7], std::atan2(15.0, 500.0), 1e-6);
    // A zero or negative amplitude would turn the logarithm below into infinity or NaN, so the
    // test stops here first.
    ASSERT_GT(eigenrays[0][10], 0.0);
    // Spreading is cancelled by the path length as before, then the loss is divided by the path in
    // kilometres. Over about 0.5002 km, 39 dB/km is a loss of roughly 19.5 dB. The tolerance is
    // wide because the expected figure is itself rounded.
    const double absorption = -20.0 * std::log10(eigenrays[0][10] * length) / (length / 1000.0);
    EXPECT_NEAR(absorption, 39.0, 2.0) << "dB/km";
    EXPECT_TRUE(fs::exists(tmp.path() / "first-look-rays.txt"));
}

TEST(SimulationRuns, BellhopTransmissionLossExampleWritesItsInputsAndChecksThePrintFile)
{
    SBellhopFolder bellhop;
    TempFolder tmp;
    fs::copy_file(fs::path(TALV_SOURCE_DIR) / "examples/tl-bellhop.cfg", tmp.path() / "tl-bellhop.cfg");
    // The third argument sets environment variables for the run; BELLHOP_PATH tells the program
    // where to find Bellhop.
    const SProgramResult r =
        RunProgram({"tl-bellhop.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
    // This log carries the configuration's own stem. It is read before the exit code is asserted
    // so that a failure can print it.
    const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
    ASSERT_EQ(r.m_ExitCode, 0) << log;
    EXPECT_TRUE(Contains(log, "Bellhop succesfully ran"));
    EXPECT_TRUE(fs::exists(tmp.path() / "tl-bellhop.shd"));
    // The log names the files the run wrote: the result is Bellhop's shade file, not output.file.
    EXPECT_TRUE(Contains(log, "Simulation - Output to file tl-bellhop.shd")) << log;
    EXPECT_TRUE(Contains(log, "Bellhop - Wrote its inputs tl-bellhop.env, tl-bellhop.brc and tl-bellhop.bty; "
                              "Bellhop wrote its report tl-bellhop.prt and its result tl-bellhop.shd"))
        << log;
    EXPECT_FALSE(fs::exists(tmp.path() / "tl-bellhop.txt"));
    // One beam count: -30 to 30 degrees by 0.2 is 301 beams, in the log and in the environment file.
    EXPECT_TRUE(Contains(log, "Ray angles set from -30° to 30° in 0.2° increments (301 rays)")) << log;
    EXPECT_TRUE(Contains(ReadWhole(tmp.path() / "tl-bellhop.prt"), "CPU Time"));

    // The environment: the projector's 3.5 kHz, the water's absorption, the profile to the 100 m
    // floor, the floor as the bottom model's table over the grid's profile, the source at 30 m, a
    // coherent run with Gaussian beams at 101 depths 1 m apart and 501 ranges 10 m apart to 5 km.
    const auto env = FileLines(tmp.path() / "tl-bellhop.env");
    ASSERT_GE(env.size(), 21u);
    EXPECT_EQ(env[0], "'TALVORIN TL Run'");
    EXPECT_EQ(env[1], "3500 ! Frequency (Hz)");
    EXPECT_EQ(env[3], "'CVFF' ! Top / SSP options, Francois-Garrison volume attenuation");
    EXPECT_EQ(env[4], "20 35 8 50 ! T (C), S (ppt), pH, z_bar (m)");
    EXPECT_EQ(env[6], "0 1510 /");
    EXPECT_EQ(env[9], "100 1495 /");
    EXPECT_TRUE(env[10].starts_with("'F~' 0.0")) << env[10];
    EXPECT_EQ(env[12], "30 / ! The source depth (m)");
    // Both ends count: 100 m by 1 m gives 101 depths, and 5000 m by 10 m gives the 501 ranges
    // below. Ranges are written in kilometres, depths in metres.
    EXPECT_EQ(env[13], "101              ! Nrd The number of receiver depths");
    EXPECT_EQ(env[14], "0 100 /          ! z coordinate of receivers (m)");
    EXPECT_EQ(env[15], "501  ! Number of receiver ranges");
    EXPECT_EQ(env[16], "0 5 /  ! Receiver ranges (km)");
    EXPECT_TRUE(env[17].starts_with("'CB")) << env[17];
    EXPECT_EQ(env[18], "301 ! Nalpha (# beams in elevation)");
    EXPECT_EQ(FileLines(tmp.path() / "tl-bellhop.brc").size(), 902u);
    // The floor profile: the flat 100 m bottom over the grid's 10 km.
    EXPECT_EQ(FileLines(tmp.path() / "tl-bellhop.bty"),
              (std::vector<std::string>{"'L'", "2", "0 100", "10 100"}));
}

TEST(SimulationRuns, BellhopTransmissionLossIsComputedAtTheProjectorFrequency)
{
    SBellhopFolder bellhop;
    // One frequency is a string with a unit, the other a bare number; both must reach Bellhop in
    // hertz. std::pair stores the literals as const char*, so the two entries have one type
    // despite their different lengths.
    for (const auto& [frequency, line] : {std::pair{"\"100 kHz\"", "100000 ! Frequency (Hz)"},
                                          std::pair{"20000.0", "20000 ! Frequency (Hz)"}})
    {
        TempFolder tmp;
        SRunParts parts;
        parts.m_Type = "TL";
        // The model name is in lower case here and capitalised in other tests; both select
        // Bellhop.
        parts.m_Propagation = "model = \"bellhop\"; angle_min = -20.0; angle_max = 20.0; angle_inc = 1.0;"
                              "range_min = 0.0; range_max = 300.0; range_inc = 10.0;";
        parts.m_Projector =
            std::string("model = \"Omni\"; position = [0.0, 0.0, 10.0]; frequency = ") + frequency + ";";
        tmp.Write("run.cfg", parts.Text());
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
        ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
        // For transmission loss, Bellhop's input files take the stem of the configured result, so
        // result.txt leads to result.env.
        const auto env = FileLines(tmp.path() / "result.env");
        ASSERT_GE(env.size(), 2u);
        EXPECT_EQ(env[1], line);
    }
}

TEST(SimulationRuns, BellhopTransmissionLossUsesTheConfiguredReceivers)
{
    // Dimension 1 at tl.recv_depth, and dimension 2 at propagation.depth_inc spread over the 40 m
    // column (3 m: trunc(40 / 3) + 1 = 14 depths); ranges 0 to 305 m by 10 m: 31 ranges to 300 m.
    SBellhopFolder bellhop;
    // Each case pairs the tl text with the expected depth count and depth line. The trailing
    // blanks are part of the exact comparison and must stay. Fourteen depths from 0 to 40 m lie 40
    // / 13, about 3.08 m, apart, so the 3 m step sets the count and not the final spacing.
    const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
        {"type = \"coherent\"; dimension = 1; recv_depth = 25;", {"1", "25           "}},
        {"type = \"coherent\"; dimension = 2;", {"14", "0 40 /         "}},
    };
    for (const auto& [tl, expected] : cases)
    {
        TempFolder tmp;
        SRunParts parts;
        parts.m_Type = "TL";
        parts.m_TL = tl;
        parts.m_Propagation = "model = \"bellhop\"; angle_min = -20.0; angle_max = 20.0; angle_inc = 1.0;"
                              "range_min = 0.0; range_max = 305.0; range_inc = 10.0; depth_inc = 3.0;"
                              "use_attenuation = false;";
        tmp.Write("run.cfg", parts.Text());
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
        ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
        const auto env = FileLines(tmp.path() / "result.env");
        ASSERT_GE(env.size(), 14u);
        // Without absorption the option string loses its last letter and the water line after it
        // disappears. With a profile of two depths instead of four, the receiver lines move up by
        // three against the example: the depth count is at index 10, not 13.
        EXPECT_EQ(env[3], "'CVF' ! Top / SSP options");
        EXPECT_EQ(env[10], std::string(expected.first) + "              ! Nrd The number of receiver depths")
            << tl;
        EXPECT_EQ(env[11], std::string(expected.second) + " ! z coordinate of receivers (m)") << tl;
        EXPECT_EQ(env[12], "31  ! Number of receiver ranges");
        EXPECT_EQ(env[13], "0 0.3 /  ! Receiver ranges (km)");
    }
}

TEST(SimulationRuns, BellhopEigenraysOverABathymetryFileWithADeeperCast)
{
    // The floor 20 m deep to 400 m and 40 m from 401 m, the cast to 60 m as the bathymetry file asks;
    // eigenrays to 300 m. The file closes the cast at the 40 m floor, the floor reaches Bellhop as its
    // profile, and the run completes.
    SBellhopFolder bellhop;
    TempFolder tmp;
    // Ranges are in kilometres, so the step from 20 m to 40 m takes one metre of range, between
    // 0.4 and 0.401 km.
    tmp.Write("floor.bty", "'L'\n4\n0 20\n0.4 20\n0.401 40\n2 40\n");
    SRunParts parts;
    parts.m_Type = "Eigenray";
    // No depth is given: it comes from the bathymetry file. With neither of the two the run is
    // refused, as the table of failing configurations shows.
    parts.m_Bottom = "model = \"Mirror\"; dimension = 1; bathymetryfile = \"floor.bty\";";
    parts.m_Ssp = "dimension = 0; ssp = 1500.0; depth = 60.0;";
    parts.m_Propagation = "model = \"bellhop\"; angle_min = -30.0; angle_max = 30.0; angle_inc = 0.5;"
                          "range_min = 0.0; range_max = 1000.0; range_inc = 10.0;"
                          "bounce_surf_max = 1; bounce_btm_max = 1;";
    parts.m_Receiver = "position = [300.0, 0.0, 15.0];";
    tmp.Write("run.cfg", parts.Text());
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    // Eigenray runs give Bellhop's input files a fixed name, not the stem of the result file.
    const auto env = FileLines(tmp.path() / "Bellhop-Eigenray.env");
    ASSERT_GE(env.size(), 8u);
    // The cast was configured to 60 m, but the mesh line and the last profile point must both stop
    // at 40 m, the deepest floor in the file.
    EXPECT_EQ(env[4], "500 0.0 40 ! 5 - sound speed profile: NMesh, sigma, Z");
    EXPECT_EQ(env[6], "40 1500 /");
    EXPECT_TRUE(env[7].starts_with("'F~' 0.0")) << env[7];
    // The file's points are kept up to the 1000 m propagation range; its last point at 2 km is
    // replaced by one at 1 km with the same depth.
    EXPECT_EQ(FileLines(tmp.path() / "Bellhop-Eigenray.bty"),
              (std::vector<std::string>{"'L'", "4", "0 20", "0.4 20", "0.401 40", "1 40"}));
    // The number of paths is not fixed here; the test asks only that at least one eigenray reached
    // the result file.
    EXPECT_FALSE(ReadRows(tmp.path() / "result.txt").empty());
}

TEST(SimulationRuns, BellhopTransmissionLossFailures)
{
    SBellhopFolder bellhop;
    // Shared by both blocks below, which leave it unchanged, so the two failures differ only in
    // the environment handed to the program.
    SRunParts parts;
    parts.m_Type = "TL";
    parts.m_Propagation =
        "model = \"Bellhop\"; bellhop = { beams = \"hat ray\"; }; angle_min = -20.0; angle_max = 20.0;"
        "angle_inc = 1.0; range_min = 0.0; range_max = 300.0; range_inc = 10.0;";
    {
        // A print file that reports a fatal error fails the run.
        TempFolder tmp;
        tmp.Write("run.cfg", parts.Text());
        const SProgramResult r =
            RunProgram({"run.cfg"}, tmp.path(),
                       {{"BELLHOP_PATH", bellhop.m_Bin.str()}, {"TALV_BELLHOP_STANDIN_MODE", "fatal"}});
        EXPECT_EQ(r.m_ExitCode, 4);
        const std::string log = RunLog(tmp.path());
        EXPECT_TRUE(Contains(log, "Bellhop - Run failed, check .prt output file")) << log;
        EXPECT_TRUE(Contains(log, "Error! Running simulation failed"));
    }
    {
        // No program to run.
        TempFolder tmp;
        tmp.Write("run.cfg", parts.Text());
        // BELLHOP_PATH names the test's own folder, which holds nothing but run.cfg.
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", tmp.str()}});
        EXPECT_EQ(r.m_ExitCode, 4);
        EXPECT_TRUE(Contains(RunLog(tmp.path()), "Bellhop - Could not locate the Bellhop executable!"));
        // Bellhop has to be found before its inputs are written, so a failed search leaves no
        // environment file behind.
        EXPECT_FALSE(fs::exists(tmp.path() / "result.env"));
    }
}

TEST(SimulationRuns, RayTraceLaysTheFlatFloorPastThePropagationRange)
{
    // Bellhop's floor-profile file shows the grid's bottom: a 50 m floor out to 1.05 x 1000 m = 1.05 km.
    SBellhopFolder bellhop;
    TempFolder tmp;
    SRunParts parts;
    // Only the floor and the propagation are replaced; the type stays the default ray trace.
    parts.m_Bottom = "model = \"Mirror\"; depth = 50.0;";
    parts.m_Propagation = "model = \"Bellhop\"; angle_min = -20.0; angle_max = 20.0; angle_inc = 1.0;"
                          "range_min = 0.0; range_max = 1000.0; range_inc = 10.0;";
    tmp.Write("run.cfg", parts.Text());
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    // The flat floor extends 5 % past the configured range, so the last point is at 1.05 km and
    // not at 1 km.
    EXPECT_EQ(FileLines(tmp.path() / "result.bty"),
              (std::vector<std::string>{"'L'", "2", "0 50", "1.05 50"}));
    // Bellhop's ray file also takes the stem of the configured result.
    EXPECT_TRUE(fs::exists(tmp.path() / "result.ray"));
}
