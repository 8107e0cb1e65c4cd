#include "platform/ElementFile.h"

#include "core/DataFile.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "platform/DataWords.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <fstream>

namespace talv
{

bool LoadArrayFile(const std::string& filename, std::vector<trans_user::STransducer>& elements,
                   const std::string& key)
{
    if (!CaseInsStringCompare(GetExtension(filename), ".txt") && !IsFolder(filename))
    {
        LogErrorFmt("Sonar element file {} not understood - only .txt files accepted{}", filename,
                    KeyNote(key));
        return false;
    }
    ReadStream in = OpenDataFile(filename, SInputFile{"Sonar element file", "an element file", key},
                                 fmt::format("Sonar element file - could not open {}", filename),
                                 std::ios::in | std::ios::binary);
    if (!in)
        return false;
    elements.clear();
    std::string line;
    for (std::uint64_t lineNumber = 1;; ++lineNumber)
    {
        GetLine(in, line);
        if (in.eof() && line.empty())
        {
            break;
        }
        const std::vector<std::string> words = SplitString(ReplacePunctuation(line));
        std::array<double, 5> values{};
        std::string fault;
        if (words.size() != values.size())
            fault = fmt::format(", not {} word{}", words.size(), words.size() == 1 ? "" : "s");
        for (std::size_t i = 0; fault.empty() && i < values.size(); ++i)
        {
            if (!FiniteNumberWord(words[i], values[i]))
                fault = fmt::format("; \"{}\" is {}", words[i], NotANumberWords(words[i]));
        }
        if (!fault.empty())
        {
            LogErrorFmt("Sonar element file - Error reading line number {} of \"{}\": a line holds five "
                        "numbers, x, y and z in m, depression and bearing in degrees{}{}",
                        lineNumber, filename, fault, KeyNote(key));
            return false;
        }
        elements.push_back({values[0], values[1], values[2], Angle(values[3]), Angle(values[4])});
    }
    return true;
}

} // namespace talv
