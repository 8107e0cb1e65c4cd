/*
 * Reads data files word by word, turns words into checked numbers, and words the errors for files
 * that do not fit. Integer, NumberScaled and Pairs all draw on Word, which alone moves the line,
 * end and fault state that the refusal functions later report. Those functions must therefore run
 * before another word is read. After Pairs, a caller can use RefuseShortList on failure or
 * NothingFollows on success. FormatScaledDecimal is the writing counterpart of NumberScaled.
 */
#include "environment/TokenReader.h"

#include "core/Logger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace talv
{

namespace
{
// The whole token times 10^pow10, by the number rule of every data file: the decimal exponent of the
// text is moved, so the value is rounded once, from the decimal text.
bool ParseScaled(const std::string& token, int pow10, double& out)
{
    double value = 0;
    if (!FiniteNumberWord(token, value))
    {
        return false;
    }
    // With pow10 = 3, "1.5e2" splits into "1.5" and exponent 2 and is parsed again as "1.5e5".
    // Without an exponent the whole token is kept and 0 is assumed.
    const std::size_t e = token.find_first_of("eE");
    std::int64_t exponent = 0;
    // The 32-bit limits keep the later sum exponent + pow10 far from overflowing 64 bits.
    if (e != std::string::npos &&
        (!WholeNumberWord(token.substr(e + 1), exponent) || exponent > INT32_MAX || exponent < INT32_MIN))
    {
        return false;
    }
    // The second parse also refuses a scaled result beyond the range of a double, such as "1e307"
    // with pow10 = 3.
    if (!FiniteNumberWord(token.substr(0, e) + "e" + std::to_string(exponent + pow10), value))
    {
        return false;
    }
    out = value;
    return true;
}
} // namespace

bool TokenReader::Word(std::string& out)
{
    out.clear();
    // Cleared on every read, so a fault always belongs to the last word asked for.
    m_NumberFault.clear();
    if (!m_Words.NextWord(out))
    {
        // m_Line is left alone here, so an error about an early end can name the line of the last
        // word found. A failed read also sets this flag, so ReadFailed must be asked to tell the
        // two apart.
        m_bAtEnd = true;
        return false;
    }
    m_Line = static_cast<std::int64_t>(m_Words.Line());
    return true;
}

bool TokenReader::Integer(std::int64_t& out)
{
    std::string token;
    if (!Word(token))
    {
        return false;
    }
    if (!WholeNumberWord(token, out))
    {
        m_NumberFault = NumberWordFault(token, true);
        return false;
    }
    return true;
}

bool TokenReader::Number(double& out)
{
    return NumberScaled(out, 0);
}

bool TokenReader::NumberScaled(double& out, int pow10)
{
    std::string token;
    if (!Word(token))
    {
        return false;
    }
    if (!(pow10 == 0 ? FiniteNumberWord(token, out) : ParseScaled(token, pow10, out)))
    {
        m_NumberFault = NumberWordFault(token);
        return false;
    }
    return true;
}

bool TokenReader::Pairs(std::int64_t count, std::vector<double>& first, std::vector<double>& second,
                        std::vector<std::int64_t>* lines, int firstPow10)
{
    // The pairs gather in local lists and are moved out only when all are read, which leaves the
    // caller's lists untouched on failure. A count of zero or less succeeds and empties them.
    std::vector<double> a;
    std::vector<double> b;
    std::vector<std::int64_t> l;
    m_PairsRead = 0;
    // The count comes from the caller and may be huge or negative, so it reserves at most 4096
    // entries; longer lists grow as pairs really arrive.
    const auto reserve = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 4096));
    a.reserve(reserve);
    b.reserve(reserve);
    for (std::int64_t i = 0; i < count; ++i)
    {
        double x = 0;
        double y = 0;
        if (!NumberScaled(x, firstPow10))
        {
            return false;
        }
        // Kept before the second number is read, since that read moves m_Line if the pair spans
        // two lines.
        const std::int64_t line = m_Line;
        if (!Number(y))
        {
            return false;
        }
        a.push_back(x);
        b.push_back(y);
        if (lines != nullptr)
        {
            l.push_back(line);
        }
        ++m_PairsRead;
    }
    first = std::move(a);
    second = std::move(b);
    if (lines != nullptr)
    {
        *lines = std::move(l);
    }
    return true;
}

// Works on the shortest round-trip text rather than dividing, so no rounding enters. For 1500 with
// pow10 = 3 the digits are "15" with exponent 2; the shift makes it -1, and the result is "1.5".
std::string FormatScaledDecimal(double value, int pow10)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), value);
    std::string_view text(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
    if (!std::isfinite(value) || text.empty())
    {
        // Infinities and NaN are returned as their plain text, unscaled.
        return std::string(text);
    }
    std::string sign;
    if (text.front() == '-')
    {
        sign = "-";
        text.remove_prefix(1);
    }
    // value = digits x 10^exp10, digits without leading or trailing zeros.
    std::int64_t exp10 = 0;
    const std::size_t e = text.find('e');
    if (e != std::string_view::npos)
    {
        WholeNumberWord(std::string(text.substr(e + 1)), exp10);
        text = text.substr(0, e);
    }
    std::string digits;
    for (char c : text)
    {
        if (c == '.')
        {
            continue;
        }
        digits.push_back(c);
    }
    if (const std::size_t point = text.find('.'); point != std::string_view::npos)
    {
        // Each digit after the point lowers the exponent by one: "1.25" becomes 125 with exponent
        // -2.
        exp10 -= static_cast<std::int64_t>(text.size() - point - 1);
    }
    // For zero the search finds nothing, and the minimum turns that into erasing the whole string.
    // Negative zero also ends as "0", without its sign.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty())
    {
        return "0";
    }
    while (digits.back() == '0')
    {
        digits.pop_back();
        ++exp10;
    }
    exp10 -= pow10;

    const auto n = static_cast<std::int64_t>(digits.size());
    const std::int64_t before = n + exp10; // digits before the decimal point
    if (exp10 >= 0 && before <= 21)
    {
        return sign + digits + std::string(static_cast<std::size_t>(exp10), '0');
    }
    if (before > 0 && exp10 < 0)
    {
        return sign + digits.substr(0, static_cast<std::size_t>(before)) + "." +
               digits.substr(static_cast<std::size_t>(before));
    }
    // Allows up to five zeros after the point; smaller values take the exponent form, so 1.5e-7
    // with pow10 = 0 gives "1.5e-7".
    if (before <= 0 && before > -6)
    {
        return sign + "0." + std::string(static_cast<std::size_t>(-before), '0') + digits;
    }
    std::string out = sign + digits.substr(0, 1);
    if (n > 1)
    {
        // Appended in two steps: a text joined in front of a temporary string draws a false overlap
        // warning from gcc's optimiser.
        out += '.';
        out.append(digits, 1);
    }
    return out + "e" + std::to_string(before - 1);
}

bool RefuseAtLine(const std::string& head, const TokenReader& reader, const std::string& what,
                  const std::string& key)
{
    // Tested first because a failed read also counts as the end, and would otherwise be reported
    // as a file cut short.
    if (reader.ReadFailed())
        return false;
    if (reader.AtEnd() && !reader.Started())
        LogErrorFmt("{}: the file holds nothing but blanks ({})", head, key);
    else if (reader.AtEnd())
        LogErrorFmt("{}: the file ends early, after line {}: {} ({})", head, reader.Line(), what, key);
    else if (!reader.NumberFault().empty())
        LogErrorFmt("{} at line {}: {}; {} ({})", head, reader.Line(), reader.NumberFault(), what, key);
    else
        LogErrorFmt("{} at line {}: {} ({})", head, reader.Line(), what, key);
    return false;
}

bool RefuseShortList(const std::string& head, const TokenReader& reader, std::int64_t count,
                     const std::string& what, const std::string& key)
{
    // Only a true end of text gets the count message; a word that is no number goes to
    // RefuseAtLine.
    if (!reader.AtEnd() || reader.ReadFailed())
        return RefuseAtLine(head, reader, what, key);
    LogErrorFmt("{}: the file ends after line {} with {} of the {} points it gives ({})", head, reader.Line(),
                reader.PairsRead(), count, key);
    return false;
}

bool NothingFollows(const std::string& head, TokenReader& reader, std::int64_t count, const std::string& key)
{
    std::string word;
    // Finding no word is the good outcome, unless the read itself failed. A word that is found has
    // been consumed.
    if (!reader.Word(word))
        return !reader.ReadFailed();
    LogErrorFmt("{} at line {}: more than the {} points the file gives ({})", head, reader.Line(), count, key);
    return false;
}

} // namespace talv
