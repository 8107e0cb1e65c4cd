// The words of a data file with their lines, and the rule for a word that is a number.
#include "core/DataWords.h"

#include "core/Files.h"
#include "core/ReadStream.h"
#include "support/LogCapture.h"
#include "support/MachineSkip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace talv
{
namespace
{

TEST(FiniteNumberWord, TheWholeWordIsOneFiniteNumber)
{
    // A value nearer 0 than a double holds reads as the nearest double: 4e-320 as the subnormal nearest
    // it (within its spacing, 2^-1074), 1e-400 as 0.
    const std::pair<const char*, double> numbers[] = {{"1", 1.0},       {"-0.5", -0.5},   {".5", 0.5},
                                                      {"+2e3", 2000.0}, {"1E-3", 1e-3},   {"5.", 5.0},
                                                      {"1e-400", 0.0},  {"-1e+2", -100.0}};
    for (const auto& [word, value] : numbers)
    {
        double v = 0.0;
        EXPECT_TRUE(FiniteNumberWord(word, v)) << word;
        EXPECT_EQ(v, value) << word;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"", "not a number"},
        {"abc", "not a number"},
        {"#", "not a number"},
        {"nan", "not a finite number"},
        {"-inf", "not a finite number"},
        {"1e999", "not a finite number"},
        {"-Infinity", "not a finite number"},
        {"0.5s", "not a number: \"s\" follows the number (a unit or other text is not read)"},
        {"2d-4", "not a number: \"d-4\" follows the number (a unit or other text is not read)"},
        // strtod would take these; the one rule of every data file does not.
        {"0x10", "not a number: a hexadecimal number is not read"},
        {"-0X1p3", "not a number: a hexadecimal number is not read"},
        {"1e", "not a number: \"e\" follows the number (a unit or other text is not read)"},
        {"1e+", "not a number: \"e+\" follows the number (a unit or other text is not read)"},
        {" 1", "not a number"},
        {"+-1", "not a number"},
        {".", "not a number"},
        {"1.2.3", "not a number: \".3\" follows the number (a unit or other text is not read)"},
    };
    for (const auto& [word, what] : refused)
    {
        double v = 7.0;
        EXPECT_FALSE(FiniteNumberWord(word, v)) << word;
        EXPECT_EQ(v, 7.0) << word;
        EXPECT_EQ(NotANumberWords(word), what) << word;
    }
}

TEST(FiniteNumberWord, ATinyValueReadsAsTheNearestDouble)
{
    double v = 0.0;
    ASSERT_TRUE(FiniteNumberWord("4e-320", v));
    EXPECT_NEAR(v, 4e-320, std::ldexp(1.0, -1074));
    EXPECT_GT(v, 0.0);
    ASSERT_TRUE(FiniteNumberWord("-1e-400", v));
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(std::signbit(v));
}

TEST(WholeNumberWord, SignAndDigitsOnlyWithin64Bits)
{
    const std::pair<const char*, std::int64_t> whole[] = {
        {"0", 0}, {"+12", 12}, {"-7", -7}, {"9223372036854775807", INT64_MAX}};
    for (const auto& [word, value] : whole)
    {
        std::int64_t v = 0;
        EXPECT_TRUE(WholeNumberWord(word, v)) << word;
        EXPECT_EQ(v, value) << word;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"2.5", "\"2.5\" is not a whole number"},
        {"1e3", "\"1e3\" is not a whole number"},
        {"9223372036854775808", "\"9223372036854775808\" is a whole number beyond 64 bits"},
        {"0x10", "\"0x10\" is not a number: a hexadecimal number is not read"},
        {"3m", "\"3m\" is not a number: \"m\" follows the number (a unit or other text is not read)"},
        {"+-1", "\"+-1\" is not a number"},
        {"", "\"\" is not a number"},
    };
    for (const auto& [word, said] : refused)
    {
        std::int64_t v = 5;
        EXPECT_FALSE(WholeNumberWord(word, v)) << word;
        EXPECT_EQ(v, 5) << word;
        EXPECT_EQ(NumberWordFault(word, true), said) << word;
    }
}

TEST(FirstNumberFault, NamesTheFirstWordThatIsNoNumber)
{
    double values[2] = {0.0, 0.0};
    EXPECT_EQ(FirstNumberFault({"1", "2", "3"}, values), "");
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(FirstNumberFault({"1", "m"}, values), "\"m\" is not a number");
    EXPECT_EQ(FirstNumberFault({"1", "2", "x3"}, values), "\"x3\" is not a number");
}

TEST(DataWords, WordsAndLinesCountEveryLineEnd)
{
    std::istringstream in("a b\r\n\r\n(c; d)\re\n\n  \nf");
    DataWords words(in, true);
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    std::string word;
    while (words.NextWord(word))
        seen.emplace_back(word, words.Line());
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"a", 1}, {"b", 1}, {"c", 3},
                                                                         {"d", 3}, {"e", 4}, {"f", 7}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(words.Line(), 7u);
}

TEST(DataWords, LinesSkipBlanksAndTheRestOfALineCanBeTaken)
{
    std::istringstream in("real\n48000 3 x\n\n1 2\n");
    DataWords words(in, false);
    std::string word;
    ASSERT_TRUE(words.NextWord(word));
    ASSERT_TRUE(words.NextWord(word));
    EXPECT_EQ(word, "48000");
    EXPECT_EQ(words.TakeRestOfLine(), (std::vector<std::string>{"3", "x"}));
    EXPECT_TRUE(words.TakeRestOfLine().empty());
    std::vector<std::string> line;
    ASSERT_TRUE(words.NextLine(line));
    EXPECT_EQ(line, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(words.Line(), 4u);
    EXPECT_FALSE(words.NextLine(line));
    EXPECT_TRUE(line.empty());
    // Without punctuation rules a comma is part of a word.
    std::istringstream commas("1,2");
    DataWords plain(commas, false);
    ASSERT_TRUE(plain.NextWord(word));
    EXPECT_EQ(word, "1,2");
}

// Blank lines and comment lines are passed over by one rule in every format, the lines still counted; a
// format that ends at a blank line learns which one it passed.
TEST(DataWords, CommentAndBlankLinesAreCountedAndPassedOver)
{
    std::istringstream in("\xEF\xBB\xBF# a cast\r1 2\r\n  % note\n\n// more\n \t\n3\n#\n");
    DataWords words(in, false);
    std::vector<std::string> line;
    ASSERT_TRUE(words.NextLine(line));
    EXPECT_EQ(line, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(words.Line(), 2u);
    EXPECT_EQ(words.BlankLineBefore(), 0u) << "a comment line is not a blank one";
    ASSERT_TRUE(words.NextLine(line));
    EXPECT_EQ(line, (std::vector<std::string>{"3"}));
    EXPECT_EQ(words.Line(), 7u);
    EXPECT_EQ(words.BlankLineBefore(), 4u);
    EXPECT_FALSE(words.NextLine(line));
    EXPECT_FALSE(words.ReadFailed());
    EXPECT_EQ(words.Line(), 8u);
    // A word that only begins with a comment mark is a word.
    std::istringstream marks("1 #2\n");
    DataWords after(marks, false);
    ASSERT_TRUE(after.NextLine(line));
    EXPECT_EQ(line, (std::vector<std::string>{"1", "#2"}));
}

// A text whose reads fail after `good`: the system refuses the next read with EIO, as a failing disc does.
class FailingBuffer : public std::streambuf
{
public:
    explicit FailingBuffer(std::string good) : m_Good(std::move(good))
    {
        setg(m_Good.data(), m_Good.data(), m_Good.data() + m_Good.size());
    }

protected:
    int_type underflow() override
    {
        throw std::ios_base::failure("read failed", std::error_code(EIO, std::system_category()));
    }

private:
    std::string m_Good;
};

// A read refused part-way is not the end of the text: the words stop, the failure is said once with the
// system's reason and the line after which it came, and the reader knows it failed.
TEST(DataWords, AReadThatFailsIsSaidNotTakenAsTheEnd)
{
    FailingBuffer buffer("1 2\n3 4\n5");
    std::istream in(&buffer);
    test::LogCapture log;
    DataWords words(in, false);
    std::vector<std::string> seen;
    for (std::string word; words.NextWord(word);)
        seen.push_back(word);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(words.ReadFailed());
    std::string word;
    EXPECT_FALSE(words.NextWord(word)) << "nothing is read after a failed read";
    EXPECT_EQ(
        log.Texts(eLogType::Error),
        std::vector<std::string>{"Data file - the text could not be read after line 2: input/output error"});
}

// The line reader under every data file: a refused read leaves the stream bad and ended, the line
// empty, so that a loop until the end stops and the reader can tell it from the end of the text.
TEST(GetLine, AReadThatFailsLeavesTheStreamBadAndEnded)
{
    FailingBuffer buffer("1 2\n3");
    std::istream in(&buffer);
    std::string line;
    ASSERT_FALSE(GetLine(in, line).eof());
    EXPECT_EQ(line, "1 2");
    EXPECT_TRUE(GetLine(in, line).eof());
    EXPECT_TRUE(in.bad());
    EXPECT_TRUE(line.empty()) << "a line cut by the failure is not given";
    EXPECT_EQ(StreamReadError(in), EIO);
    // The end of a text read whole is no failure.
    std::istringstream whole("1 2\n3");
    while (!GetLine(whole, line).eof())
    {
    }
    EXPECT_FALSE(whole.bad());
    EXPECT_EQ(StreamReadError(whole), 0);
}

// A file whose every read the system refuses (a folder opened as a file fails at its first read): the
// stream keeps the system's reason, and the reader says it with the file's name, part and key.
TEST(DataWords, AFileThatCannotBeReadIsSaidWithItsNameAndKey)
{
    test::TempFolder tmp;
    ReadStream in(tmp.path());
    if (!in.is_open())
        TALV_SKIP_FOR_THIS_MACHINE() << "this system does not open a folder as a file";
    in.Describe("Noise", "noise.file");
    test::LogCapture log;
    DataWords words(in, false);
    std::string word;
    EXPECT_FALSE(words.NextWord(word));
    EXPECT_TRUE(words.ReadFailed());
    EXPECT_EQ(in.Error(), EISDIR);
    EXPECT_EQ(log.Texts(eLogType::Error),
              std::vector<std::string>{"Noise - " + tmp.path().string() +
                                       " could not be read: is a directory (noise.file)"});
    // A text read to its end is no failure.
    const auto file = tmp.path() / "good.txt";
    std::ofstream(file) << "1\n";
    ReadStream good(file);
    DataWords all(good, false);
    ASSERT_TRUE(all.NextWord(word));
    EXPECT_FALSE(all.NextWord(word));
    EXPECT_FALSE(all.ReadFailed());
    EXPECT_EQ(good.Error(), 0);
}

} // namespace
} // namespace talv
