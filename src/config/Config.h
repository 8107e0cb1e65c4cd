#pragma once

// The configuration store: one run's settings as a tree addressed by dotted lower-case keys,
// kept in a libconfig document behind a pointer so that this header stays light.

#include <Eigen/Core>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace libconfig
{
class Config;
class Setting;
} // namespace libconfig

namespace talv
{
class EpochTimeMs;
}

namespace talv::config
{

namespace internal
{
struct SKeyUse;
}

// Bounds on a configuration text, checked before it is parsed. Every text (a configuration or
// extra file, an included file, the text of an HDF5 result) holds at most kMaxConfigTextBytes bytes.
// Those texts are parsed from memory, except included files: the parser reads those in blocks and
// scans a token again from its start after each block, so its time grows with the square of the
// longest token (a 4 MB comment line takes 35 s). In an included file a line, and a string spanning
// lines, may hold at most kMaxConfigLineLength characters.
inline constexpr std::size_t kMaxConfigLineLength = 256 * 1024;
inline constexpr std::size_t kMaxConfigTextBytes = 4 * 1024 * 1024;

// Index order is part of the interface: 0 bool, 1 int, 2 double, 3 string, 4 vector of int,
// 5 vector of double, 6 matrix.
using ConfigValue =
    std::variant<bool, int, double, std::string, std::vector<int>, std::vector<double>, Eigen::MatrixXd>;
using ConfigPair = std::pair<std::string, ConfigValue>;
using ConfigPairs = std::vector<ConfigPair>;

/// A file a run reads besides the configuration file itself (an included file, a merged extra file),
/// or one it must leave alone (another configuration of a folder run): what it is, for messages
/// ("included by run.cfg", "config.extra"), and its name as written.
struct SReadFile
{
    std::string m_What;
    std::string m_Name;
};

class Config
{
public:
    Config();
    explicit Config(const std::string& filename);
    ~Config();
    // A copy holds the other store's settings under libconfig's default options.
    Config(const Config& other);
    Config& operator=(const Config& other);

    void SetIsVerbose(bool bVerbose) { m_bVerbose = bVerbose; }

    // --- Reading ---
    bool KeyExists(std::string key) const;
    // Whether the key is present and not set aside, without counting as a read of it: a check that
    // decides between names does not make an idle key used.
    bool KeyPresent(const std::string& key) const;
    std::optional<int> GetKeyType(std::string key) const;
    std::optional<bool> GetKeyBool(std::string key) const;
    std::optional<int> GetKeyInt(std::string key) const;
    std::optional<double> GetKeyFloat(std::string key) const;
    std::optional<std::string> GetKeyString(std::string key) const;
    std::optional<std::string> GetKeyFilenameNoCheck(std::string key) const;
    std::optional<std::string> GetKeyFilenameCheck(const std::string& key, bool bErrorIfMissing) const;
    std::optional<std::vector<int>> GetKeyIntVector(std::string key) const;
    std::optional<std::vector<double>> GetKeyFloatVector(std::string key) const;
    std::optional<Eigen::Vector3d> GetKeyVector3D(const std::string& key) const;
    std::optional<std::vector<std::complex<double>>> GetKeyComplexVector(std::string key) const;
    std::optional<Eigen::MatrixXd> GetKeyMatrix(std::string key) const;
    std::optional<Eigen::MatrixXd> GetKeyMatrix(std::string key, std::uint64_t cols) const;
    // Seconds since the epoch as a number, or a date and time text.
    std::optional<EpochTimeMs> GetKeyEpochTime(std::string key) const;
    ConfigPairs GetAllKeys() const;

    // --- Which keys the run used ---
    // Every read (typed getters, GetKey, KeyExists, GetKeyType) records the lower-cased key it was
    // asked for, found or not, and every setter records the key the program wrote; loading, merging
    // and copying whole stores record nothing. Safe from several threads.
    bool WasKeyRead(const std::string& key) const;
    bool WasKeyWritten(const std::string& key) const;
    // The leaf keys present that were neither read nor written since the store was loaded, in
    // document order.
    std::vector<std::string> UnusedKeys() const;
    // True the first time only: the unused keys of a store are reported once.
    bool TakeUnusedKeysReport() const;
    // Why the run does not read a key of a known name (a key only another motion reads): such a key,
    // present and still unused when the unused keys are reported, is reported with this reason
    // although its name is known. The first reason given for a key stays.
    void NoteNotReadBecause(const std::string& key, std::string reason) const;
    // The reason noted for the key; empty when none was.
    std::string NotReadReason(const std::string& key) const;
    // The type of run the store is set up for, as `simulation.type` names it ("Imaging"): once it is
    // known, a key of a known name that the set-up did not read is reported as not used by this run.
    void NoteRunName(std::string name) const;
    // The run type noted; empty before one is.
    std::string RunName() const;
    // The key was added by the sonar-system preset of that name, not given by the run's own files: the
    // reports of keys a run does not use leave such a key out (the preset holds keys for every kind of
    // run), and name the preset, not the configuration file, for a key no run knows.
    void NoteFromPreset(const std::string& key, std::string preset) const;
    // The preset that added the key; empty for a key the run's own files gave.
    std::string PresetOf(const std::string& key) const;
    // Sets a key present in the store aside for a run that does not use it: from now on every read finds it
    // absent and every write leaves it as given (so the archive keeps it), and it is reported with
    // `warning` among the unused keys, once, instead of as an unused key. The first warning stays.
    void SetAside(const std::string& key, std::string warning) const;
    // The warning the key was set aside with; empty when it was not set aside.
    std::string SetAsideWarning(const std::string& key) const;
    // Present but unreadable keys. A typed read that finds a key of another kind is remembered,
    // and so is one that takes it; a reader that refuses what it read (a text that does not parse,
    // a list of the wrong length) marks the key. A key that was marked, or that no read could take
    // before it was replaced, is unreadable: the set-up ends on it instead of using a default.
    // With `bReported`, the caller has already said why the value is not accepted: the key ends the
    // set-up but is not given out to the reports again.
    void MarkUnreadable(const std::string& key, bool bReported = false) const;
    /// Why a read refused the key's value when its form alone does not say (a fraction given for a
    /// whole number: "is not a whole number"); empty otherwise.
    std::string UnreadableReason(const std::string& key) const;
    /// Notes why a reader refused the key's value (the tail of its report, as UnreadableReason gives it);
    /// the first reason given stays.
    void NoteUnreadableReason(const std::string& key, const std::string& reason) const;
    /// True when the key is among UnreadableKeys.
    bool IsUnreadable(const std::string& key) const;
    /// The unreadable keys, sorted, each with its value as given (for messages). With `bNewOnly`, only
    /// those no call with `bNewOnly` gave before, so that each is reported once.
    std::vector<std::pair<std::string, std::string>> UnreadableKeys(bool bNewOnly = false) const;
    /// A list the loaded text gave under the key with an element that is not a number, which the
    /// store does not hold (`text` says what was given: "a list of 3"). The key becomes unreadable
    /// when a read asks for it (typed getters, KeyExists, GetKeyType, GetKey aliases), or at once
    /// when its name is a known key; otherwise the list is only dropped. Merges and copies carry
    /// these records with the keys.
    void NoteDroppedList(const std::string& key, const std::string& text);
    /// The dropped lists recorded, by key.
    std::vector<std::pair<std::string, std::string>> DroppedLists() const;

    // Alias lists: the current name first, older names after it. The first key whose getter
    // yields a value wins; a key holding a setting of a refused kind is passed over.
    template <typename T, typename... Keys> std::optional<T> GetKey(const Keys&... keys) const
    {
        static_assert(sizeof...(Keys) > 0, "GetKey needs at least one key");
        std::optional<T> result;
        (void)((result = GetKeyOne<T>(std::string(keys)), result.has_value()) || ...);
        return result;
    }
    template <typename T, typename... Keys> T GetKeyDefault(const T& defaultValue, const Keys&... keys) const
    {
        std::optional<T> result = GetKey<T>(keys...);
        return result ? *result : defaultValue;
    }
    template <typename K1, typename K2, typename... Rest>
    std::optional<std::string> GetKeyFilenameNoCheck(const K1& k1, const K2& k2, const Rest&... rest) const
    {
        for (const std::string& key : {std::string(k1), std::string(k2), std::string(rest)...})
        {
            if (auto name = GetKeyFilenameNoCheck(key))
            {
                return name;
            }
        }
        return std::nullopt;
    }

    // --- Writing and deleting ---
    bool SetKeyBool(std::string key, bool value);
    bool SetKeyInt(std::string key, int value);
    bool SetKeyFloat(std::string key, double value);
    bool SetKeyString(std::string key, std::string value);
    bool SetKey(std::string key, bool value) { return SetKeyBool(std::move(key), value); }
    bool SetKey(std::string key, int value) { return SetKeyInt(std::move(key), value); }
    bool SetKey(std::string key, double value) { return SetKeyFloat(std::move(key), value); }
    bool SetKey(std::string key, const char* value)
    {
        return SetKeyString(std::move(key), std::string(value));
    }
    bool SetKey(std::string key, std::string value) { return SetKeyString(std::move(key), std::move(value)); }
    bool SetKey(std::string key, const Eigen::Vector3d& value)
    {
        return SetKeyVector3D(std::move(key), value);
    }
    bool SetKeyIntVector(std::string key, const std::vector<int>& values);
    bool SetKeyFloatVector(std::string key, const std::vector<double>& values);
    bool SetKeyVector3D(std::string key, const Eigen::Vector3d& value);
    bool SetKeyComplexVector(std::string key, const std::vector<std::complex<double>>& values);
    bool SetKeyMatrix(std::string key, const Eigen::MatrixXd& m);
    bool SetKeyVariant(std::string key, const ConfigValue& value);
    bool DeleteKey(std::string key);
    bool DeleteKeyIfExists(std::string key);
    // The group that is to hold the key's last component, made on the way; nullptr on failure.
    libconfig::Setting* CreateIntermediateSettings(std::string key);

    // --- Merging (leaf by leaf; lists and matrices are single values) ---
    // Adds the other store's keys that this store lacks; with bRefuseShared a shared key is an
    // error and stops the merge.
    bool AddConfig(const Config& other, bool bRefuseShared);
    bool AddConfigNoOverwrite(const Config& other);
    // Stores every key of the other store, replacing this store's values.
    bool AddConfigForceOverwrite(const Config& other);
    Config& operator+=(const Config& other);
    Config& operator/=(const Config& other);
    // Merged copies; neither store changes. An empty, unloaded store when the merge fails.
    Config operator+(const Config& other) const;
    Config operator/(const Config& other) const;

    // --- Files and text ---
    bool LoadConfig(const std::string& filename);
    bool LoadConfigFromString(const std::string& text);
    bool NormalizeKeys();
    std::string ReadHdf5Config(const std::string& filename);
    bool SaveConfig(const std::string& filename) const;
    std::string SaveConfigToString() const;
    explicit operator bool() const { return m_bLoaded; }
    /// True when the last LoadConfig failed because the system ran short (no descriptor free, no memory)
    /// while it read the file or a file it includes: the file itself may be sound.
    bool LoadShortage() const { return m_bLoadShortage; }
    bool IsEmpty();
    std::string GetFilename() const { return m_Filename; }
    void SetFilename(const std::string& name);
    void Clear();
    /// The files read into this store besides its own file: the files it includes (recorded by
    /// LoadConfig) and the extra files merged into it (LoadExtraConfigs), with any added by the caller.
    const std::vector<SReadFile>& ReadFiles() const { return m_ReadFiles; }
    void AddReadFile(std::string what, std::string name);
    /// The keys the loaded file gave as lists or arrays, those the store cannot hold (a list of texts)
    /// included, lower-cased, in document order.
    const std::vector<std::string>& ListKeys() const { return m_ListKeys; }
    /// The direct members of a group as dotted keys, in document order; empty when the key is not a
    /// group. Records no read.
    std::vector<std::string> MemberKeys(const std::string& group) const;

private:
    template <typename T> std::optional<T> GetKeyOne(const std::string& key) const
    {
        if constexpr (std::is_same_v<T, bool>)
            return GetKeyBool(key);
        else if constexpr (std::is_same_v<T, int>)
            return GetKeyInt(key);
        else if constexpr (std::is_same_v<T, double>)
            return GetKeyFloat(key);
        else if constexpr (std::is_same_v<T, std::string>)
            return GetKeyString(key);
        else if constexpr (std::is_same_v<T, Eigen::Vector3d>)
            return GetKeyVector3D(key);
        else if constexpr (std::is_same_v<T, std::vector<double>>)
            return GetKeyFloatVector(key);
        else if constexpr (std::is_same_v<T, std::vector<int>>)
            return GetKeyIntVector(key);
        else
            static_assert(!sizeof(T), "GetKey: unsupported result type");
    }

    template <typename T> std::optional<T> ResolveKey(std::string key) const;
    template <typename T> bool SetKeyInternal(std::string key, const T& value);
    template <typename T> bool SetKeyList(const std::string& key, const std::vector<T>& values);
    template <typename Fill> bool SetKeyListWith(const std::string& key, Fill fill);
    template <typename T, typename Read>
    std::optional<std::vector<T>> ReadElements(const std::string& key, Read read, const char* refusal) const;
    libconfig::Setting* FindSetting(const std::string& path) const;
    void NoteRead(const std::string& key) const;
    // Notes the read and finds the key's setting; a key set aside is found absent.
    libconfig::Setting* FindRead(const std::string& key) const;
    bool IsSetAside(const std::string& lowerKey) const;
    // What a typed read of a present key came to: taken, or refused (a value of another kind, or
    // for the reason given).
    void NoteOutcome(const std::string& key, bool bTaken, const char* reason = nullptr) const;
    void NoteWritten(const std::string& key);
    void ResetKeyUse();
    // A value merged over the key replaces a list dropped under it.
    void ForgetDroppedList(const std::string& key);
    // While a value is held, the setters do not record their keys as written by the program: the
    // values come from a file or another store.
    class PauseWriteNotes;

    std::unique_ptr<libconfig::Config> m_Config;
    std::unique_ptr<internal::SKeyUse> m_KeyUse;
    bool m_bLoaded = false;
    bool m_bLoadShortage = false;
    bool m_bVerbose = false;
    std::string m_Filename;
    std::vector<SReadFile> m_ReadFiles;
    std::vector<std::string> m_ListKeys;
};

// --- Free functions of the store ---

// Classifies one libconfig setting as a ConfigValue; empty for groups, empty lists and lists
// that hold something other than numbers.
std::optional<ConfigValue> GetValue(const libconfig::Setting& setting, bool bVerbose);
// Appends every leaf below the setting, depth first in document order, as (dotted key, value).
void GetAllSettings(ConfigPairs& out, const libconfig::Setting& setting, bool bVerbose,
                    const std::string& prefix);
// An R by n/R matrix filled row by row from the values.
Eigen::MatrixXd ConvertVecToMat(const std::vector<double>& values, int rows);
// Turns TAB, line feed, form feed and carriage return back into the backslash sequences a
// Windows path written in a configuration string would have held.
std::string ReplaceEscapes(const std::string& text);
// The components of a key split at the regular expression; empty (and an error logged) when
// any component is empty.
std::deque<std::string> SplitKeys(std::string key, std::string regex);
void DeleteKeysBeginningWith(Config* config, const std::string& prefix);

// Which extra files LoadExtraConfigs merges: those named under `config` (but `config.archive`), the
// target list named by `targets.target_list`, or both.
enum class eExtraFiles
{
    Both,
    ConfigFiles,
    TargetList,
};

// Merges every extra configuration file of `which`, the file's values winning, and deletes each such key.
bool LoadExtraConfigs(Config* config, eExtraFiles which = eExtraFiles::Both);
// Opens the log file the configuration names (`log.file`, default "TALVLogFile.txt"). A log that
// cannot be opened is an error naming the file and the key, and gives false.
bool LogNameFromCfg(Config* config);

// --- Keys given but unreadable: one fault, one message ---

// Refuses a key given but unreadable at once, in the words of the unreadable keys' report: the error
// "Configuration file - {key} = {value} is given but cannot be read", or with `reason` in place of "is
// given but cannot be read" ("is not a whole number"). A key already said is not said again; either way
// the key is marked, so that the set-up ends on it.
void RefuseUnreadable(const Config& config, const std::string& key, const std::string& reason = {});
// Says every unreadable key not said before, in those words; true when no key is unreadable.
bool ReportUnreadableKeys(const Config& config);
// For a read of the keys (a current name and older ones) that gave nothing: true when none of them is
// given, so that the caller may say the key is missing or take its default. False when one is given:
// its value could not be read, and has been refused in one message (now, if no reader had said it), so
// that the caller says nothing more, takes no default and ends the set-up.
bool NoneGiven(const Config* config, std::initializer_list<std::string> keys);
inline bool NoneGiven(const Config& config, std::initializer_list<std::string> keys)
{
    return NoneGiven(&config, keys);
}

// The configuration text form written into result files and archives.
std::string ConfigAsString(const Config& config);
void PrintAllKeys(const Config& config);
void CfgToStr(const libconfig::Setting& setting, std::string& out, int depth);
std::string GenLevelSpaces(int depth);

} // namespace talv::config
