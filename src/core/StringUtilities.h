#pragma once
// Free text functions shared by the whole system: case-insensitive comparison, trimming, splitting,
// quoting, brace escaping for the log, number parsing and the narrow/wide forms of names.
// Letters and case mean ASCII letters only; every other byte compares and converts as itself.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace talv
{

/// "A" to "Z" become "a" to "z"; every other byte is returned unchanged.
unsigned char CharToLower(unsigned char c);

/// True when both strings have the same length and are equal ignoring ASCII case.
bool CaseInsStringCompare(const std::string& a, const std::string& b);

/// True when both strings are at least n bytes long and their first n bytes are equal ignoring case.
bool CaseInsStringCompare(const std::string& a, const std::string& b, std::uint64_t n);

bool EndsWith(const std::string& str, const std::string& ending);
bool EndsWithCaseInsensitive(const std::string& str, const std::string& ending);
bool StartsWith(const std::string& str, const std::string& start);
bool StartsWithCaseInsensitive(std::string str, std::string start);
/// True when `part` occurs anywhere in `str` (case-sensitive); an empty part gives true.
bool IsInString(const std::string& str, const std::string& part);

std::string StringToLower(std::string str);

/// Remove leading, trailing or both kinds of white space (blank, \t, \n, \v, \f, \r).
std::string ltrim(std::string str);
std::string rtrim(std::string str);
std::string trim(std::string str);

/// Each of ( ) , [ ] { } ; becomes one blank; the length is unchanged.
std::string ReplacePunctuation(const std::string& str);

/// The text between a matching pair of enclosing single or double quotes; otherwise the text unchanged.
std::string StripEnclosingQuotes(const std::string& str);

std::string BoolToStr(bool value);

/// The text between double quotes, for a name in a message: a stray blank at either end shows.
std::string Quoted(const std::string& text);

/// Parses the longest leading number (as strtod does). On success stores it and returns true; when no
/// number can be read or it is out of range, returns false and leaves `value` unchanged.
bool ConvertStrToDbl(std::string str, double& value);

bool IsLower(char c);

/// Upper-cases the first letter, and with `everyWord` also each lower-case letter that follows a blank,
/// tab or line feed.
std::string Capitalize(std::string str, bool everyWord);

/// Narrow (UTF-8) and wide forms of names for the operating system. On Linux both are byte copies.
std::wstring widen_str(const std::string& str);
std::string narrow_str(const std::wstring& str);
std::string narrow_str(const std::filesystem::path& path);

/// True when the line, after leading white space, begins with "#", "%" or "//".
bool IsComment(const std::string& line);

/// Doubles every brace so the text passes through a "{}" formatter unchanged.
std::string ReplaceBrackets(const std::string& str);

/// Prose list: "a", "a and b", "a, b, and c".
std::string ElementsToString(const std::vector<std::string>& items);

/// Words between runs of white space; empty words are dropped.
std::vector<std::string> SplitString(const std::string& str);

/// Pieces between separators. Empty pieces before a separator are kept; a trailing empty piece is not.
std::vector<std::string> SplitString(const std::string& str, char separator);

/// All command-line arguments in order, the program name included.
std::vector<std::string> CommandLine(int argc, const char* const* argv);

/// Decimal number with a comma between each group of three digits: 12345 gives "12,345".
std::string NumberWithCommas(std::uint64_t value);

/// A count in a message (pings, rays, ranges, elements): the nearest whole number with commas
/// ("1,000,001", "-19"); beyond 10^15, or not finite, three significant digits ("2.5e+20", "inf").
std::string CountText(double count);

/// A length, time or angle in a message: six significant digits ("87.1376", "0.5", "1e+07"). A value
/// within 1e-9 of zero reads "0": the rounding left by a rotation or a sum (9.2e-17 for an exact 0)
/// is not shown as a number.
std::string MeasureText(double value);

/// A position in a message: "(x, y, z)", each coordinate as MeasureText gives it.
std::string PositionText(double x, double y, double z);

} // namespace talv
