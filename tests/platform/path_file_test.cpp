/*
 * Checks how pose lists are read from text and handed to a motion controller. The reader tests
 * feed it fixtures, files written into a temporary folder or a plain stream, then compare either
 * the poses or the empty result together with the logged error. The later tests load the same kind
 * of file through SetPathFile, which also sets the advance, and then run Init and SetCurPingTime
 * on the result. A log capture sees what is logged during its own lifetime, so it is created just
 * before the call it watches.
 */
#include "platform/PathFile.h"

#include "MotionChecks.h"
#include "platform/MotionUserPath.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace talv
{
namespace
{

using test::VectorNear;

const std::string kPathData = std::string(TALV_TEST_DATA_DIR) + "/platform/";

TEST(ReadPathFile, ReadsPunctuationAndBlankLines)
{
    // The expected values are small whole numbers, which a double holds exactly, so positions and
    // degrees are compared with plain equality; only derived values get a tolerance.
    const std::vector<Dof> path = ReadPathFile(kPathData + "path_mixed_crlf.txt");
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[0].m_Pos, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(path[1].m_Pos, Eigen::Vector3d(4, 5, 6));
    EXPECT_EQ(path[1].m_Roll.deg(), 10.0);
    EXPECT_EQ(path[1].m_Pitch.deg(), 20.0);
    EXPECT_EQ(path[1].m_Yaw.deg(), 90.0);
    EXPECT_DOUBLE_EQ(path[1].m_Yaw.rad(), 90.0 * 0.017453292519943295);
    // With roll 10, pitch 20 and yaw 90 degrees the direction is about (0, 0.940, -0.342). Since z
    // is depth, a positive pitch points upwards, towards smaller z. The tolerance is needed
    // because the cosine of 90 degrees comes out near 6e-17 instead of zero.
    EXPECT_TRUE(
        VectorNear(path[1].m_Direction, {0, std::cos(20 * DEG_TO_RAD), -std::sin(20 * DEG_TO_RAD)}, 1e-15));
    EXPECT_EQ(path[2].m_Pos, Eigen::Vector3d(7, 8, 9));
    EXPECT_TRUE(VectorNear(path[2].m_Direction, {-1, 0, 0}, 1e-15));
    EXPECT_EQ(path[3].m_Pos, Eigen::Vector3d(10, 11, 12)); // last line without a line end
}

TEST(ReadPathFile, EveryLineEndGivesTheSamePoses)
{
    // Each text is a pose, a blank line and a second pose. Two poses must come back, so a lone
    // carriage return has to end a line, and the pair of characters must not be taken for
    // something that holds a pose.
    test::TempFolder dir;
    // The line end is held as a std::string because the text below is joined with +, which does
    // not work on two character pointers.
    for (const std::string end : {"\n", "\r", "\r\n"})
    {
        const std::string text = "1 2 3 0 0 0" + end + end + "4 5 6 0 0 0" + end;
        const std::vector<Dof> path = ReadPathFile(dir.Write("path.txt", text));
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[1].m_Pos, Eigen::Vector3d(4, 5, 6));
    }
}

// A line holds six numbers and nothing else: a seventh number, a unit or a word is said with the line.
TEST(ReadPathFile, ALineOfOtherThanSixNumbersSaysWhatItShouldHold)
{
    const std::string holds = "a line holds six numbers, x, y and depth in m, roll, pitch and yaw in degrees";
    const std::pair<const char*, std::string> cases[] = {
        {"1 2 3 0 0 0\n1 2 3 0 0 0 5\n", "line number 2 of \"path.txt\": " + holds + ", not 7 words"},
        // A word that is no number is named before the words are counted, as a unit written apart is.
        {"1 2 3 0 0 0 extra\n", "line number 1 of \"path.txt\": " + holds + "; \"extra\" is not a number"},
        {"1 2 3 m 0 0 0\n", "line number 1 of \"path.txt\": " + holds + "; \"m\" is not a number"},
        {"1m 2m 3.5m 0deg 0 0\n",
         "line number 1 of \"path.txt\": " + holds +
             "; \"1m\" is not a number: \"m\" follows the number (a unit or other text is "
             "not read)"},
        {"\n7\n", "line number 2 of \"path.txt\": " + holds + ", not 1 word"},
    };
    for (const auto& [text, message] : cases)
    {
        // Reading from a stream skips the checks on the file itself, and the name passed along
        // serves purely as text for the message.
        std::istringstream in(text);
        test::LogCapture log;
        EXPECT_TRUE(ReadPathStream(in, "path.txt").empty()) << text;
        // The whole list of errors is compared, so a second error for the same line would fail the
        // test too.
        EXPECT_EQ(log.Texts(eLogType::Error),
                  std::vector<std::string>{"Motion file - Error reading " + message})
            << text;
    }
}

TEST(ReadPathFile, ExtensionMustBeTxtInAnyCase)
{
    test::TempFolder dir;
    EXPECT_EQ(ReadPathFile(dir.Write("PATH.TXT", "1 2 3 0 0 0\n")).size(), 1u);
    // Both files hold a valid pose, so the name is the sole reason for refusal. The second name
    // has no extension at all, which is treated like a wrong one.
    for (const char* name : {"path.csv", "path"})
    {
        const std::string file = dir.Write(name, "1 2 3 0 0 0\n");
        test::LogCapture log;
        EXPECT_TRUE(ReadPathFile(file).empty());
        EXPECT_TRUE(log.HasError("Motion file " + file + " not understood - only .txt files accepted"));
        // Without the extension test the same file reads.
        EXPECT_EQ(ReadPathFileText(file).size(), 1u);
    }
}

TEST(ReadPathFile, RefusesTheWholeFileAtTheFirstBadLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1 2 3 0 0\n", "Motion file - Error reading line number 1"}, // five numbers
        {"0 0 1 0 0 0\n\n0 0 2 0 0 0\n1 2 three 0 0 0\n", "Motion file - Error reading line number 4"},
        // A comment is a whole line: the marks after a pose are words of it.
        {"1 2 3 0 0 0 # x y z roll pitch yaw\n", "Motion file - Error reading line number 1"},
        {"1 2 3 nan 0 0\n", "Motion file - Error reading line number 1"},
        {"1 2 3 0 inf 0\n", "Motion file - Error reading line number 1"},
        {"1 2 1e999 0 0 0\n", "Motion file - Error reading line number 1"}, // out of range
        {"0 0 1 0 0 0\n1 2 -3 0 0 0\n1 2 x\n", "Motion file - Invalid value(s) in line number 2"},
        {"\r\n\r\n1,2,-0.5,0,0,0\r\n", "Motion file - Invalid value(s) in line number 3"},
    };
    test::TempFolder dir;
    for (const Case& c : cases)
    {
        test::LogCapture log;
        const std::string file = dir.Write("bad.txt", c.text);
        EXPECT_TRUE(ReadPathFile(file).empty()) << c.text;
        EXPECT_EQ(log.Count(eLogType::Error), 1) << c.text;
        // The line, then the file (quoted) and what is wrong.
        EXPECT_EQ(log.Count(eLogType::Error, std::string(c.message) + " of \"" + file + "\": "), 1) << c.text;
    }
}

TEST(ReadPathFile, BadFixtureNamesTheFourthLine)
{
    test::LogCapture log;
    const std::string file = kPathData + "path_bad_line4.txt";
    EXPECT_TRUE(ReadPathFile(file, "platforms.path_file").empty());
    // The word is quoted whole, "x=1", so an equals sign does not separate words the way a comma
    // does. The key passed by the caller closes the message in parentheses.
    EXPECT_TRUE(
        log.HasError("Motion file - Error reading line number 4 of \"" + file +
                     "\": a line holds six numbers, x, y and depth in m, roll, pitch and yaw in degrees; "
                     "\"x=1\" is not a number (platforms.path_file)"));
}

TEST(ReadPathFile, MissingFile)
{
    test::TempFolder dir;
    const std::string name = dir / "none.txt";
    test::LogCapture log;
    // No key is passed here, so the message ends with the reason and has no parentheses after it.
    EXPECT_TRUE(ReadPathFile(name).empty());
    EXPECT_TRUE(log.HasError("Motion file - could not open " + name + ": no such file or directory"));
}

// What the file is, when it is no path file, with the key that named it.
TEST(ReadPathFile, FolderEmptyFileAndExtensionNameTheKey)
{
    test::TempFolder dir;
    const std::string key = "platforms.path_file";
    std::filesystem::create_directory(dir.path() / "tracks");
    // This folder's name ends in .txt, so the extension test alone would let it through and the
    // folder check has to catch it.
    std::filesystem::create_directory(dir.path() / "track.txt");
    struct Case
    {
        std::string name;
        std::string message;
    };
    // The two files without poses are told apart: one of zero bytes is called empty, one with
    // blank lines is said to hold no pose. The .csv file contains a valid pose, so its extension
    // is what refuses it. Building this array also writes the files, before the loop reads them.
    const Case cases[] = {
        // A folder is said to be one whatever its name ends in.
        {dir / "tracks", "Motion file - " + dir / "tracks" + " is a folder, not a path file (" + key + ")"},
        {dir / "track.txt",
         "Motion file - " + dir / "track.txt" + " is a folder, not a path file (" + key + ")"},
        {dir.Write("blank.txt", "\n \n"), "Motion file - \"" + dir / "blank.txt" +
                                              "\" holds no pose: a path file holds one pose a line (" + key +
                                              ")"},
        {dir.Write("empty.txt", ""),
         "Motion file - " + dir / "empty.txt" + " is empty, not a path file (" + key + ")"},
        {dir.Write("track.csv", "0 0 10 0 0 0\n"),
         "Motion file " + dir / "track.csv" + " not understood - only .txt files accepted (" + key + ")"},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        EXPECT_TRUE(ReadPathFile(c.name, key).empty()) << c.name;
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{c.message});
    }
}

TEST(PathAdvance, DistanceBetweenTheFirstTwoPoses)
{
    // With fewer than two poses there is no distance to measure, and the advance falls back to 1 m
    // instead of 0.
    EXPECT_EQ(PathAdvance({}), 1.0);
    EXPECT_EQ(PathAdvance({Dof()}), 1.0);
    Dof a;
    Dof b;
    b.m_Pos = {3, 4, 12};
    Dof c;
    c.m_Pos = {100, 0, 0};
    // The step (3, 4, 12) has length sqrt(9 + 16 + 144) = 13. The third pose lies far away to show
    // that later steps do not enter the result.
    EXPECT_DOUBLE_EQ(PathAdvance({a, b, c}), 13.0);
}

// Each step is (3, 4, 0), which is 5 m long at a constant depth of 10 m, so the advance is 5
// whenever two or more poses are kept.
std::string FivePoses(const test::TempFolder& dir)
{
    return dir.Write("five.txt", "0 0 10 0 0 0\n3 4 10 0 0 0\n6 8 10 0 0 0\n9 12 10 0 0 0\n12 16 10 0 0 0\n");
}

TEST(SetPathFile, KeepsAtMostMaxPointsAndSetsTheAdvance)
{
    test::TempFolder dir;
    const std::string file = FivePoses(dir);
    struct Case
    {
        int maxPoints;
        std::size_t kept;
    };
    // A limit of -1 means no limit, and a limit at or above the five poses keeps them all. Each
    // case starts with a new controller and an advance of -7, so a 5 afterwards must have been
    // written by the call.
    for (const Case c : {Case{2, 2}, Case{-1, 5}, Case{10, 5}, Case{5, 5}})
    {
        UserPathController motion;
        Length advance(-7.0);
        ASSERT_TRUE(motion.SetPathFile(file, advance, c.maxPoints)) << c.maxPoints;
        EXPECT_EQ(motion.NumPath(), c.kept) << c.maxPoints;
        EXPECT_DOUBLE_EQ(advance.m(), 5.0) << c.maxPoints;
    }
    UserPathController motion;
    Length advance(-7.0);
    // With one pose kept the advance is the 1 m fallback, although the file's first step is 5 m:
    // it is computed after the list has been cut.
    ASSERT_TRUE(motion.SetPathFile(file, advance, 1));
    EXPECT_EQ(advance.m(), 1.0);
}

TEST(SetPathFile, MaxPointsZeroLoadsAnEmptyPathThatInitRefuses)
{
    test::TempFolder dir;
    UserPathController motion;
    Length advance;
    // Zero is a real limit, unlike -1. Loading succeeds with nothing kept, and the refusal comes
    // later, from Init.
    ASSERT_TRUE(motion.SetPathFile(FivePoses(dir), advance, 0));
    EXPECT_EQ(motion.NumPath(), 0u);
    EXPECT_EQ(advance.m(), 1.0);
    test::LogCapture log;
    EXPECT_FALSE(motion.Init());
    EXPECT_TRUE(log.HasError("User path - The loaded path holds no point"));
}

TEST(SetPathFile, AFailedFileLeavesNoLoadedPath)
{
    test::TempFolder dir;
    UserPathController motion;
    // A path is set first so the test can tell whether a failed load removes it. Had it survived,
    // Init would place the controller at (5, 5, 5) and not at the default (0, 0, 10).
    ASSERT_TRUE(motion.SetPath({Dof({5, 5, 5}, Angle(), Angle(), Angle())}));
    Length advance(-7.0);
    for (const std::string& text : {std::string("1 2 3\n"), std::string()})
    {
        test::LogCapture log;
        EXPECT_FALSE(motion.SetPathFile(dir.Write("bad.txt", text), advance, -1));
        // A failed load must leave the caller's advance as it was.
        EXPECT_EQ(advance.m(), -7.0);
    }
    // Init falls back to the one-point default path.
    ASSERT_TRUE(motion.Init());
    EXPECT_EQ(motion.NumPath(), 1u);
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 10));
}

TEST(SetPathFile, PingsFollowTheFile)
{
    test::TempFolder dir;
    UserPathController motion;
    Length advance;
    ASSERT_TRUE(motion.SetPathFile(FivePoses(dir), advance, 3));
    ASSERT_TRUE(motion.Init());
    const double x[] = {0, 3, 6};
    for (int k = 0; k < 3; ++k)
    {
        // Each call moves to the next pose, giving x = 0, 3, 6. The limit of 3 dropped the file's
        // last two poses, so the fourth call has no pose to go to and fails.
        ASSERT_TRUE(motion.SetCurPingTime(k * 0.5));
        EXPECT_EQ(motion.GetCurDof().m_Pos.x(), x[k]);
    }
    EXPECT_FALSE(motion.SetCurPingTime(1.5));
}

// A path file of more poses than the bound is refused for its count, given to the bound's refusal, the lines
// past the bound counted, not read (a line that is no pose there changes nothing); a limit on the pings
// (num_pings) reads every line and keeps the first poses.
TEST(SetPathFile, AFileOfMorePosesThanTheBoundIsRefusedForItsCountAsItIsRead)
{
    test::TempFolder dir;
    const std::string file = dir.Write("over.txt", "0 0 10 0 0 0\n3 4 10 0 0 0\n6 8 10 0 0 0\nnot a pose\n");
    std::vector<std::uint64_t> refused;
    // The bound pairs the largest allowed count with a function called with the actual count when
    // it is exceeded. The lambda writes to the local list by reference, so the list must outlive
    // the bound.
    const SEntryBound bound{2, [&](std::uint64_t n) { refused.push_back(n); }};
    EXPECT_TRUE(ReadPathFileText(file, "platforms.path_file", bound).empty());
    EXPECT_EQ(refused, std::vector<std::uint64_t>{4});

    refused.clear();
    UserPathController motion;
    Length advance;
    // With no limit on the pings the bound applies: four lines against a bound of 2, so the
    // refusal is given 4, the line that is no pose included.
    EXPECT_FALSE(motion.SetPathFile(file, advance, -1, "platforms.path_file", bound));
    EXPECT_EQ(refused, std::vector<std::uint64_t>{4});

    // A limit reads every line: the one that is no pose refuses the file; without it the first poses are
    // kept.
    refused.clear();
    EXPECT_FALSE(motion.SetPathFile(file, advance, 2, "platforms.path_file", bound));
    // Five poses in the file exceed the bound of 2, yet the load succeeds because the limit keeps
    // two. The list of refusals stays empty through both calls.
    ASSERT_TRUE(motion.SetPathFile(FivePoses(dir), advance, 2, "platforms.path_file", bound));
    EXPECT_EQ(motion.NumPath(), 2u);
    EXPECT_DOUBLE_EQ(advance.m(), 5.0);
    EXPECT_TRUE(refused.empty());
}

} // namespace
} // namespace talv
