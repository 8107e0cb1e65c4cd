/*
 * Cuts the text of a data file into words that keep their line number, and decides whether a word
 * is a number. Lines come in through ReadLine, which counts them; NextLine passes over those
 * without words, and NextWord gives out one line's words from a buffer that NextLine empties.
 * FiniteNumberWord and WholeNumberWord write their result only on success. A refused word goes to
 * NumberWordFault, whose wording relies on that refusal. DecimalLength decides the form of a
 * number for both reading and refusing, so the two agree.
 */
#include "core/DataWords.h"

#include "core/Files.h"
#include "core/KeyNote.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talv
{

namespace
{

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the decimal number at the start of `word` (0 when none begins it): a sign, digits with
// at most one decimal point and one digit at least, and an exponent only when digits follow its letter.
std::size_t DecimalLength(std::string_view word)
{
    std::size_t i = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
    std::size_t digits = 0;
    for (; i < word.size() && IsDigitChar(word[i]); ++i)
        ++digits;
    if (i < word.size() && word[i] == '.')
        for (++i; i < word.size() && IsDigitChar(word[i]); ++i)
            ++digits;
    if (digits == 0)
        return 0;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E'))
    {
        // The exponent is tried with an index of its own, so that "1e" or "1e+" keeps the length 1
        // and the "e" counts as text after the number.
        std::size_t j = i + 1;
        if (j < word.size() && (word[j] == '+' || word[j] == '-'))
            ++j;
        if (j < word.size() && IsDigitChar(word[j]))
        {
            for (i = j; i < word.size() && IsDigitChar(word[i]); ++i)
            {
            }
        }
    }
    return i;
}

// True when a decimal number (whole by DecimalLength) lies nearer 0 than any double: its first
// significant digit stands below the units.
bool BelowEveryDouble(std::string_view number)
{
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    // Without a decimal point the units end at the end of the mantissa. "123e-400" has point 3 and
    // first 0, so power 2, then -398; "0.001" has point 1 and first 4, so power -3.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return true;
    // The power of ten of the first significant digit, with the exponent held to a range no text of a
    // bounded length leaves.
    std::int64_t power = first < point ? std::int64_t(point - first) - 1 : -std::int64_t(first - point);
    if (e != std::string_view::npos)
    {
        std::string_view exponent = number.substr(e + 1);
        const bool negative = exponent.front() == '-';
        if (exponent.front() == '+' || negative)
            exponent.remove_prefix(1);
        std::int64_t magnitude = 0;
        const auto [ptr, ec] = std::from_chars(exponent.data(), exponent.data() + exponent.size(), magnitude);
        // from_chars leaves the magnitude at 0 when the exponent overflows 64 bits, so the error
        // is tested too; otherwise a huge exponent would count as none.
        if (ec != std::errc() || magnitude > (std::int64_t(1) << 40))
            magnitude = std::int64_t(1) << 40;
        power += negative ? -magnitude : magnitude;
    }
    // The sign is enough, because the caller asks only about numbers from_chars found out of
    // range: "1e-400" gives -400 and becomes zero, "1e400" gives 400 and is refused.
    return power < 0;
}

} // namespace

bool FiniteNumberWord(const std::string& word, double& value)
{
    // The form is tested first because from_chars itself would take "nan" and "inf", and would
    // stop quietly before a unit.
    if (word.empty() || DecimalLength(word) != word.size())
        return false;
    // Read without regard to the locale; a leading '+' is the number's own.
    std::string_view number(word);
    // from_chars takes a leading '-' but not a '+'. A second sign, as in "+-5", was already
    // refused by the form test.
    if (number.front() == '+')
        number.remove_prefix(1);
    double parsed = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (ec == std::errc::result_out_of_range && BelowEveryDouble(number))
        parsed = number.front() == '-' ? -0.0 : 0.0;
    else if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

namespace
{
// True when the word is a sign (or none) and digits only: the form of a whole number.
bool WholeForm(std::string_view word)
{
    if (!word.empty() && (word.front() == '+' || word.front() == '-'))
        word.remove_prefix(1);
    return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}
} // namespace

bool WholeNumberWord(const std::string& word, std::int64_t& value)
{
    if (!WholeForm(word))
        return false;
    std::string_view number(word);
    if (number.front() == '+')
        number.remove_prefix(1);
    std::int64_t parsed = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (ec != std::errc() || ptr != number.data() + number.size())
        return false;
    value = parsed;
    return true;
}

// Expects a word FiniteNumberWord has refused: one that has the full form of a number can then
// only be out of range. The empty word also has length equal to its size, so it is kept apart and
// ends as "not a number".
std::string NotANumberWords(const std::string& word)
{
    const std::size_t length = DecimalLength(word);
    if (length == word.size() && !word.empty())
        return "not a finite number";
    if (length == 0)
    {
        std::string_view bare(word);
        if (!bare.empty() && (bare.front() == '+' || bare.front() == '-'))
            bare.remove_prefix(1);
        const std::string lower = StringToLower(std::string(bare));
        return lower == "nan" || lower == "inf" || lower == "infinity" ? "not a finite number"
                                                                       : "not a number";
    }
    // Something is left here, since a word that is a number throughout has returned above. "0x10"
    // splits into "0" and "x10"; "5x3" splits into "5" and "x3" and is said as text after a
    // number.
    const std::string_view rest = std::string_view(word).substr(length);
    const std::string_view digits = std::string_view(word).substr(0, length);
    if ((rest.front() == 'x' || rest.front() == 'X') && (digits == "0" || digits == "+0" || digits == "-0"))
        return "not a number: a hexadecimal number is not read";
    return fmt::format("not a number: \"{}\" follows the number (a unit or other text is not read)", rest);
}

std::string NumberWordFault(const std::string& word, bool whole)
{
    double value = 0.0;
    // With `whole`, the word must have been refused by WholeNumberWord. "9223372036854775808"
    // still reads as a double, so it is said to be beyond 64 bits; "1e3" is not whole by its form,
    // though its value is.
    if (whole && FiniteNumberWord(word, value))
        return fmt::format("\"{}\" is {}", word,
                           WholeForm(word) ? "a whole number beyond 64 bits" : "not a whole number");
    return fmt::format("\"{}\" is {}", word, NotANumberWords(word));
}

std::string FirstNumberFault(const std::vector<std::string>& words, std::span<double> values)
{
    // Words past the end of `values` are still checked. On a fault, the values before it have
    // already been stored.
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        double value = 0.0;
        if (!FiniteNumberWord(words[i], value))
            return NumberWordFault(words[i]);
        if (i < values.size())
            values[i] = value;
    }
    return {};
}

DataWords::DataWords(std::istream& in, bool punctuationIsBlank) : m_In(in), m_bPunctuation(punctuationIsBlank)
{
}

bool DataWords::ReadLine(std::string& line)
{
    // After a failed read the stream is not touched again, so the failure is logged once however
    // often the caller asks.
    if (m_bReadFailed || GetLine(m_In, line).eof())
    {
        // bad() tells a failed read from the plain end of the text, which returns false without a
        // message.
        if (m_In.bad() && !m_bReadFailed)
        {
            m_bReadFailed = true;
            const auto* file = dynamic_cast<const ReadStream*>(&m_In);
            const std::string where =
                m_ReadLines == 0 ? std::string() : fmt::format(" after line {}", m_ReadLines);
            const std::string what =
                file == nullptr || file->Name().empty()
                    ? fmt::format("Data file - the text could not be read{}", where)
                    : fmt::format("{} - {} could not be read{}",
                                  file->Part().empty() ? "Data file" : file->Part(), file->Name(), where);
            LogErrorFmt("{}{}", RefusedText(what, StreamReadError(m_In)),
                        KeyNote(file == nullptr ? std::string() : file->Key()));
        }
        return false;
    }
    // A UTF-8 byte-order mark, as some editors write at the start of a text file, is not part of the text.
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (m_ReadLines == 0 && line.starts_with(kBom))
        line.erase(0, kBom.size());
    ++m_ReadLines;
    return true;
}

bool DataWords::NextLine(std::vector<std::string>& words)
{
    std::string line;
    m_BlankBefore = 0;
    for (;;)
    {
        if (!ReadLine(line))
        {
            words.clear();
            m_Words.clear();
            m_Next = 0;
            m_Line = m_ReadLines;
            return false;
        }
        if (IsComment(line))
            continue;
        // With punctuation as blanks, a line holding only brackets or commas has no words and
        // counts as a blank line.
        words = SplitString(m_bPunctuation ? ReplacePunctuation(line) : line);
        if (!words.empty())
        {
            m_Line = m_ReadLines;
            // The words now belong to the caller, so a NextWord after this starts on the following
            // line.
            m_Words.clear();
            m_Next = 0;
            m_bStarted = true;
            return true;
        }
        if (m_BlankBefore == 0)
            m_BlankBefore = m_ReadLines;
    }
}

bool DataWords::NextWord(std::string& word)
{
    if (m_Next >= m_Words.size())
    {
        // NextLine clears m_Words after filling its argument, so passing m_Words itself would lose
        // the new line; it fills a local list that is then moved in.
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
    // Empty after NextLine, which leaves nothing in the buffer, and when NextWord has given the
    // line's last word.
    std::vector<std::string> rest(
        m_Words.begin() + static_cast<std::ptrdiff_t>(std::min(m_Next, m_Words.size())), m_Words.end());
    m_Next = m_Words.size();
    return rest;
}

} // namespace talv
