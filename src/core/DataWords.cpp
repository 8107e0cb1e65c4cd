#include "core/DataWords.h"

#include "core/Files.h"
#include "core/KeyNote.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace talv
{

bool FiniteNumberWord(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(word.c_str(), &end);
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

bool DataWords::ReadLine(std::string& line)
{
    if (m_bReadFailed || GetLine(m_In, line).eof())
    {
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
        words = SplitString(m_bPunctuation ? ReplacePunctuation(line) : line);
        if (!words.empty())
        {
            m_Line = m_ReadLines;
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
    m_Next = m_Words.size();
    return rest;
}

} // namespace talv
