#include "config/Choices.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>

namespace talv::config
{

std::optional<std::size_t> ChoiceIndex(const std::string& text, const std::vector<std::string>& names,
                                       bool bExactCase)
{
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (bExactCase ? text == names[i] : CaseInsStringCompare(text, names[i]))
            return i;
    }
    return std::nullopt;
}

bool RefuseChoice(const Config* config, const std::string& key, const std::string& text,
                  const std::string& head, const char* what, const std::vector<std::string>& names,
                  bool bExactCase)
{
    std::string listed;
    for (const std::string& name : names)
        listed += fmt::format("{}\"{}\"", listed.empty() ? "" : ", ", name);
    const std::optional<std::string> near = NearestName(text, names, !bExactCase);
    if (names.empty())
        LogErrorFmt("{} ({}); there are no {}", head, key, what);
    else
        LogErrorFmt("{} ({}); the {} are {}{}{}", head, key, what, listed,
                    bExactCase ? ", written exactly so" : "",
                    near ? fmt::format("; did you mean \"{}\"?", *near) : "");
    if (config != nullptr)
        config->MarkUnreadable(key, true);
    return false;
}

} // namespace talv::config
