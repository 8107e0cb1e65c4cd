/*
 * Splits a text stream into blank-separated words and tells finite numbers from other text.
 * NextLine does all the reading from the stream; NextWord calls it for a fresh line once its own
 * buffer is used up, and TakeRestOfLine empties that buffer.
 */
#include "platform/DataWords.h"

#include "core/Files.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace talv
{

bool FiniteNumberWord(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    // strtod reports a value out of range through errno and never resets it, so an old ERANGE
    // would refuse a good word.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(word.c_str(), &end);
    // The end pointer stops at the first character not read: for "0.5s" it stands on the s, short
    // of the word's end.
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::string NotANumberWords(const std::string& word)
{
    errno = 0;
    char* end = nullptr;
    static_cast<void>(std::strtod(word.c_str(), &end));
    if (end == word.c_str())
        return "not a number";
    if (end == word.c_str() + word.size())
        return "not a finite number";
    return fmt::format("not a number: \"{}\" follows the number (a unit or other text is not read)", end);
}

DataWords::DataWords(std::istream& in, bool punctuationIsBlank) : m_In(in), m_bPunctuation(punctuationIsBlank)
{
}

bool DataWords::NextLine(std::vector<std::string>& words)
{
    std::string line;
    for (;;)
    {
        if (GetLine(m_In, line).eof())
        {
            words.clear();
            m_Words.clear();
            m_Next = 0;
            m_Line = m_ReadLines;
            return false;
        }
        ++m_ReadLines;
        words = SplitString(m_bPunctuation ? ReplacePunctuation(line) : line);
        if (!words.empty())
        {
            m_Line = m_ReadLines;
            m_Words.clear();
            m_Next = 0;
            return true;
        }
    }
}

bool DataWords::NextWord(std::string& word)
{
    if (m_Next >= m_Words.size())
    {
        // NextLine clears m_Words after filling its argument, so passing m_Words itself would lose
        // the line just read.
        std::vector<std::string> words;
        if (!NextLine(words))
            return false;
        m_Words = std::move(words);
        m_Next = 0;
    }
    word = m_Words[m_Next++];
    return true;
}

std::vector<std::string> DataWords::TakeRestOfLine()
{
    std::vector<std::string> rest(
        m_Words.begin() + static_cast<std::ptrdiff_t>(std::min(m_Next, m_Words.size())), m_Words.end());
    // With the index at the end, the following NextWord reads a new line.
    m_Next = m_Words.size();
    return rest;
}

} // namespace talv
