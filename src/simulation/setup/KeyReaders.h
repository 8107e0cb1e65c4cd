#pragma once
// Typed reads of the set-up keys. A key that is present but holds a value of another form gives no
// value, as for every typed read of the configuration; these readers also refuse it at once, naming the
// key, in the words of KeysReadable. The store remembers such a key, and KeysReadable ends the set-up
// on it: a value given is never replaced by a default.

#include "config/KnownKeys.h"
#include "numerics/PhysicalTypes.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}
enum class eUnits : int;

/// Refuses the key's value of the wrong form at once (KeysReadable's error, said once); nothing when the
/// key is absent.
void RefuseKeyOfWrongForm(const config::Config* config, const std::string& key);

/// Refuses a key read with a unit (a number, or a text of a number and a unit name) that holds a value
/// of neither form, as RefuseKeyOfWrongForm; a text the unit reader refused has already been reported by it.
void RefuseUnitKeyOfWrongForm(const config::Config* config, const std::string& key);

/// A plain number (integer or floating point).
std::optional<double> NumberKey(const config::Config* config, const std::string& key);
std::optional<int> IntKey(const config::Config* config, const std::string& key);
std::optional<bool> BoolKey(const config::Config* config, const std::string& key);
std::optional<std::string> TextKey(const config::Config* config, const std::string& key);
/// A number in `unit`: a plain number taken in that unit, or a text of a number and a unit of its family
/// ("20 cm" for metres), through ConfigUnitValue. A text that does not read, or a unit of another
/// family, is reported by the unit reader and marked; another form is warned about.
std::optional<double> UnitKey(const config::Config* config, const std::string& key, eUnits unit);
/// A length: a plain number of metres or a text of a number and a length unit.
std::optional<Length> LengthKey(const config::Config* config, const std::string& key);

/// Writes a number as a floating-point setting and an integer as an integer setting. A setting of
/// another kind under the key is replaced: assigned into an integer setting a number would keep only
/// its whole part.
bool WriteNumberKey(config::Config* config, const std::string& key, double value);
bool WriteIntegerKey(config::Config* config, const std::string& key, int value);

/// Writes a seed as an integer; a seed beyond the integer range (a drawn one can be) is written as a
/// floating-point number, which holds it exactly, rather than as a wrapped negative integer.
bool WriteSeed(config::Config* config, const std::string& key, std::uint32_t seed);

/// True when every key the set-up has read so far could be taken. Otherwise logs "Configuration
/// file - {key} = {value} is given but cannot be read" for each key that no read could take (or whose
/// value a reader refused) and gives false: the set-up ends there, before a default replaces it.
bool KeysReadable(const config::Config& config);

/// The key is given, looked for without recording a read: for a key the run names as not used (with
/// Config::NoteNotReadBecause) because another key leaves it idle.
bool GivenUnread(const config::Config& config, const std::string& key);

/// Ends the set-up on a value that is given, readable and not accepted: logs `message` (which names
/// the key) as an error and marks the key, so that KeysReadable fails on it without a second report.
/// Gives false.
bool RefuseKey(const config::Config* config, const std::string& key, const std::string& message);

/// The text under `key` as one of `names`, compared without regard to case unless `bExactCase`: on
/// true, `choice` holds its index, or nothing when the key is absent. A text that is none of the
/// names ends the set-up: config::RefuseChoice with "{part} - "{text}" is not one of the {what}" and
/// false; so does a value of another form (reported by KeysReadable).
bool ReadChoice(const config::Config* config, const std::string& key,
                std::initializer_list<const char*> names, bool bExactCase, const char* part, const char* what,
                std::optional<std::size_t>& choice);

/// The text under `key` when it names a model of the factory's `family` (Factory::IsModelName): on
/// true, `name` holds it, or nothing when the key is absent. Another text ends the set-up before
/// anything is made, in one refusal naming the key and listing the family's names (RefuseModel with
/// `head`, in which "{}" stands for the text, quoted unless the words quote it); false. So does a value of
/// another form (reported by KeysReadable).
bool ReadModelKey(const config::Config* config, const std::string& key, const char* family,
                  const std::string& head, const char* what, std::optional<std::string>& name);

/// ReadModelKey on the text a reading of `key` already gave (`text`: nothing when the key is absent or
/// holds another form), so that one reading of a group of keys serves the set-up and the figures
/// made before it.
bool TakeModelKey(const config::Config* config, const std::string& key,
                  const std::optional<std::string>& text, const char* family, const std::string& head,
                  const char* what, std::optional<std::string>& name);

/// Ends the set-up on a text under `key` that the factory's `family` does not make:
/// config::RefuseChoice with `words` (the part's own, whole, the text filled in), listing the
/// family's names under `what`, or not when `what` is null (the words list them). Gives false.
bool RefuseModel(const config::Config* config, const std::string& key, const char* family,
                 const std::string& text, const std::string& words, const char* what);

/// Ends the set-up on a model key that is missing where the run needs one: logs "{words} ({key}); the
/// {what} are "a", "b"" with the names of the factory's `family`. Gives false.
bool RefuseMissingModel(const std::string& key, const char* family, const std::string& words,
                        const char* what);

/// ReadModelKey's name; when the key is missing, the warning, then `fallback` written back and used.
/// Nothing after a refusal.
std::optional<std::string> ModelOrDefault(config::Config& config, const std::string& key, const char* family,
                                          const std::string& head, const char* what, const char* fallback,
                                          const char* warning);

/// An integer key that must be at least `minimum` when it is given: true with `value` set (nothing
/// when absent); a value below the minimum ends the set-up with the error "{part} - {what} of {value}
/// is below {minimum} ({key})", a fraction or another form with the report of KeysReadable: false.
bool ReadCountKey(const config::Config* config, const std::string& key, int minimum, const char* part,
                  const char* what, std::optional<int>& value);
/// ReadCountKey on the value a reading of `key` already gave (`given`: nothing when the key is absent or
/// holds another form).
bool TakeCountKey(const config::Config* config, const std::string& key, std::optional<int> given, int minimum,
                  const char* part, const char* what, std::optional<int>& value);

/// One key of a group read together, and whether it was given.
using SGroupKey = config::SGroupKey;

/// True when every key of the group is given or none is. A group given in part ends the set-up with
/// the error "{part} - {given} is given without {missing}; give {whole} ({given})", naming the keys
/// given and the keys missing (`whole` says what to give, e.g. "both bounce limits or neither"); false.
bool GroupWhole(const config::Config* config, const std::vector<SGroupKey>& keys, const char* part,
                const char* whole);

/// The text of `key`; when it is missing, the warning, then `fallback` written back and used. A value
/// of another form is no missing key: nothing, after the report of KeysReadable.
std::optional<std::string> StringOrDefault(config::Config& config, const std::string& key,
                                           const char* fallback, const char* warning);

} // namespace talv
