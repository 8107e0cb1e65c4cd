#pragma once
// The words of a data file one line or one word at a time, each with the line it stands on (counted
// from 1, every line end of LF, CR LF or CR counted), so that a reader can say where a file is wrong.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talv
{

/// True when the whole word reads as one finite number by the rules of strtod ("1e3", "-0.5", ".5"):
/// nothing may follow it ("0.5s", "2d-4"), and "nan", "inf" and a value beyond a double are refused.
bool FiniteNumberWord(const std::string& word, double& value);

/// What a word that FiniteNumberWord refuses is: "not a finite number" for nan, inf or a value beyond a
/// double, else "not a number" (with what follows a leading number named, e.g. "a number followed by
/// \"s\"", so that a unit written in is said as one).
std::string NotANumberWords(const std::string& word);

class DataWords
{
public:
    /// Reads `in` from where it stands; with `punctuationIsBlank` each of ( ) , ; [ ] { } separates
    /// words as a blank does.
    DataWords(std::istream& in, bool punctuationIsBlank);

    /// The words of the next line that holds one (lines of blanks only are passed over); false at the
    /// end of the text. Words not yet taken by NextWord on the current line are dropped.
    bool NextLine(std::vector<std::string>& words);
    /// The next word, across line ends; false at the end of the text.
    bool NextWord(std::string& word);
    /// The words of the current line that NextWord has not given yet; they are then taken.
    std::vector<std::string> TakeRestOfLine();
    /// The line of the last line or word given (0 before the first).
    std::uint64_t Line() const { return m_Line; }

private:
    std::istream& m_In;
    bool m_bPunctuation;
    std::uint64_t m_Line = 0;
    std::uint64_t m_ReadLines = 0;    // lines read from the stream
    std::vector<std::string> m_Words; // the current line's words not yet given
    std::size_t m_Next = 0;
};

} // namespace talv
