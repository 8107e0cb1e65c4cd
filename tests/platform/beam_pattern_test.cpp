// Beam-pattern text files, configuration keys and the beam-pattern dump.
#include "platform/Beampattern.h"
#include "platform/TransducerKinds.h"

#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace
{
using namespace talv;
using talv::test::LogCapture;
using talv::test::TempFolder;

const std::string kBeamPatternData = std::string(TALV_TEST_DATA_DIR) + "/platform/";

// The ASSERT returns from this helper alone, so a missing pattern is reported here without the
// optional being dereferenced, and the calling test goes on. The numbers are compared exactly, as
// no unit conversion is involved.
void ExpectThreeEntryPattern(const std::optional<Beampattern>& p)
{
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->m_DiHorizontal, (std::vector<double>{0.5, 1.0, 0.5}));
    EXPECT_EQ(p->m_DiVertical, (std::vector<double>{0.2, 1.0, 0.2}));
    EXPECT_EQ(p->m_MinAngle.deg(), -30.0);
    EXPECT_EQ(p->m_MaxAngle.deg(), 30.0);
}

TEST(BeamPatternFile, LineBreaksCarryNoMeaning)
{
    // Both files must yield the same three-entry pattern, so only the sequence of words counts and
    // not how they are split into lines.
    ExpectThreeEntryPattern(ReadTextBeampattern(kBeamPatternData + "beam_pattern_one_line.txt"));
    ExpectThreeEntryPattern(ReadTextBeampattern(kBeamPatternData + "beam_pattern_many_lines.txt"));
}

TEST(BeamPatternFile, OrderOfLinesIsFree)
{
    TempFolder tmp;
    // Read as a plain run of words this is 2, 40, -40, 1, 2, 3, 4: the entry count, the minimum
    // angle, the maximum angle, two horizontal values, then two vertical ones. The blank line adds
    // nothing. The reader also accepts a minimum above the maximum; BeampatternFault is the check
    // that refuses that order.
    const auto p = ReadTextBeampattern(tmp.Write("p.txt", "2 40\n-40 1\n2 3\n\n4\n"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->m_DiHorizontal, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(p->m_DiVertical, (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(p->m_MinAngle.deg(), 40.0);
    EXPECT_EQ(p->m_MaxAngle.deg(), -40.0);
}

TEST(BeamPatternFile, BadFilesGiveTheirMessagesWithTheFileAndKey)
{
    struct SCase
    {
        const char* content;
        std::string error; // after the file's name ("{}" stands for it)
    };
    const std::string range = "User transducer - Header values out of range in \"{}\": ";
    const auto header = [](int line)
    {
        return "User transducer - Could not read file header of \"{}\" (line " + std::to_string(line) +
               "): the file begins with the entry count and the minimum and maximum angles (°)";
    };
    const std::string entry = "Beampattern - could not read entry ";
    const std::string holds = ": each of the two tables holds 3 finite numbers";
    // Entry numbers restart at 1 in each table. "3 -30 30 0.5 1" supplies the header and two
    // values, so entry 3 of the horizontal table is missing, while in "0.2 x 0.2" the x is entry 2
    // of the vertical table. A count of 1e300 is a whole number above 2, so it is refused for
    // exceeding what the file holds. 1e999 is too large for a double and counts as not finite. Of
    // the surplus words "99 junk", the message names just the first.
    const SCase cases[] = {
        {"1 -30 30 1 1", range + "the entry count of 1 is not a whole number of 2 or more"},
        {"5 -100 30 1 1 1 1 1 1 1 1 1 1", range + "the minimum angle of -100° is below -90°"},
        {"3 -30 91 1 1 1 1 1 1", range + "the maximum angle of 91° is above 90°"},
        {"2.5 -30 30 1 1 1 1 1 1", range + "the entry count of 2.5 is not a whole number of 2 or more"},
        {"1e300 -30 30 1 1 1 1", range + "the entry count of 1e+300 is more than the file holds"},
        {"-4 -30 30 1 1 1 1", range + "the entry count of -4 is not a whole number of 2 or more"},
        {"3 -30", header(1)},
        {"three -30 30", header(1)},
        {"3\n-30\n30x\n0.5 1 0.5\n0.2 1 0.2\n", header(3)},
        {"", "User transducer - {} is empty, not a beam-pattern file"},
        // Entries counted from 1, with the line they stand on.
        {"3 -30 30 0.5 1",
         entry + "3 of the horizontal table of \"{}\" (the file is cut short at line 1)" + holds},
        {"3 -30 30\n0.5 1 0.5\n0.2 x 0.2\n",
         entry + "2 of the vertical table of \"{}\" (line 3: \"x\" is not a number)" + holds},
        {"3 -30 30 0.5 1e999 0.5 0.2 1 0.2",
         entry + "2 of the horizontal table of \"{}\" (line 1: \"1e999\" is not a finite number)" + holds},
        {"3 -30 30\n0.5 1 0.5dB\n0.2 1 0.2\n",
         entry +
             "3 of the horizontal table of \"{}\" (line 2: \"0.5dB\" is not a number: \"dB\" follows the "
             "number (a unit or other text is not read))" +
             holds},
        // Nothing may follow the two tables.
        {"2 40 -40\n1 2\n3 4\n99 junk",
         "Beampattern - \"{}\" holds more than its two tables of 2 entries: \"99\" at line 4"},
    };
    TempFolder tmp;
    const std::string key = "sonars.receiver.beampattern.filename";
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps the errors of earlier cases out of the exact
        // comparison below.
        LogCapture log;
        const std::string name = tmp.Write("bad.txt", c.content);
        EXPECT_FALSE(ReadTextBeampattern(name, key).has_value()) << c.content;
        std::string error = c.error;
        // Only the first "{}" is replaced, so an expected message must contain exactly one.
        // Without any, find gives npos and replace throws std::out_of_range.
        error.replace(error.find("{}"), 2, name);
        // Comparing the whole list demands exactly one error per bad file, ending in the
        // configuration key in parentheses. A second, follow-up error would fail the test too.
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{error + " (" + key + ")"})
            << c.content;
    }
    LogCapture log;
    // The key argument can be left out when the file name does not come from a configuration.
    EXPECT_FALSE(ReadTextBeampattern(tmp / "missing.txt").has_value());
    EXPECT_TRUE(log.HasError("User transducer - could not load file " + (tmp / "missing.txt") +
                             ": no such file or directory"));
}

// What is wrong with a table, in the words the user transducer refuses it with.
TEST(BeamPatternFault, SaysWhatIsWrongWithTheTable)
{
    const std::vector<double> two = {1.0, 1.0};
    // An empty string means the table has no fault.
    EXPECT_EQ(BeampatternFault(two, two, Angle(-30.0), Angle(30.0)), "");
    EXPECT_EQ(BeampatternFault({1.0}, {1.0}, Angle(-30.0), Angle(30.0)),
              "Beam pattern needs at least two entries (1 given)");
    // The horizontal length comes first in the message and the vertical length second.
    EXPECT_EQ(BeampatternFault(two, {1.0, 1.0, 1.0}, Angle(-30.0), Angle(30.0)),
              "Beam pattern tables differ in length (2 != 3)");
    EXPECT_EQ(BeampatternFault(two, two, Angle(90.0), Angle(-90.0)),
              "Beam pattern maximum angle -90 must be above minimum angle 90");
}

TEST(BeamPatternConfig, KeysWithAndWithoutUnits)
{
    // The minimum angle is -pi/6 rad, which is -30 degrees; the maximum has no unit and is taken
    // as degrees. One table is in square brackets and the other in round ones, and both forms must
    // read as a list of numbers.
    const auto cfg = talv::test::ConfigFromText(R"(
sonars = { receiver = { beampattern = {
    min_angle = "-0.5235987755982988 rad";
    max_angle = 30;
    di_horizontal = [0.5, 1.0, 0.5];
    di_vertical = (0.2, 1.0, 0.2);
}; }; };
)");
    const auto p = ReadConfigFileBeampattern(cfg, "sonars.receiver");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->m_DiHorizontal, (std::vector<double>{0.5, 1.0, 0.5}));
    EXPECT_EQ(p->m_DiVertical, (std::vector<double>{0.2, 1.0, 0.2}));
    // Converting from radians may round in the last digits, hence the tolerance; the angle given
    // in degrees is compared exactly.
    EXPECT_NEAR(p->m_MinAngle.deg(), -30.0, 1e-12);
    EXPECT_EQ(p->m_MaxAngle.deg(), 30.0);

    const auto shared = std::make_shared<config::Config>(cfg);
    EXPECT_EQ(ReadConfigFileBeampattern(shared, "sonars.receiver")->m_DiVertical, p->m_DiVertical);
    // A null configuration pointer gives an empty result instead of being dereferenced.
    EXPECT_FALSE(ReadConfigFileBeampattern(std::shared_ptr<config::Config>(), "sonars.receiver").has_value());
}

TEST(BeamPatternConfig, MissingKeysAndUnequalTables)
{
    {
        LogCapture log;
        const auto cfg =
            talv::test::ConfigFromText("sonars = { projector = { beampattern = { max_angle = 30; }; }; };");
        EXPECT_FALSE(ReadConfigFileBeampattern(cfg, "sonars.projector").has_value());
        EXPECT_TRUE(
            log.HasError("Beampattern - could not read entry (sonars.projector.beampattern.min_angle)"));
        EXPECT_TRUE(
            log.HasError("Beampattern - could not read entry (sonars.projector.beampattern.di_horizontal)"));
        EXPECT_TRUE(
            log.HasError("Beampattern - could not read entry (sonars.projector.beampattern.di_vertical)"));
        // Reading goes on after the first missing key, so one run reports all three. The count
        // also shows that max_angle, which is present, causes no error.
        EXPECT_EQ(log.Count(eLogType::Error), 3);
    }
    {
        LogCapture log;
        // Every key is present here, so the refusal comes from the lengths alone: 3 horizontal
        // values against 4 vertical ones. The message names both keys, since either table could be
        // the one to correct.
        const auto cfg = talv::test::ConfigFromText("sonars = { projector = { beampattern = { min_angle = "
                                                    "-30; max_angle = 30; di_horizontal = [1.0, 1.0, "
                                                    "1.0]; di_vertical = [1.0, 1.0, 1.0, 1.0]; }; }; };");
        EXPECT_FALSE(ReadConfigFileBeampattern(cfg, "sonars.projector").has_value());
        EXPECT_TRUE(log.HasError(
            "Beampattern - expected length of di_horizontal equal to di_vertical (3 != 4) "
            "(sonars.projector.beampattern.di_horizontal, sonars.projector.beampattern.di_vertical)"));
    }
    {
        // A single entry passes the reader; the element refuses it.
        LogCapture log;
        const auto cfg = talv::test::ConfigFromText("sonars = { projector = { beampattern = { min_angle = "
                                                    "-30; max_angle = 30; di_horizontal = [1.0]; "
                                                    "di_vertical = [1.0]; }; }; };");
        const auto p = ReadConfigFileBeampattern(cfg, "sonars.projector");
        ASSERT_TRUE(p.has_value());
        ProjectorUser e;
        EXPECT_FALSE(e.SetBeampattern(p->m_DiHorizontal, p->m_DiVertical, p->m_MinAngle, p->m_MaxAngle));
        // The capture spans both the read and the set, so this one error is the total for the two
        // steps.
        EXPECT_EQ(log.Count(eLogType::Error), 1);
    }
}

TEST(BeamPatternDump, OmniElementGivesOnesOnTheWholeGrid)
{
    LogCapture log;
    TempFolder tmp;
    const std::string file = tmp / "bp.txt";
    ASSERT_TRUE(WriteBeamPattern(file, std::make_shared<ProjectorOmni>()));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Succesfully wrote beam pattern to " + file));
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
    {
        // Line n: V = -90 + n / 181, H = -90 + n % 181, D = 1.
        const std::string expected =
            std::to_string(-90 + n / 181) + " " + std::to_string(-90 + n % 181) + " 1";
        // ASSERT stops at the first wrong line; a shifted grid would otherwise report thousands of
        // failures.
        ASSERT_EQ(line, expected) << n;
        ++n;
    }
    // 181 * 181 lines. The loop alone would pass on an empty or shortened file.
    EXPECT_EQ(n, 32761);
}

TEST(BeamPatternDump, RectangularDumpShowsTheMountedPattern)
{
    // W = 0.1 m, H = 0.05 m at 20 kHz, mounted at bearing 10: world bearing 30 is local bearing 20,
    // sinc(pi 20000 / 1500 * 0.1 * sin 20) = sinc(1.4326506) = 0.6913570.
    auto e = std::make_shared<ReceiverRectangular>();
    ASSERT_TRUE(e->SetWidth(Length(0.1)));
    ASSERT_TRUE(e->SetHeight(Length(0.05)));
    ASSERT_TRUE(e->SetFrequency(20000.0));
    ASSERT_TRUE(e->Init());
    // The mounting angles are set after Init and must still show in the dump.
    ASSERT_TRUE(e->SetAngles(VerAngle(0.0), HorAngle(10.0)));
    TempFolder tmp;
    ASSERT_TRUE(WriteBeamPattern(tmp / "bp.txt", e));
    std::ifstream in(tmp / "bp.txt");
    std::string line;
    // The loop counts from 0 and includes its bound, so the last line read has index 90 * 181 +
    // 120 = 16410, giving V = -90 + 90 and H = -90 + 120.
    for (int i = 0; i <= 90 * 181 + 120; ++i) // V = 0, H = 30
        std::getline(in, line);
    std::istringstream fields(line);
    double v = 0.0;
    double h = 0.0;
    double d = 0.0;
    fields >> v >> h >> d;
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(h, 30.0);
    // The width alone enters the expected value: at V = 0 the height contributes a factor of 1.
    // The 1500 is the sound speed in m/s, which the test does not set on the element.
    const double x = std::numbers::pi * 20000.0 / 1500.0 * 0.1 * std::sin(20.0 * std::numbers::pi / 180.0);
    EXPECT_NEAR(d, std::sin(x) / x, 1e-11);
    EXPECT_NEAR(d, 0.6913570, 1e-7);
    // Twelve significant digits at most.
    const std::string dText = line.substr(line.rfind(' ') + 1);
    // A value below 1 takes "0." plus up to twelve digits, which makes 14 characters.
    EXPECT_LE(dText.size(), 14u);
}

TEST(BeamPatternDump, UnwritableFileAndMissingElementAreRefused)
{
    LogCapture log;
    TempFolder tmp;
    // The parent folders do not exist, and the writer must report this instead of creating them.
    const std::string file = tmp / "no/such/folder/bp.txt";
    EXPECT_FALSE(WriteBeamPattern(file, std::make_shared<ProjectorOmni>()));
    EXPECT_TRUE(
        log.HasError("Could not open beam pattern file " + file + " for writing: no such file or directory"));
    // The path is in an existing folder this time, so the refusal is due to the null element.
    EXPECT_FALSE(WriteBeamPattern(tmp / "bp.txt", nullptr));
    EXPECT_EQ(log.Count(eLogType::Error), 2);
}

} // namespace
