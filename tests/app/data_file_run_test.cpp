// A data file the platform or the noise reads is read whole or refused, as the real program says it:
// one refusal naming the file, the line where one applies, what is wrong and the key, exit code 4 and
// no staves written. A "User" array, from a file or a matrix, is held to the bounds of every array.
// `total_travel` beside a schedule that does not read it is said not used.

#include "FilesBeside.h"
#include "ProgramRunner.h"

#include "support/Sanitizers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::CaseName;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ExampleEdits;
using talv::test::NoiseFile;
using talv::test::QuickImagingEdits;
using talv::test::RefusalEntries;
using talv::test::RunWithFiles;
using talv::test::SProgramResult;
using talv::test::TempFolder;
using talv::test::UserPath;
using talv::test::UserTimesFile;

// Named, not anonymous: the folder's tests are compiled in batches, and the helpers of another file
// may bear the same names.
namespace data_file_run
{

using SFile = talv::test::SFileBeside;

// One data file the run cannot take: the example's edits, the files beside it and the one refusal.
struct SDataCase
{
    const char* m_Kind;
    ExampleEdits m_Edits;
    std::vector<SFile> m_Files;
    std::string m_Refusal;
    const char* m_Example = "imaging.cfg";
    // A sanitized build takes tens of seconds over it: the optimised build runs it.
    bool m_bOptimisedBuildOnly = false;
};

ExampleEdits Quick(const ExampleEdits& edits)
{
    return QuickImagingEdits(edits);
}

// The receiver's elements placed by `keys` ("elem_file = ...;" or "position = ...;").
ExampleEdits UserReceiver(const std::string& keys)
{
    return Quick({{"model = \"Linear Rectangular\";", "model = \"User Rectangular\"; " + keys}});
}

ExampleEdits UserPattern(const std::string& file)
{
    return Quick({{"model = \"Single Rectangular\";",
                   "model = \"Single User\"; beampattern = { filename = \"" + file + "\"; };"}});
}

ExampleEdits SignalFile(const std::string& file)
{
    return Quick({{"signal = \"LFM\";", "signal = \"User\"; usersignal = { file = \"" + file + "\"; };"}});
}

// The sphere target made a "Model3D" read from `file`.
ExampleEdits ModelTarget(const std::string& file)
{
    return Quick({{"model = \"Sphere\";", "model = \"Model3D\"; filename = \"" + file + "\";"}});
}

// `rows` element rows, the first `far` metres along x from the others at the origin.
std::string ElementRows(int rows, double far = 0.0)
{
    std::string text = std::to_string(far) + " 0 0 0 0\n";
    for (int i = 1; i < rows; ++i)
        text += "0 0 0 0 0\n";
    return text;
}

std::string MatrixRows(int rows)
{
    std::string text = "position = (";
    for (int i = 0; i < rows; ++i)
        text += std::string(i == 0 ? "" : ", ") + "[0.0, 0.0, 0.0, 0.0, 0.0]";
    return text + ");";
}

const std::string kTimesHold =
    "; a ping-time file holds times in seconds of 0 or more, plain numbers with no unit";
const std::string kAUnit = " follows the number (a unit or other text is not read)";

const std::vector<SDataCase>& DataCases()
{
    static const std::vector<SDataCase> cases = {
        // The ping-time file: every word a time, or the run is refused before its first ping.
        {"ping-time file with a bad word",
         Quick(UserTimesFile("times.txt")),
         {{"times.txt", "0\n0.1\n0.2x\n0.3\n"}},
         "Ping-time file - times.txt does not read at line 3: \"0.2x\" is not a number: \"x\"" + kAUnit +
             kTimesHold + " (platforms.ping_times_file)"},
        {"ping-time file of a word between times",
         Quick(UserTimesFile("times.txt")),
         {{"times.txt", "0.00\nabc\n1.00\n"}},
         "Ping-time file - times.txt does not read at line 2: \"abc\" is not a number" + kTimesHold +
             " (platforms.ping_times_file)"},
        {"ping-time file with units",
         Quick(UserTimesFile("times.txt")),
         {{"times.txt", "0 s\n0.5 s\n"}},
         "Ping-time file - times.txt does not read at line 1: \"s\" is not a number" + kTimesHold +
             " (platforms.ping_times_file)"},
        {"ping-time file with nan",
         Quick(UserTimesFile("times.txt")),
         {{"times.txt", "0\nnan\n"}},
         "Ping-time file - times.txt does not read at line 2: \"nan\" is not a finite number" + kTimesHold +
             " (platforms.ping_times_file)"},
        {"ping-time file with inf",
         Quick(UserTimesFile("times.txt")),
         {{"times.txt", "0 inf\n"}},
         "Ping-time file - times.txt does not read at line 1: \"inf\" is not a finite number" + kTimesHold +
             " (platforms.ping_times_file)"},
        {"ping-time file with a negative time",
         Quick(UserTimesFile("times.txt")),
         {{"times.txt", "0\n-0.5\n1\n"}},
         "Ping-time file - times.txt does not read at line 2: a time of -0.5 s is before the start of the "
         "run" +
             kTimesHold + " (platforms.ping_times_file)"},
        {"ping-time file that is a folder",
         Quick(UserTimesFile("times.txt")),
         {{"times.txt/", ""}},
         "Ping-time file - times.txt is a folder, not a ping-time file (platforms.ping_times_file)"},
        {"ping-time file of a time series",
         {{"num_pings = 1;", "ping_rate_type = \"User Times\"; ping_times_file = \"times.txt\";"}},
         {{"times.txt", "0\n0.1x\n"}},
         "Ping-time file - times.txt does not read at line 2: \"0.1x\" is not a number: \"x\"" + kAUnit +
             kTimesHold + " (platforms.projector.ping_times_file)",
         "time-series.cfg"},
        {"negative ping time listed",
         Quick({{"ping_rate_type = \"Uniform Distance\";",
                 "ping_rate_type = \"User Times\"; ping_times = [-1.0, 0.0];"}}),
         {},
         "User-defined ping times must be 0 s or later (ping 1 at -1 s) (platforms.ping_times)"},
        // The path file: six numbers a line and nothing else.
        {"path line of seven numbers",
         Quick(UserPath("path.txt")),
         {{"path.txt", "0 0 10 0 0 0\n1 0 10 0 0 0 5\n"}},
         "Motion file - Error reading line number 2 of \"path.txt\": a line holds six numbers, x, y and "
         "depth "
         "in m, roll, pitch and yaw in degrees, not 7 words (platforms.path_file)"},
        {"path line with a unit, lines ending in CR",
         Quick(UserPath("path.txt")),
         {{"path.txt", "# x y depth roll pitch yaw\r0 0 10 0 0 0\r\r1 0 10m 0 0 0\r"}},
         "Motion file - Error reading line number 4 of \"path.txt\": a line holds six numbers, x, y and "
         "depth in m, roll, pitch and yaw in degrees; \"10m\" is not a number: \"m\"" +
             kAUnit + " (platforms.path_file)"},
        {"path yaw in hexadecimal",
         Quick(UserPath("path.txt")),
         {{"path.txt", "0 0 10 0 0 0\n1 0 10 0 0 0x10\n"}},
         "Motion file - Error reading line number 2 of \"path.txt\": a line holds six numbers, x, y and "
         "depth in m, roll, pitch and yaw in degrees; \"0x10\" is not a number: a hexadecimal number is not "
         "read (platforms.path_file)"},
        {"path file that is a folder",
         Quick(UserPath("path.txt")),
         {{"path.txt/", ""}},
         "Motion file - path.txt is a folder, not a path file (platforms.path_file)"},
        // The element file and a "User" array's bounds.
        {"element line of six words",
         UserReceiver("elem_file = \"elems.txt\";"),
         {{"elems.txt", "0 0 0 0 0\n0.01 0 0 0 0 0\n"}},
         "Sonar element file - Error reading line number 2 of \"elems.txt\": a line holds five numbers, x, y "
         "and z in m, depression and bearing in degrees, not 6 words (sonars.receiver.elem_file)"},
        {"element file of 70000 elements",
         UserReceiver("elem_file = \"elems.txt\";"),
         {{"elems.txt", ElementRows(70000)}},
         "Receiver array - 70000 user elements; at most 65536 (sonars.receiver.elem_file)"},
        {"element 20 km from the origin",
         UserReceiver("elem_file = \"elems.txt\";"),
         {{"elems.txt", ElementRows(2, 20000.0)}},
         "Receiver array - user element 1 lies 20000 m from the array's origin; at most 10000 m "
         "(sonars.receiver.elem_file)"},
        {"element at 1e12 m",
         UserReceiver("elem_file = \"elems.txt\";"),
         {{"elems.txt", "0 0 0 0 0\n0 0 1e12 0 0\n"}},
         "Receiver array - user element 2 lies 1000000000000 m from the array's origin; at most 10000 m "
         "(sonars.receiver.elem_file)"},
        {"elements 12 km apart",
         UserReceiver("elem_file = \"elems.txt\";"),
         {{"elems.txt", "0 -6000 0 0 0\n0 6000 0 0 0\n"}},
         "Receiver array - the user elements span 12000 m in y; at most 10000 m (sonars.receiver.elem_file)"},
        {"position matrix of 65537 rows",
         UserReceiver(MatrixRows(65537)),
         {},
         "Receiver array - 65537 user elements; at most 65536 (sonars.receiver.position)",
         "imaging.cfg",
         true},
        {"position matrix 20 km long",
         UserReceiver("position = ([0.0, 0.0, 0.0, 0.0, 0.0], [20000.0, 0.0, 0.0, 0.0, 0.0]);"),
         {},
         "Receiver array - user element 2 lies 20000 m from the array's origin; at most 10000 m "
         "(sonars.receiver.position)"},
        {"element file of blank and comment lines only",
         UserReceiver("elem_file = \"elems.txt\";"),
         {{"elems.txt", "# x y z depression bearing\n\n"}},
         "Sonar element file - \"elems.txt\" holds no element: a line holds five numbers, x, y and z in m, "
         "depression and bearing in degrees (sonars.receiver.elem_file)"},
        // The noise file: its own line numbers, a whole count, one sample a line.
        {"noise file with the count on its own line",
         Quick(NoiseFile("noise.txt")),
         {{"noise.txt", "real\n40000\n3\n0.1\nx\n0.3\n"}},
         "Reading noise file noise.txt at line 5: \"x\" is not a number (noise.file)"},
        {"noise file count with a fraction",
         Quick(NoiseFile("noise.txt")),
         {{"noise.txt", "real\n40000 100.5\n0.1\n"}},
         "Noise file noise.txt has an invalid header: line 2: the sample count \"100.5\" is not a whole "
         "number; the first line holds \"real\" or \"complex\", the second the sample frequency (Hz) and the "
         "sample count as whole numbers (noise.file)"},
        {"noise file complex line of three numbers",
         Quick(NoiseFile("noise.txt")),
         {{"noise.txt", "complex\n40000 2\n0.1 0.2 0.3\n0.4 0.5\n"}},
         "Reading noise file noise.txt at line 3: a line holds one sample, its real and imaginary parts (3 "
         "words given) (noise.file)"},
        {"noise file that is a folder",
         Quick(NoiseFile("noise.txt")),
         {{"noise.txt/", ""}},
         "Noise - noise.txt is a folder, not a noise file (noise.file)"},
        {"noise file of more samples than its count",
         Quick(NoiseFile("noise.txt")),
         {{"noise.txt", "real\n40000 2\n0.1\n0.2\n0.3\n"}},
         "Reading noise file noise.txt at line 5: the file holds more than the 2 samples its header gives "
         "(noise.file)"},
        // The beam-pattern file: entries counted from 1, with their line; nothing after the tables.
        {"beam-pattern entry with a unit",
         UserPattern("pattern.txt"),
         {{"pattern.txt", "2 -90 90\n1 1dB\n1 1\n"}},
         "Beampattern - could not read entry 2 of the horizontal table of \"pattern.txt\" (line 2: \"1dB\" "
         "is "
         "not a number: \"dB\"" +
             kAUnit +
             "): each of the two tables holds 2 finite numbers "
             "(sonars.projector.beampattern.filename)"},
        {"beam-pattern file cut short",
         UserPattern("pattern.txt"),
         {{"pattern.txt", "3 -90 90\n1 1 1\n1 1\n"}},
         "Beampattern - could not read entry 3 of the vertical table of \"pattern.txt\" (the file is cut "
         "short "
         "at line 3): each of the two tables holds 3 finite numbers (sonars.projector.beampattern.filename)"},
        {"beam-pattern file that is a folder",
         UserPattern("pattern.txt"),
         {{"pattern.txt/", ""}},
         "User transducer - pattern.txt is a folder, not a beam-pattern file "
         "(sonars.projector.beampattern.filename)"},
        {"beam-pattern file with more than its tables",
         UserPattern("pattern.txt"),
         {{"pattern.txt", "2 -90 90\n1 1\n1 1\n1 1\n"}},
         "Beampattern - \"pattern.txt\" holds more than its two tables of 2 entries: \"1\" at line 4 "
         "(sonars.projector.beampattern.filename)"},
        // The user signal file: three numbers a line; nothing after the empty line that ends it.
        {"signal line of four numbers",
         SignalFile("signal.txt"),
         {{"signal.txt", "0 0.5 0 9\n0.000025 0.5 0\n"}},
         "User Signal: Could not parse line #1 of signal.txt: a line holds three numbers, the time (s) and "
         "the "
         "real and imaginary parts; it holds 4 words (sonars.projector.usersignal.file)"},
        {"signal data after its end",
         SignalFile("signal.txt"),
         {{"signal.txt", "0 0.5 0\n0.000025 0.5 0\n\n0.00005 0.5 0\n"}},
         "User Signal: Line #3 of signal.txt is empty, but a data line follows it (line #4); an empty line "
         "ends a signal file (sonars.projector.usersignal.file)"},
        // A 3-D model's vertices are numbers by the same rule as every data file's.
        {"OBJ vertex with a unit",
         ModelTarget("model.obj"),
         {{"model.obj", "v 0 0 0\nv 1 1m 0\nv 0 1 0\nf 1 2 3\n"}},
         "Model reader - Error parsing \"model.obj\" at line 2: \"1m\" is not a number: \"m\"" + kAUnit +
             "; a vertex line \"v\" holds three numbers, x, y and z (targets.target2.filename)"},
        {"text STL vertex with a unit",
         ModelTarget("model.stl"),
         {{"model.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 "
                        "0m\nendloop\nendfacet\nendsolid t\n"}},
         "Model reader - Error parsing \"model.stl\" at line 6: \"0m\" is not a number: \"m\"" + kAUnit +
             "; a vertex line holds three numbers, x, y and z (targets.target2.filename)"},
        {"text STL vertex of four words",
         ModelTarget("model.stl"),
         {{"model.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0 1\nvertex 0 1 "
                        "0\nendloop\nendfacet\nendsolid t\n"}},
         "Model reader - Error parsing \"model.stl\" at line 5: a vertex line holds three numbers, x, y and "
         "z, "
         "not 4 (targets.target2.filename)"},
        {"OBJ whose last vertex is short",
         ModelTarget("model.obj"),
         {{"model.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1\n"}},
         "Model reader - Error parsing \"model.obj\" at line 4: a vertex line \"v\" holds three numbers, x, "
         "y and z, not 2 (targets.target2.filename)"},
    };
    return cases;
}

class DataFileRefused : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(DataFileRefused, OneRefusalNamesFileLineAndKey)
{
    const SDataCase& c = DataCases()[GetParam()];
    if (c.m_bOptimisedBuildOnly && talv::test::kSanitizedBuild)
        GTEST_SKIP() << "a sanitized build takes tens of seconds to read so large a configuration";
    TempFolder tmp;
    const std::string text = EditedExample(c.m_Example, c.m_Edits);
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    const SProgramResult run = RunWithFiles(tmp, text, c.m_Files);
    EXPECT_EQ(run.m_ExitCode, 4);
    EXPECT_EQ(RefusalEntries(run), std::vector<std::string>{c.m_Refusal}) << run.m_Stdout << run.m_Stderr;
    // Refused at set-up: no ping was computed and no result written.
    EXPECT_FALSE(Contains(run.m_Stdout, "Pinged at")) << run.m_Stdout;
    EXPECT_FALSE(fs::exists(tmp.path() / "imaging-staves.h5"));
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DataFileRefused, ::testing::Range<std::size_t>(0, DataCases().size()),
                         [](const auto& info) { return CaseName(DataCases()[info.param].m_Kind); });

// A good ping-time file gives as many pings as it lists, at its times.
TEST(DataFileRun, EveryTimeOfAPingTimeFileIsPinged)
{
    TempFolder tmp;
    const std::string text = EditedExample("imaging.cfg", Quick(UserTimesFile("times.txt")));
    ASSERT_FALSE(text.empty());
    const SProgramResult run = RunWithFiles(tmp, text, {{"times.txt", "0\n0.1\n0.2\n"}});
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout << run.m_Stderr;
    EXPECT_TRUE(Contains(run.m_Stdout, "Loaded 3 times from times.txt")) << run.m_Stdout;
    EXPECT_EQ(talv::test::CountOf(run.m_Stdout, "Pinged at"), 3u) << run.m_Stdout;
}

// Blank lines, comment lines and CR line ends are read alike in every data file: an element file with a
// trailing blank line and a comment, and a ping-time file of CR lines, run as their plain forms do.
TEST(DataFileRun, BlankAndCommentLinesAreReadAsInEveryDataFile)
{
    TempFolder tmp;
    ExampleEdits edits = UserReceiver("elem_file = \"elems.txt\";");
    const ExampleEdits times = UserTimesFile("times.txt");
    edits.insert(edits.end(), times.begin(), times.end());
    const std::string text = EditedExample("imaging.cfg", edits);
    ASSERT_FALSE(text.empty());
    const SProgramResult run =
        RunWithFiles(tmp, text,
                     {{"elems.txt", "# x y z depression bearing\r\n0 0 0 0 0\r\n0.01 0 0 0 0\r\n\r\n"},
                      {"times.txt", "% seconds\r0\r0.1\r\r"}});
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout << run.m_Stderr;
    EXPECT_TRUE(Contains(run.m_Stdout, "Loaded 2 times from times.txt")) << run.m_Stdout;
    EXPECT_EQ(talv::test::CountOf(run.m_Stdout, "Pinged at"), 2u) << run.m_Stdout;
}

// A target list, a configuration file, ends its lines in LF, CR LF or CR as every text file does: one of
// CR lines beginning with a comment is merged and run as its LF form.
TEST(DataFileRun, ATargetListOfCrLinesIsRead)
{
    TempFolder tmp;
    const std::string text =
        EditedExample("imaging.cfg", Quick({{"targets = {", "targets = {\n  target_list = \"rocks.cfg\";"}}));
    ASSERT_FALSE(text.empty());
    const SProgramResult run = RunWithFiles(
        tmp, text,
        {{"rocks.cfg",
          "// one rock\rtargets = {\r  rock = { model = \"Sphere\"; position = [15.0, 0.0, 0.5];\r"
          "    zref = \"bottom\"; radius = 0.5; };\r};\r"}});
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout << run.m_Stderr;
    EXPECT_TRUE(Contains(run.m_Stdout, "Loaded extra configuration file rocks.cfg")) << run.m_Stdout;
    EXPECT_EQ(talv::test::CountOf(run.m_Stdout, "Pinged at"), 1u) << run.m_Stdout;
}

// `total_travel` that the schedule does not read is said not used, with the reason; the run goes on.
TEST(DataFileRun, TravelBesideACountIsSaidNotUsed)
{
    struct SCase
    {
        const char* m_Kind;
        ExampleEdits m_Edits;
        const char* m_Warning;
    };
    const SCase cases[] = {
        {"beside num_pings", Quick({{"num_pings = 1;", "num_pings = 1; total_travel = 10.0;"}}),
         "Configuration file - Key platforms.total_travel was not used: platforms.num_pings sets the number "
         "of "
         "pings"},
        {"under user times",
         Quick({{"ping_rate_type = \"Uniform Distance\";",
                 "ping_rate_type = \"User Times\"; ping_times = [0.0]; total_travel = 10.0;"}}),
         "Configuration file - Key platforms.total_travel was not used: the User Times pinging "
         "(platforms.ping_rate_type) does not read it"},
    };
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        const std::string text = EditedExample("imaging.cfg", c.m_Edits);
        ASSERT_FALSE(text.empty()) << c.m_Kind;
        const SProgramResult run = RunWithFiles(tmp, text, {});
        EXPECT_EQ(run.m_ExitCode, 0) << c.m_Kind << run.m_Stdout << run.m_Stderr;
        EXPECT_EQ(talv::test::CountOf(run.m_Stdout, c.m_Warning), 1u) << c.m_Kind << run.m_Stdout;
    }
}

} // namespace data_file_run
