// The words of a data file with their lines, and the rule for a word that is a number.
#include "platform/DataWords.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace talv
{
namespace
{

TEST(FiniteNumberWord, TheWholeWordIsOneFiniteNumber)
{
    // A sign, a missing leading zero and either case of the exponent letter are all accepted.
    const std::pair<const char*, double> numbers[] = {
        {"1", 1.0}, {"-0.5", -0.5}, {".5", 0.5}, {"+2e3", 2000.0}, {"1E-3", 1e-3}};
    for (const auto& [word, value] : numbers)
    {
        double v = 0.0;
        EXPECT_TRUE(FiniteNumberWord(word, v)) << word;
        EXPECT_EQ(v, value) << word;
    }
    // The wording depends on how far the word can be read. "abc" has no number at its start, "nan"
    // and "1e999" read as a whole but are not finite, and "2d-4" stops after the 2 because d does
    // not start an exponent.
    const std::pair<const char*, const char*> refused[] = {
        {"", "not a number"},
        {"abc", "not a number"},
        {"#", "not a number"},
        {"nan", "not a finite number"},
        {"-inf", "not a finite number"},
        {"1e999", "not a finite number"},
        {"0.5s", "not a number: \"s\" follows the number (a unit or other text is not read)"},
        {"2d-4", "not a number: \"d-4\" follows the number (a unit or other text is not read)"},
    };
    for (const auto& [word, what] : refused)
    {
        // The 7.0 is a marker: a refused word must leave the caller's variable as it was.
        double v = 7.0;
        EXPECT_FALSE(FiniteNumberWord(word, v)) << word;
        EXPECT_EQ(v, 7.0) << word;
        EXPECT_EQ(NotANumberWords(word), what) << word;
    }
}

TEST(DataWords, WordsAndLinesCountEveryLineEnd)
{
    std::istringstream in("a b\r\n\r\n(c; d)\re\n\n  \nf");
    // With true, the brackets and the semicolon separate words and are dropped.
    DataWords words(in, true);
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    std::string word;
    while (words.NextWord(word))
        seen.emplace_back(word, words.Line());
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"a", 1}, {"b", 1}, {"c", 3},
                                                                         {"d", 3}, {"e", 4}, {"f", 7}};
    EXPECT_EQ(seen, expected);
    // Running into the end of the data does not advance the line count.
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
    // A second call must not run on into the next line.
    EXPECT_TRUE(words.TakeRestOfLine().empty());
    std::vector<std::string> line;
    ASSERT_TRUE(words.NextLine(line));
    EXPECT_EQ(line, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(words.Line(), 4u);
    EXPECT_FALSE(words.NextLine(line));
    // At the end of the data the words of the previous line are cleared, not left behind.
    EXPECT_TRUE(line.empty());
    // Without punctuation rules a comma is part of a word.
    std::istringstream commas("1,2");
    DataWords plain(commas, false);
    ASSERT_TRUE(plain.NextWord(word));
    EXPECT_EQ(word, "1,2");
}

} // namespace
} // namespace talv
