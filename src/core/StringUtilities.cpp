/*
 * Compares, trims, splits and formats text with free functions that share no state. Case and
 * white-space tests go through small byte helpers that ignore the locale. Larger functions build
 * on smaller ones: CountText rounds and passes its digits to NumberWithCommas, and PositionText
 * joins three MeasureText results. Name conversion has two builds: byte copies, or checked UTF-8
 * conversion on Windows.
 */
#include "core/StringUtilities.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace talv
{

namespace
{
// A fixed set rather than std::isspace, whose answer depends on the locale and is undefined for a
// negative char.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char ToLowerByte(char c)
{
    return static_cast<char>(CharToLower(static_cast<unsigned char>(c)));
}

char ToUpperByte(char c)
{
    return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

unsigned char CharToLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Equal length is required first because the three-argument form looks only at a prefix: "abc" and
// "ABCD" agree over three bytes but are not equal.
bool CaseInsStringCompare(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    return CaseInsStringCompare(a, b, a.size());
}

bool CaseInsStringCompare(const std::string& a, const std::string& b, std::uint64_t n)
{
    // Keeps both indexes in the loop within bounds. With n at 0 the answer is true, even for empty
    // strings.
    if (a.size() < n || b.size() < n)
        return false;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        if (ToLowerByte(a[i]) != ToLowerByte(b[i]))
            return false;
    }
    return true;
}

bool EndsWith(const std::string& str, const std::string& ending)
{
    return ending.size() <= str.size() && str.compare(str.size() - ending.size(), ending.size(), ending) == 0;
}

bool EndsWithCaseInsensitive(const std::string& str, const std::string& ending)
{
    // The size test must come first: for an ending longer than the text, the unsigned subtraction
    // would wrap and substr would throw.
    return ending.size() <= str.size() &&
           CaseInsStringCompare(str.substr(str.size() - ending.size()), ending, ending.size());
}

bool StartsWith(const std::string& str, const std::string& start)
{
    return str.compare(0, start.size(), start) == 0 && start.size() <= str.size();
}

bool StartsWithCaseInsensitive(std::string str, std::string start)
{
    // A text shorter than `start` fails the length check of the three-argument form, so no test is
    // needed here; an empty `start` matches.
    return CaseInsStringCompare(str, start, start.size());
}

bool IsInString(const std::string& str, const std::string& part)
{
    return str.find(part) != std::string::npos;
}

std::string StringToLower(std::string str)
{
    for (char& c : str)
        c = ToLowerByte(c);
    return str;
}

std::string ltrim(std::string str)
{
    std::size_t i = 0;
    while (i < str.size() && IsSpace(str[i]))
        ++i;
    str.erase(0, i);
    return str;
}

std::string rtrim(std::string str)
{
    std::size_t n = str.size();
    while (n > 0 && IsSpace(str[n - 1]))
        --n;
    str.resize(n);
    return str;
}

std::string trim(std::string str)
{
    return rtrim(ltrim(std::move(str)));
}

std::string ReplacePunctuation(const std::string& str)
{
    std::string out = str;
    for (char& c : out)
    {
        switch (c)
        {
        case '(':
        case ')':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case ';':
            c = ' ';
            break;
        default:
            break;
        }
    }
    return out;
}

std::string StripEnclosingQuotes(const std::string& str)
{
    if (str.empty())
        return str;
    const char first = str.front();
    // Only one pair is removed, and a lone quote, being both first and last, gives empty text.
    if ((first == '\'' || first == '"') && str.back() == first)
        return str.size() == 1 ? std::string() : str.substr(1, str.size() - 2);
    return str;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string BoolToStr(bool value)
{
    return value ? "true" : "false";
}

bool ConvertStrToDbl(std::string str, double& value)
{
    const char* begin = str.c_str();
    char* end = nullptr;
    // strtod sets errno only on failure, so a number left from an earlier call would pass for a
    // range error. Text after the number is accepted: "12abc" stores 12.
    errno = 0;
    const double parsed = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

std::string Capitalize(std::string str, bool everyWord)
{
    if (str.empty())
        return str;
    str[0] = ToUpperByte(str[0]);
    if (everyWord)
    {
        // The bound keeps str[i + 1] inside the text when the last byte is a blank.
        for (std::size_t i = 1; i + 1 < str.size(); ++i)
        {
            const char c = str[i];
            if (c == ' ' || c == '\t' || c == '\n')
                str[i + 1] = ToUpperByte(str[i + 1]);
        }
    }
    return str;
}

#ifndef _WIN32
std::wstring widen_str(const std::string& str)
{
    // Narrow and wide names are the same bytes here; the wide form only matters to Windows. Each byte
    // becomes the character of the same value (0 to 255), never a negative one.
    std::wstring out;
    out.reserve(str.size());
    for (char c : str)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string narrow_str(const std::wstring& str)
{
    std::string out;
    out.reserve(str.size());
    // Keeps the low byte of each character, which exactly undoes widen_str for its values 0 to
    // 255.
    for (wchar_t c : str)
        out.push_back(static_cast<char>(c));
    return out;
}

std::string narrow_str(const std::filesystem::path& path)
{
    return path.string();
}
#else
std::wstring widen_str(const std::string& str)
{
    if (str.empty())
        return {};
    // The first call only measures and the second converts into a buffer of that size. The length
    // is passed explicitly, so no terminator is counted. Invalid UTF-8 gives a length of 0, and
    // the result is then empty rather than partly converted.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, str.data(), static_cast<int>(str.size()),
                                      nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, str.data(), static_cast<int>(str.size()),
                                      out.data(), n) != n)
        return {};
    return out;
}

std::string narrow_str(const std::wstring& str)
{
    if (str.empty())
        return {};
    // Measured, then converted, as in widen_str; an unpaired surrogate makes the whole result
    // empty.
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, str.data(), static_cast<int>(str.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n <= 0 || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, str.data(), static_cast<int>(str.size()),
                                      out.data(), n, nullptr, nullptr) != n)
        return {};
    return out;
}

std::string narrow_str(const std::filesystem::path& path)
{
    return narrow_str(path.wstring());
}
#endif

bool IsComment(const std::string& line)
{
    const std::string s = ltrim(line);
    return StartsWith(s, "#") || StartsWith(s, "%") || StartsWith(s, "//");
}

std::string ReplaceBrackets(const std::string& str)
{
    std::string out;
    out.reserve(str.size() + 8);
    for (char c : str)
    {
        out.push_back(c);
        if (c == '{' || c == '}')
            out.push_back(c);
    }
    return out;
}

std::string ElementsToString(const std::vector<std::string>& items)
{
    if (items.empty())
        return {};
    if (items.size() == 1)
        return items[0];
    if (items.size() == 2)
        return items[0] + " and " + items[1];
    std::string out;
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        out += items[i] + ", ";
    return out + "and " + items.back();
}

std::vector<std::string> SplitString(const std::string& str)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < str.size())
    {
        while (i < str.size() && IsSpace(str[i]))
            ++i;
        const std::size_t start = i;
        while (i < str.size() && !IsSpace(str[i]))
            ++i;
        if (i > start)
            words.push_back(str.substr(start, i - start));
    }
    return words;
}

// For "a,,b," the separators at 1, 2 and 4 give "a", "" and "b"; `start` is then 5, the text's
// length, so nothing is added after the last one. Empty text gives no pieces.
std::vector<std::string> SplitString(const std::string& str, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t pos = str.find(separator); pos != std::string::npos; pos = str.find(separator, start))
    {
        pieces.push_back(str.substr(start, pos - start));
        start = pos + 1;
    }
    if (start < str.size())
        pieces.push_back(str.substr(start));
    return pieces;
}

std::vector<std::string> CommandLine(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    // A std::string cannot be made from a null pointer; an empty entry keeps the later arguments
    // at their positions.
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

std::string NumberWithCommas(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes where the digits still to come are a multiple of three: 1234567 gets one at
        // i = 1 (six left) and i = 4 (three left), giving "1,234,567". The test on i prevents a
        // leading comma for 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string CountText(double count)
{
    constexpr double kWholeUpTo = 1.0e15; // every whole number up to here is exact in a double
    const double whole = std::round(count);
    // Written as a negated comparison so that NaN, which fails every ordering, also takes this
    // branch and never reaches the integer cast.
    if (!(std::abs(whole) <= kWholeUpTo))
        return fmt::format("{:.3g}", count);
    const std::string digits = NumberWithCommas(static_cast<std::uint64_t>(std::abs(whole)));
    // The sign is added here because the digits come from an unsigned value. A count of -0.4
    // rounds to negative zero, which is not below 0.0, and reads "0".
    return whole < 0.0 ? "-" + digits : digits;
}

std::string MeasureText(double value)
{
    constexpr double kNoise = 1.0e-9;
    // Substituting a positive zero also prevents "-0" for a tiny negative value.
    return fmt::format("{:.6g}", std::abs(value) < kNoise ? 0.0 : value);
}

std::string PositionText(double x, double y, double z)
{
    return fmt::format("({}, {}, {})", MeasureText(x), MeasureText(y), MeasureText(z));
}

} // namespace talv
