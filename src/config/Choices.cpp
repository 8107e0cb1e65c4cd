/*
 * Tests the text of a choice key against its allowed names and words the refusal when none fits.
 * ChoiceIndex is the test; RefuseChoice answers its empty result, joining the list from
 * ListedNames and a near name into one logged error before it marks the key in the configuration.
 */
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

std::string ListedNames(const char* what, const std::vector<std::string>& names)
{
    std::string listed;
    // `listed` is empty only for the first name, which therefore gets the lead-in; the later ones
    // get a comma.
    for (const std::string& name : names)
        listed +=
            fmt::format("{}\"{}\"", listed.empty() ? "; the " + std::string(what) + " are " : ", ", name);
    return listed;
}

bool RefuseChoice(const Config* config, const std::string& key, const std::string& text,
                  const std::string& head, const char* what, const std::vector<std::string>& names,
                  bool bExactCase)
{
    // The key, and the text given when the words do not hold it.
    const std::string named =
        head.find(text) == std::string::npos ? fmt::format("{} = \"{}\"", key, text) : key;
    std::string listed;
    if (what != nullptr && names.empty())
        listed = fmt::format("; there are no {}", what);
    else if (what != nullptr)
    {
        listed = ListedNames(what, names);
        if (bExactCase)
            listed += ", written exactly so";
    }
    // Looked for even when `what` is null, so a message that lists no names can still suggest one.
    const std::optional<std::string> near = NearestName(text, names, !bExactCase);
    LogErrorFmt("{} ({}){}{}", head, named, listed, near ? fmt::format("; did you mean \"{}\"?", *near) : "");
    if (config != nullptr)
        config->MarkUnreadable(key, true);
    return false;
}

} // namespace talv::config
