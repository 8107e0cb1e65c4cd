/*
 * Reads configuration keys into typed values, choices, model names and counts, and refuses a value
 * that is given but cannot be used. The readers that return an optional give nothing both for an
 * absent key and for a refused one, so a caller that must tell them apart asks KeysReadable next.
 * The readers that return a bool keep false for a refusal and report an absent key as true with an
 * empty output. What links the calls is the store's record of failed reads and marks, so a typed
 * read has to come before the check that judges it.
 */
#include "simulation/setup/KeyReaders.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "config/KnownKeys.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/Units.h"
#include "simulation/Factory.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace talv
{

// Call this after a typed read of the same key has given nothing, since the key's existence alone
// does not show that its form is wrong. The result of KeysReadable is dropped: the caller already
// holds an empty value, and the store still fails the next check.
void RefuseKeyOfWrongForm(const config::Config* config, const std::string& key)
{
    // The value ends the set-up: it is refused here, once, in the words of KeysReadable (which then does
    // not say it again), rather than called missing first and refused after. A value the store refuses
    // for a stated reason (a fraction for a whole number) is refused with that reason, by KeysReadable.
    if (config != nullptr && config->KeyExists(key) && config->UnreadableReason(key).empty())
        KeysReadable(*config);
}

namespace
{

// The read's value; a key that is there but gave none is refused (RefuseKeyOfWrongForm).
template <typename T>
std::optional<T> Checked(std::optional<T> value, const config::Config* config, const std::string& key)
{
    if (!value)
        RefuseKeyOfWrongForm(config, key);
    return value;
}

} // namespace

std::optional<double> NumberKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyFloat(key) : std::nullopt, config, key);
}

std::optional<int> IntKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyInt(key) : std::nullopt, config, key);
}

std::optional<bool> BoolKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyBool(key) : std::nullopt, config, key);
}

std::optional<std::string> TextKey(const config::Config* config, const std::string& key)
{
    return Checked(config ? config->GetKeyString(key) : std::nullopt, config, key);
}

void RefuseUnitKeyOfWrongForm(const config::Config* config, const std::string& key)
{
    // Either form is legitimate here, so only a value that reads as neither is refused. A text
    // such as "20 parsecs" still reads as text and is left to the unit reader's own report.
    if (config != nullptr && !config->GetKeyFloat(key) && !config->GetKeyString(key))
        RefuseKeyOfWrongForm(config, key);
}

std::optional<double> UnitKey(const config::Config* config, const std::string& key, eUnits unit)
{
    const std::optional<double> value = ConfigUnitValue(config, unit, key);
    if (!value)
        RefuseUnitKeyOfWrongForm(config, key);
    return value;
}

std::optional<Length> LengthKey(const config::Config* config, const std::string& key)
{
    // The test is for presence, not for size: a length of 0 m is returned as a length.
    if (const std::optional<double> metres = UnitKey(config, key, eUnits::Meters))
        return Length(*metres);
    return std::nullopt;
}

bool KeysReadable(const config::Config& config)
{
    return config::ReportUnreadableKeys(config);
}

bool GivenUnread(const config::Config& config, const std::string& key)
{
    // The last dot ends the group name: "platforms.projector.num_pings" is looked for among the
    // members of "platforms.projector". A key without a dot has no group to list and counts as not
    // given.
    const std::size_t dot = key.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::vector<std::string> members = config.MemberKeys(key.substr(0, dot));
    // Only the key asked for is lowered, so the match relies on MemberKeys giving whole key names
    // in lower case.
    return std::find(members.begin(), members.end(), StringToLower(key)) != members.end();
}

bool WriteNumberKey(config::Config* config, const std::string& key, double value)
{
    // The order matters: the old setting goes first, so that the new one does not take over its
    // kind. A null configuration or a failed delete gives false with nothing written.
    return config != nullptr && config->DeleteKeyIfExists(key) && config->SetKeyFloat(key, value);
}

bool WriteIntegerKey(config::Config* config, const std::string& key, int value)
{
    return config != nullptr && config->DeleteKeyIfExists(key) && config->SetKeyInt(key, value);
}

bool WriteSeed(config::Config* config, const std::string& key, std::uint32_t seed)
{
    // With a 32-bit int, 2147483647 is the last seed written as an integer; 2147483648 goes to the
    // floating-point branch, where a double's 53 bits hold any 32-bit value.
    if (seed <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return WriteIntegerKey(config, key, static_cast<int>(seed));
    return WriteNumberKey(config, key, static_cast<double>(seed));
}

bool RefuseKey(const config::Config* config, const std::string& key, const std::string& message)
{
    // The message is passed as an argument, not as the format, because a brace in a quoted value
    // would otherwise be taken for a placeholder.
    LogErrorFmt("{}", message);
    if (config != nullptr)
        config->MarkUnreadable(key, true);
    return false;
}

namespace
{

// True when a read of the key that gave no value found no key; a value of another form is refused
// and ends the set-up (KeysReadable): false.
bool AbsentOrReported(const config::Config* config, const std::string& key)
{
    if (config == nullptr || !config->KeyExists(key))
        return true;
    return KeysReadable(*config);
}

// The text of a choice key: true with `text` set, or nothing when the key is absent; false after a
// value of another form, reported by KeysReadable.
bool ChoiceText(const config::Config* config, const std::string& key, std::optional<std::string>& text)
{
    text = config != nullptr ? config->GetKeyString(key) : std::nullopt;
    // KeysReadable is asked only when no text came back, so another key's pending refusal does not
    // fail a choice that read well.
    return text.has_value() || AbsentOrReported(config, key);
}

} // namespace

bool ReadChoice(const config::Config* config, const std::string& key,
                std::initializer_list<const char*> names, bool bExactCase, const char* part, const char* what,
                std::optional<std::size_t>& choice)
{
    // Cleared first, so that neither an absent key nor a refusal leaves an index from an earlier
    // call.
    choice.reset();
    std::optional<std::string> text;
    if (!ChoiceText(config, key, text))
        return false;
    if (!text)
        return true;
    const std::vector<std::string> accepted(names.begin(), names.end());
    // The index is the place in `names`, so the caller's order carries the meaning: with names
    // "a", "b", "c" and case ignored, "B" gives 1.
    choice = config::ChoiceIndex(*text, accepted, bExactCase);
    return choice.has_value() ||
           config::RefuseChoice(config, key, *text,
                                fmt::format("{} - \"{}\" is not one of the {}", part, *text, what), what,
                                accepted, bExactCase);
}

bool ReadModelKey(const config::Config* config, const std::string& key, const char* family,
                  const std::string& head, const char* what, std::optional<std::string>& name)
{
    std::optional<std::string> text;
    if (!ChoiceText(config, key, text))
    {
        // TakeModelKey, which otherwise clears the name, is not reached on this path.
        name.reset();
        return false;
    }
    return TakeModelKey(config, key, text, family, head, what, name);
}

bool TakeModelKey(const config::Config* config, const std::string& key,
                  const std::optional<std::string>& text, const char* family, const std::string& head,
                  const char* what, std::optional<std::string>& name)
{
    name.reset();
    // An empty text does not say whether the key is absent or of another form, so the store is
    // asked.
    if (!text && !AbsentOrReported(config, key))
        return false;
    if (!text || Factory::IsModelName(family, *text))
    {
        name = text;
        return true;
    }
    // The name is quoted (unless the words quote it), so that a stray blank in it shows.
    const std::string named = head.find("\"{}\"") == std::string::npos ? Quoted(*text) : *text;
    // `head` is known only at run time, so fmt checks it here and throws if it holds more
    // placeholders than the one argument. "Could not create ping controller {}" with the text Foo
    // ends in "Foo", quotes included.
    return RefuseModel(config, key, family, *text, fmt::format(fmt::runtime(head), named), what);
}

bool RefuseModel(const config::Config* config, const std::string& key, const char* family,
                 const std::string& text, const std::string& words, const char* what)
{
    std::vector<std::string> names;
    Factory::GetListOfModels(family, names);
    return config::RefuseChoice(config, key, text, words, what, names);
}

bool RefuseMissingModel(const std::string& key, const char* family, const std::string& words,
                        const char* what)
{
    std::vector<std::string> names;
    Factory::GetListOfModels(family, names);
    // There is no value to mark, so KeysReadable will not fail on this later: the caller has to
    // act on the false.
    LogErrorFmt("{} ({}){}", words, key, config::ListedNames(what, names));
    return false;
}

std::optional<std::string> ModelOrDefault(config::Config& config, const std::string& key, const char* family,
                                          const std::string& head, const char* what, const char* fallback,
                                          const char* warning)
{
    std::optional<std::string> name;
    if (!ReadModelKey(&config, key, family, head, what, name))
        return std::nullopt;
    // An empty name here means an absent key. The fallback is not checked against the family, so
    // it must be a name the factory makes.
    return name ? name : StringOrDefault(config, key, fallback, warning);
}

bool ReadCountKey(const config::Config* config, const std::string& key, int minimum, const char* part,
                  const char* what, std::optional<int>& value)
{
    return TakeCountKey(config, key, config != nullptr ? config->GetKeyInt(key) : std::nullopt, minimum, part,
                        what, value);
}

bool TakeCountKey(const config::Config* config, const std::string& key, std::optional<int> given, int minimum,
                  const char* part, const char* what, std::optional<int>& value)
{
    value = given;
    if (!value)
        return AbsentOrReported(config, key);
    if (*value < minimum)
    {
        // Copied before the reset, because the message still needs the number. The minimum itself
        // passes: with a minimum of 1, 1 is kept and 0 is refused.
        const int given = *value;
        value.reset();
        return RefuseKey(config, key,
                         fmt::format("{} - {} of {} is below {} ({})", part, what, given, minimum, key));
    }
    return true;
}

bool GroupWhole(const config::Config* config, const std::vector<SGroupKey>& keys, const char* part,
                const char* whole)
{
    const config::SGroupSplit split = config::SplitGroup(keys);
    if (!split.Partial())
        return true;
    const std::vector<std::string>& given = split.m_Given;
    std::string named;
    for (const std::string& key : given)
        named += (named.empty() ? "" : ", ") + key;
    // A partial group has at least one key given, so front() exists. Marking that one key is
    // enough to make KeysReadable fail.
    return RefuseKey(config, given.front(),
                     fmt::format("{} - {} {} given without {}; give {} ({})", part, config::JoinKeys(given),
                                 given.size() == 1 ? "is" : "are", config::JoinKeys(split.m_Missing), whole,
                                 named));
}

std::optional<std::string> StringOrDefault(config::Config& config, const std::string& key,
                                           const char* fallback, const char* warning)
{
    if (auto value = config.GetKeyString(key))
        return value;
    if (config.KeyExists(key))
    {
        // When KeysReadable finds nothing to report, the error is logged here instead, so the
        // refusal is not silent. Either way the fallback is not used.
        if (KeysReadable(config))
            LogErrorFmt("Configuration file - {} is given but is not a text", key);
        return std::nullopt;
    }
    LogWarningFmt("{}", warning);
    // Written back so that a later read of the key finds the value the run uses.
    config.SetKeyString(key, fallback);
    return std::string(fallback);
}

} // namespace talv
