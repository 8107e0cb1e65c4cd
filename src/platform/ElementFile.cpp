/*
 * Turns a text file into a list of array elements, one for each non-blank line of five numbers.
 * The extension is checked first, then the file is opened and split by DataWords, which also
 * supplies the line number for error entries. The entry bound limits what is kept while lines are
 * still counted, and the total is judged once reading has ended.
 */
#include "platform/ElementFile.h"

#include "core/DataFile.h"
#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

namespace talv
{

bool LoadArrayFile(const std::string& filename, std::vector<trans_user::STransducer>& elements,
                   const std::string& key, const SEntryBound& bound)
{
    // A folder passes this test whatever its extension and is left to OpenDataFile.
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
    // Cleared only once the file is open: a refusal before this point leaves the caller's list as
    // it was.
    elements.clear();
    const char* holds = "a line holds five numbers, x, y and z in m, depression and bearing in degrees";
    DataWords words(in, true);
    std::uint64_t count = 0;
    for (std::vector<std::string> line; words.NextLine(line);)
    {
        // Past the bound the lines are counted, not read, when the count refuses the file.
        if (bound.CountsOnly(++count))
            continue;
        std::array<double, 5> values{};
        // The word count is compared only when the numbers show no fault, so an entry names one
        // cause.
        std::string fault = FirstNumberFault(line, values);
        if (!fault.empty())
            fault = "; " + fault;
        else if (line.size() != values.size())
            fault = fmt::format(", not {} word{}", line.size(), line.size() == 1 ? "" : "s");
        if (!fault.empty())
        {
            LogErrorFmt("Sonar element file - Error reading line number {} of \"{}\": {}{}{}", words.Line(),
                        filename, holds, fault, KeyNote(key));
            // Elements from earlier lines stay in the list here, unlike after a failed read or a
            // refused count, so a caller must go by the return value and not by the list.
            return false;
        }
        if (bound.Keeps(count))
            elements.push_back({values[0], values[1], values[2], Angle(values[3]), Angle(values[4])});
    }
    // A read that failed part-way has been said by the reader: the elements before it are not the array.
    if (words.ReadFailed() || bound.Refuses(count))
    {
        elements.clear();
        return false;
    }
    if (elements.empty())
    {
        LogErrorFmt("Sonar element file - \"{}\" holds no element: {}{}", filename, holds, KeyNote(key));
        return false;
    }
    return true;
}

} // namespace talv
