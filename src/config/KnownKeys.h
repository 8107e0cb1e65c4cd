#pragma once
// The configuration keys the program knows, and the warning for keys a run never used: a key that
// no part of the program reads is most likely misspelt, and the known key it resembles is named.

#include <optional>
#include <string>
#include <vector>

namespace talv::config
{

class Config;

/// Every key any simulation type reads or writes back, as dotted lower-case paths; a component "*"
/// stands for a name the user chooses (a target's name, an extra configuration file's name).
const std::vector<std::string>& KnownKeyPatterns();

/// The key is a known key name (in any simulation type).
bool IsKnownKey(const std::string& key);

/// The dotted path names a known group: some known key lies below it.
bool IsKnownGroup(const std::string& group);

/// Edit distance between two texts: insertions, deletions, substitutions and swaps of two
/// neighbouring characters each count one.
std::size_t EditDistance(const std::string& a, const std::string& b);

/// The name of `names` nearest to `text` by EditDistance, when it is close enough to be a likely
/// misspelling of the text (a third of its length, at least 2 edits, and not every letter replaced);
/// letters are compared as given, or
/// without regard to ASCII case with `bFoldCase`. The first of equally near names; the name as listed.
std::optional<std::string> NearestName(const std::string& text, const std::vector<std::string>& names,
                                       bool bFoldCase);

/// The known key closest to an unknown key, when one is close enough to be a likely misspelling.
std::optional<std::string> SuggestKey(const std::string& key);

/// A known key of another group with the same last name as `key` (which is no known key): the user
/// put it in the wrong group. The nearest such key as a whole, "<name>" standing for a name the user
/// chooses; nothing when no group knows the name.
std::optional<std::string> SuggestMovedKey(const std::string& key);

/// The known group closest to an unknown group (same parent group), when one is close enough.
std::optional<std::string> SuggestGroup(const std::string& group);

/// "{source} - {what} {name} was not used", with " (did you mean {near}?)" when a name is near: the
/// warning for a key (or group, as `what` says) of a file that nothing read.
std::string NotUsedText(const std::string& source, const char* what, const std::string& name,
                        const std::optional<std::string>& near);

/// The warnings for the keys of the store that the run neither read nor wrote: one per key whose name
/// the program does not know, or one per group when a whole group is unknown. A known key the run did
/// not read is reported with the reason the run noted (Config::NoteNotReadBecause), or, with
/// `bSetUpDone` (the set-up ended having read every key it acts on) once the run type is noted,
/// "Configuration file - {key} is not used by this {type} run", after the others. Keys set aside
/// (Config::SetAside) come before all, each with its own warning. Keys a preset added are left out
/// when known, and named as the preset's otherwise.
std::vector<std::string> UnusedKeyWarnings(const Config& config, bool bSetUpDone = false);

/// One key of a group read together, and whether it was given.
struct SGroupKey
{
    std::string m_Key;
    bool m_bGiven = false;
};

/// The keys of a group, given and missing, in the group's order.
struct SGroupSplit
{
    std::vector<std::string> m_Given;
    std::vector<std::string> m_Missing;
    /// Some keys are given and some are not.
    bool Partial() const { return !m_Given.empty() && !m_Missing.empty(); }
};
SGroupSplit SplitGroup(const std::vector<SGroupKey>& keys);

/// "a", "a and b", "a, b and c".
std::string JoinKeys(const std::vector<std::string>& keys);

/// For a group of keys that is taken all or none and whose partial form stored configurations may rely
/// on (the part then keeps its defaults): true when every key is given or none is; otherwise warns
/// "Configuration file - Key {given} was not used: given without {missing}; give {whole}" ("Keys ...
/// were" for more than one) and gives false.
bool WarnPartialGroup(const std::vector<SGroupKey>& keys, const std::string& whole);

/// The run types, as the bits of the masks of RunTypesReading.
enum eRunType : unsigned
{
    eRunRayTrace = 1U,
    eRunEigenray = 2U,
    eRunTransmissionLoss = 4U,
    eRunImaging = 8U,
    eRunTimeSeries = 16U,
    eRunAll = 31U,
};

/// Every run type, in the order `simulation.type` lists them.
constexpr eRunType kRunTypes[] = {eRunRayTrace, eRunEigenray, eRunTransmissionLoss, eRunImaging,
                                  eRunTimeSeries};

/// The run type as `simulation.type` names it: "Ray Trace", "Eigenray", "Transmission Loss", "Imaging",
/// "Time Series".
const char* RunTypeName(eRunType run);

/// The run types that read the key (a known key, or an older name of one, in any case), as a mask of
/// eRunType: 0 for a known name no run reads; every run type for a name the program does not know
/// (such a key is reported as unknown instead).
unsigned RunTypesReading(const std::string& key);

/// "{key} is not used by a {run type} run".
std::string NotUsedByRunText(const std::string& key, eRunType run);

/// Notes the run type in the store (Config::NoteRunName) and sets aside every key of the store that the
/// run type does not read (Config::SetAside): no part of the run sees it, and the unused-key report
/// names it once, "Configuration file - {key} is not used by a {run type} run".
void SetAsideKeysNotReadBy(const Config& config, eRunType run);

/// Logs the warnings of UnusedKeyWarnings, once per store (later calls log nothing).
void WarnUnusedKeys(const Config& config, bool bSetUpDone = false);

} // namespace talv::config
