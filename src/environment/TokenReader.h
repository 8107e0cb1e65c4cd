#pragma once

// Strict reading of white-space-separated tokens from the environment's text data files
// (sound-speed casts, bottom range profiles, height maps): every number is a whole word by the number
// rule of every data file (FiniteNumberWord, WholeNumberWord).
// The words and their lines come from the one reader of data files (DataWords), so line ends, blank and
// comment lines and a read that fails are taken as in every other data file.

#include "core/DataWords.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talv
{

class TokenReader
{
public:
    explicit TokenReader(std::istream& in) : m_Words(in, false) {}

    /// Next token; false at the end of the text (or after a read that failed, said by the reader).
    bool Word(std::string& out);
    /// Next token as a whole integer; false at the end or when the token is not one.
    bool Integer(std::int64_t& out);
    /// Next token as a whole finite number; false at the end or when the token is not one.
    bool Number(double& out);
    /// Next token as a whole number times 10^pow10, rounded once from the decimal text (so "1.5"
    /// with pow10 3 gives exactly 1500, and a text written by FormatScaledDecimal reads back
    /// exactly). False at the end, when the token is not a number or when the result is not finite.
    bool NumberScaled(double& out, int pow10);
    /// count pairs of numbers into two lists (replaced), the first of each pair scaled by
    /// 10^firstPow10 as NumberScaled does. When lines is given it receives the line of each pair.
    /// False, with the lists unchanged, when fewer readable pairs follow; the announced count alone
    /// never decides how much memory is taken.
    bool Pairs(std::int64_t count, std::vector<double>& first, std::vector<double>& second,
               std::vector<std::int64_t>* lines = nullptr, int firstPow10 = 0);
    /// Line (from 1) on which the last token read started.
    std::int64_t Line() const { return m_Line; }
    /// True once the text has ended: the last token asked for was not there.
    bool AtEnd() const { return m_bAtEnd; }
    /// True when a read of the text failed part-way; the reader has said why (DataWords::ReadFailed).
    bool ReadFailed() const { return m_Words.ReadFailed(); }
    /// True once a token has been read.
    bool Started() const { return m_Words.Started(); }
    /// Pairs read whole by the last call of Pairs.
    std::int64_t PairsRead() const { return m_PairsRead; }
    /// What the last word read was where a number should have stood (NumberWordFault, "\"3m\" is not a
    /// number: ..."); empty when the last word asked for was read, or was not asked for as a number.
    const std::string& NumberFault() const { return m_NumberFault; }

private:
    DataWords m_Words;
    bool m_bAtEnd = false;
    std::int64_t m_PairsRead = 0;
    std::int64_t m_Line = 1;
    std::string m_NumberFault;
};

/// Refuses a data file where the reader stopped (nothing more when a read failed, which the reader has
/// said): logs the error "{head} at line {line}: {what} ({key})" ("{head} at line {line}: {number
/// fault}; {what} ({key})" after a word that is not the number asked for),
/// with the line of the last token read; gives false. A text that ended before what was asked is said
/// to be cut instead: "{head}: the file ends early, after line {line}: {what} ({key})", or, when it
/// holds no word at all, "{head}: the file holds nothing but blanks ({key})".
bool RefuseAtLine(const std::string& head, const TokenReader& reader, const std::string& what,
                  const std::string& key);

/// Refuses a list of `count` points that Pairs did not read whole: a text that ended early as "{head}: the
/// file ends after line {line} with {read} of the {count} points it gives ({key})", anything else as
/// RefuseAtLine with `what`. Gives false.
bool RefuseShortList(const std::string& head, const TokenReader& reader, std::int64_t count,
                     const std::string& what, const std::string& key);

/// True when nothing but blanks follows the `count` points read; otherwise the error "{head} at line
/// {line}: more than the {count} points the file gives ({key})" and false, so a file is read whole.
bool NothingFollows(const std::string& head, TokenReader& reader, std::int64_t count, const std::string& key);

/// Shortest decimal text of value times 10^-pow10 that NumberScaled (pow10) reads back as exactly
/// value (the decimal point of value's shortest text moved pow10 places to the left).
std::string FormatScaledDecimal(double value, int pow10);

} // namespace talv
