// The sonar element file of user arrays.
#include "platform/ElementFile.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <numbers>
#include <utility>

namespace
{
using namespace talv;
using talv::test::LogCapture;
using talv::test::TempFolder;

TEST(ArrayFile, PunctuationCountsAsBlanks)
{
    std::vector<trans_user::STransducer> elements;
    ASSERT_TRUE(
        LoadArrayFile(std::string(TALV_TEST_DATA_DIR) + "/platform/elements_mixed_separators.txt", elements));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].Position(), Eigen::Vector3d(1.0, 2.0, 3.0));
    EXPECT_EQ(elements[0].depression.deg(), 10.0);
    EXPECT_EQ(elements[0].bearing.deg(), -90.0);
    EXPECT_DOUBLE_EQ(elements[0].bearing.rad(), -std::numbers::pi / 2.0);
    EXPECT_EQ(elements[1].Position(), Eigen::Vector3d(-1.5, 0.0, 0.25));
    EXPECT_EQ(elements[1].bearing.deg(), 90.0);
    // The last line has no line end and is read.
    EXPECT_EQ(elements[2].depression.deg(), -5.0);
    EXPECT_EQ(elements[2].bearing.deg(), 45.0);
}

TEST(ArrayFile, BadLinesStopTheReading)
{
    struct SCase
    {
        const char* content;
        int line;
        std::size_t kept;
        const char* what; // what the line holds instead of five numbers
    };
    const SCase cases[] = {
        {"1 2 3 4 5\n1 2 3 4\n", 2, 1, ", not 4 words"},
        {"1 2 3 4 5\r\n6 7 x 9 10\r\n", 2, 1, "; \"x\" is not a number"},
        {"1 2 3 nan 5\n", 1, 0, "; \"nan\" is not a finite number"},
        {"1 2 3 4 inf\n", 1, 0, "; \"inf\" is not a finite number"},
        {"x y z d b\n1 2 3 4 5\n", 1, 0, "; \"x\" is not a number"},
        // Nothing may follow the five numbers, nor stand in a number's place.
        {"1 2 3 4 5 6\n", 1, 0, ", not 6 words"},
        {"1 2 3 4 5\n1 2 3 4 5 extra\n", 2, 1, "; \"extra\" is not a number"},
        {"1 2 3m 4 5\n", 1, 0,
         "; \"3m\" is not a number: \"m\" follows the number (a unit or other text is not "
         "read)"},
        {"1 2 3 4 5x\n", 1, 0,
         "; \"5x\" is not a number: \"x\" follows the number (a unit or other text is not "
         "read)"},
    };
    TempFolder tmp;
    for (const auto& c : cases)
    {
        LogCapture log;
        std::vector<trans_user::STransducer> elements(7);
        const std::string name = tmp.Write("e.txt", c.content);
        EXPECT_FALSE(LoadArrayFile(name, elements, "sonars.receiver.elem_file")) << c.content;
        EXPECT_EQ(log.Texts(eLogType::Error),
                  std::vector<std::string>{"Sonar element file - Error reading line number " +
                                           std::to_string(c.line) + " of \"" + name +
                                           "\": a line holds five numbers, x, y and z in m, depression and "
                                           "bearing in degrees" +
                                           c.what + " (sonars.receiver.elem_file)"})
            << c.content;
        EXPECT_EQ(elements.size(), c.kept) << c.content;
    }
}

// Blank and comment lines are passed over as in every data file (a trailing blank line as an editor
// leaves one, too), their lines still counted; a file of nothing else holds no element.
TEST(ArrayFile, BlankAndCommentLinesAreRulesOfEveryDataFile)
{
    const std::pair<const char*, std::size_t> read[] = {
        {"1 2 3 4 5\n\n", 1},
        {"\n1 2 3 4 5\n", 1},
        {"# x y z depression bearing\n1 2 3 4 5\n  \n% second\n6 7 8 9 10\n", 2},
        {"1 2 3 4 5\r6 7 8 9 10\r\r", 2},
    };
    TempFolder tmp;
    for (const auto& [content, count] : read)
    {
        LogCapture log;
        std::vector<trans_user::STransducer> elements;
        EXPECT_TRUE(LoadArrayFile(tmp.Write("e.txt", content), elements)) << content;
        EXPECT_EQ(elements.size(), count) << content;
        EXPECT_EQ(log.Count(eLogType::Error), 0) << content;
    }
    // The line of a bad word counts the blank, comment and CR-ended lines before it; a file of blank and
    // comment lines only holds no element. {file} stands for the file's name.
    const std::string holds = "a line holds five numbers, x, y and z in m, depression and bearing in degrees";
    const std::pair<const char*, std::string> refused[] = {
        {"# head\r\r1 2 3 4 5\r1 2 3 4 x\r",
         "Error reading line number 4 of \"{file}\": " + holds + "; \"x\" is not a number"},
        {"\n  \n# nothing\n", "\"{file}\" holds no element: " + holds},
    };
    for (const auto& [content, words] : refused)
    {
        LogCapture log;
        std::vector<trans_user::STransducer> elements;
        const std::string name = tmp.Write("e.txt", content);
        EXPECT_FALSE(LoadArrayFile(name, elements, "sonars.receiver.elem_file")) << content;
        std::string text = words;
        text.replace(text.find("{file}"), 6, name);
        EXPECT_EQ(log.Texts(eLogType::Error),
                  std::vector<std::string>{"Sonar element file - " + text + " (sonars.receiver.elem_file)"})
            << content;
    }
}

TEST(ArrayFile, OnlyTextFilesThatHoldSomething)
{
    LogCapture log;
    TempFolder tmp;
    std::vector<trans_user::STransducer> elements;
    const std::string csv = tmp.Write("e.csv", "1 2 3 4 5\n");
    EXPECT_FALSE(LoadArrayFile(csv, elements));
    EXPECT_TRUE(log.HasError("Sonar element file " + csv + " not understood - only .txt files accepted"));
    EXPECT_TRUE(LoadArrayFile(tmp.Write("E.TXT", "1 2 3 4 5\n"), elements));
    EXPECT_EQ(elements.size(), 1u);
    // A missing file is said with the system's reason, an empty one as empty, each with the key.
    const std::string key = "sonars.projector.elem_file";
    EXPECT_FALSE(LoadArrayFile(tmp / "missing.txt", elements, key));
    EXPECT_TRUE(log.HasError("Sonar element file - could not open " + (tmp / "missing.txt") +
                             ": no such file or directory (" + key + ")"));
    const std::string empty = tmp.Write("empty.txt", "");
    EXPECT_FALSE(LoadArrayFile(empty, elements, key));
    EXPECT_TRUE(
        log.HasError("Sonar element file - " + empty + " is empty, not an element file (" + key + ")"));
}

// A file of more elements than the bound is refused for its count, given to the bound's refusal: the lines
// past the bound are counted, not read (a line that is no element there changes nothing), and none is kept.
TEST(ArrayFile, AFileOfMoreElementsThanTheBoundIsRefusedForItsCountAsItIsRead)
{
    TempFolder dir;
    const std::string file = dir.Write("many.txt", "0 0 0 0 0\n0 0.1 0 0 0\n0 0.2 0 0 0\nnot an element\n");
    std::vector<std::uint64_t> refused;
    std::vector<trans_user::STransducer> elements;
    EXPECT_FALSE(LoadArrayFile(file, elements, "sonars.receiver.elem_file",
                               SEntryBound{2, [&](std::uint64_t n) { refused.push_back(n); }}));
    EXPECT_EQ(refused, std::vector<std::uint64_t>{4});
    EXPECT_TRUE(elements.empty());
    // Cut at the bound without a refusal: every line is still read.
    EXPECT_FALSE(LoadArrayFile(file, elements, "", SEntryBound{2, {}}));
    EXPECT_TRUE(LoadArrayFile(dir.Write("three.txt", "0 0 0 0 0\n0 0.1 0 0 0\n0 0.2 0 0 0\n"), elements, "",
                              SEntryBound{2, {}}));
    EXPECT_EQ(elements.size(), 2u);
}

} // namespace
