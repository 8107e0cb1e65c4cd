#pragma once
// Deprecated configuration key names: reporting them in a run configuration, and renaming them
// to their current names in sonar-system preset files.

#include <string>
#include <vector>

namespace talv::config
{

class Config;

struct SKeyRename
{
    const char* m_OldName;
    const char* m_NewName;
};

/// The rename table, in the order it is applied (some current names have two old names).
const std::vector<SKeyRename>& DeprecatedKeyTable();

/// The old names of a current key, in table order; empty when it has none.
std::vector<std::string> DeprecatedNamesOf(const std::string& currentKey);

/// The name the key is given under: the current name when present, else the first of its old names
/// present, in table order; the current name when none is. A reader that takes the old names reads this
/// one and names it in its messages.
std::string GivenName(const Config& config, const std::string& currentKey);

/// The old names present in the store as a prose list ("a, b, and c"); empty when none is.
std::string FindDeprecatedKeys(const Config* config);

/// One warning listing the old names present; nothing when there are none.
void WarnDeprecatedKeys(const Config* config);

/// Sets aside, with a warning naming both, each name of a key given beside an earlier one of `names` (the
/// names of one key, in the order its reader takes them): the run reads the first given and names the
/// others once as not used, instead of dropping them in silence.
void SetAsideOtherNamesGiven(const Config& config, const std::vector<std::string>& names);
/// The same for each current name of the rename table with its old names, and for the time-series
/// platforms' ping counts.
void SetAsideOtherNamesGiven(const Config& config);

/// Moves each old key present to its current name (an existing current key wins and the old one is
/// deleted). False at the first key that cannot be moved; the later pairs are then not applied.
bool NormalizeConfig(Config* config);

/// Moves one value from the old key to the new key and deletes the old key. False, changing
/// nothing, when the old key is missing or a group, the new key exists, or the value cannot be
/// stored.
bool RenameKeySafe(Config* config, const std::string& oldKey, const std::string& newKey);

/// Copies one value of kind T (the store's value kinds) from the old key to the new key; false when
/// the old key holds no value of that kind. The old key stays.
template <typename T>
bool RenameInternal(Config* config, const std::string& oldKey, const std::string& newKey);

} // namespace talv::config
