#include "platform/ElementFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace talv
{

bool LoadArrayFile(const std::string& filename, std::vector<trans_user::STransducer>& elements)
{
    if (!CaseInsStringCompare(GetExtension(filename), ".txt"))
    {
        LogErrorFmt("Sonar element file {} not understood - only .txt files accepted", filename);
        return false;
    }
    ReadStream in = OpenInputFile(filename, SInputFile{"Sonar element file", "an element file", ""},
                                  std::ios::in | std::ios::binary);
    if (!in)
    {
        LogErrorFmt("Sonar element file - could not open {}", filename);
        return false;
    }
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
        bool ok = words.size() >= values.size();
        for (std::size_t i = 0; ok && i < values.size(); ++i)
        {
            ok = ConvertStrToDbl(words[i], values[i]) && std::isfinite(values[i]);
        }
        if (!ok)
        {
            LogErrorFmt("Sonar element file - Error reading line number {}", lineNumber);
            return false;
        }
        elements.push_back({values[0], values[1], values[2], Angle(values[3]), Angle(values[4])});
    }
    return true;
}

} // namespace talv
