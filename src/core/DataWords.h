#pragma once
// The one reader of the words of a text data file, one line or one word at a time, each with the line it
// stands on, so that every format says where a file is wrong in the same way. Its rules hold for every
// format: lines end in LF, CR LF or CR, each counted (from 1); a line of blanks only and a comment line
// (after its leading blanks "#", "%" or "//") hold no words and are passed over; a UTF-8 byte-order mark
// at the start is not part of the first word; a number is the whole word, in decimal (FiniteNumberWord). A
// read the system refuses part-way is not taken as the end of the file: it is said, with the system's reason.

#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace talv
{

/// The one number rule of every text data file: true when the whole word is one decimal number, an
/// optional sign, digits with at most one decimal point (one digit at least) and an optional exponent
/// ("1e3", "-0.5", ".5", "+2.", "1E-3"). Nothing may follow it ("0.5s", "2d-4", "1e"); hexadecimal ("0x10"),
/// "nan" and "inf" are not numbers, and a value beyond the range of a double is refused. A value nearer
/// 0 than a double holds reads as the nearest double.
bool FiniteNumberWord(const std::string& word, double& value);

/// The same rule for a whole number: an optional sign and digits only, within 64 bits.
bool WholeNumberWord(const std::string& word, std::int64_t& value);

/// What a word that FiniteNumberWord refuses is: "not a finite number" for nan, inf or a value beyond a
/// double; "not a number: a hexadecimal number is not read" for "0x..."; else "not a number", with what
/// follows a leading number named ("not a number: \"s\" follows the number (a unit or other text is not
/// read)"), so that a unit written in is said as one.
std::string NotANumberWords(const std::string& word);

/// The one form in which every data file says a word that is not the number it should be:
/// "\"{word}\" is {NotANumberWords}"; with `whole`, a number that is not whole is "\"{word}\" is not a
/// whole number" and a whole one beyond 64 bits "\"{word}\" is a whole number beyond 64 bits".
std::string NumberWordFault(const std::string& word, bool whole = false);

/// The first of `words` that is not a number by FiniteNumberWord, said by NumberWordFault (empty when each
/// is one), so that a unit written as a word of its own ("1 m") is said as "\"m\" is not a number" in
/// every format, before its count of words is looked at; the first values.size() numbers go to `values`.
std::string FirstNumberFault(const std::vector<std::string>& words, std::span<double> values);

/// The bound on the entries (times, poses) a data file may hold, held as the file is read: the list never
/// grows past `m_Most`; the entries past it are counted to the file's end, not read nor kept, and the count
/// is given to `m_Refuse`, which says why the file is refused. Without `m_Refuse` the list is cut at
/// `m_Most`: every entry is still read (a wrong one refuses the file), those past the bound not kept.
struct SEntryBound
{
    std::uint64_t m_Most = std::numeric_limits<std::uint64_t>::max();
    std::function<void(std::uint64_t)> m_Refuse;
    /// Whether the `count`-th entry is only counted: the file will be refused for its count.
    bool CountsOnly(std::uint64_t count) const { return count > m_Most && m_Refuse; }
    /// Whether the `count`-th entry is kept.
    bool Keeps(std::uint64_t count) const { return count <= m_Most; }
    /// Whether a file of `count` entries is refused (said by m_Refuse).
    bool Refuses(std::uint64_t count) const
    {
        if (count <= m_Most || !m_Refuse)
            return false;
        m_Refuse(count);
        return true;
    }
};

class DataWords
{
public:
    /// Reads `in` from where it stands; with `punctuationIsBlank` each of ( ) , ; [ ] { } separates
    /// words as a blank does.
    DataWords(std::istream& in, bool punctuationIsBlank);

    /// The words of the next line that holds one (blank and comment lines are passed over); false at the
    /// end of the text or after a read that failed (ReadFailed). Words not yet taken by NextWord on the
    /// current line are dropped.
    bool NextLine(std::vector<std::string>& words);
    /// The next word, across line ends; false at the end of the text or after a read that failed.
    bool NextWord(std::string& word);
    /// The words of the current line that NextWord has not given yet; they are then taken.
    std::vector<std::string> TakeRestOfLine();
    /// The line of the last line or word given (0 before the first); at the end, the last line read.
    std::uint64_t Line() const { return m_Line; }
    /// The first blank line passed over just before the line last given (0 when none was): where a blank
    /// line ends a format's data, the reader of that format asks this.
    std::uint64_t BlankLineBefore() const { return m_BlankBefore; }
    /// True once a word has been given.
    bool Started() const { return m_bStarted; }
    /// True when the text did not end but a read of it failed. The failure has been said then, once, as
    /// "{part} - {file} could not be read after line {line}: {the system's reason} ({key})" ("after line"
    /// left out when no line was read) when the
    /// stream is a data file (OpenDataFile), so that the format's reader only stops, saying nothing more.
    bool ReadFailed() const { return m_bReadFailed; }

private:
    // One line of the stream into `line`; false at the end of the text or when the read fails.
    bool ReadLine(std::string& line);

    std::istream& m_In;
    bool m_bPunctuation;
    bool m_bStarted = false;
    bool m_bReadFailed = false;
    std::uint64_t m_Line = 0;
    std::uint64_t m_ReadLines = 0; // lines read from the stream
    std::uint64_t m_BlankBefore = 0;
    std::vector<std::string> m_Words; // the current line's words not yet given
    std::size_t m_Next = 0;
};

} // namespace talv
