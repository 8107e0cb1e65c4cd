#pragma once

// Helpers shared by the configuration store's source files; not part of the public interface.

#include <libconfig.h++>

#include "config/Config.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace talv::config::internal
{

inline bool IsAutoConvert(const libconfig::Config& doc)
{
    return (doc.getOptions() & libconfig::Setting::OptionAutoConvert) != 0;
}

// Reads a setting as int by the store's rules: integers always; 64-bit integers and whole floats
// only with automatic conversion. A fraction is refused rather than cut to its whole part, and
// values outside the int range rather than wrapped.
std::optional<int> ReadInt(const libconfig::Setting& s, bool bAutoConvert);

// Reads a setting as double: floats, and integers of either width (an integer always reads as
// its value, as the float getters fall back to the integer reading).
std::optional<double> ReadDouble(const libconfig::Setting& s);

// The settings of a document by dotted key, names as the document holds them. libconfig finds a
// group's member by comparing its name with every member before it, so a key read in a group of n
// members costs n comparisons and reading each member of a large group costs n squared; the map
// finds each at once. Built on the first lookup, kept in step with every member the store adds or
// removes, and built again after the document was replaced whole (parsed, emptied).
class SettingIndex
{
public:
    // The setting at a dotted key; nullptr when any component is missing or empty (a trailing dot
    // aside), or the path runs through a setting that is not a group.
    libconfig::Setting* Find(const libconfig::Config& doc, const std::string& key);
    // A member just added at the key.
    void Added(const std::string& key, libconfig::Setting& setting);
    // The member at the key, about to be removed, with everything below it.
    void Removing(const std::string& key, const libconfig::Setting& setting);
    // The document was replaced whole: the map is built again when next asked.
    void Reset();

private:
    void AddTree(const std::string& key, libconfig::Setting& setting);
    void EraseTree(const std::string& key, const libconfig::Setting& setting);

    std::mutex m_Mutex;
    bool m_bBuilt = false;
    std::unordered_map<std::string, libconfig::Setting*> m_Settings;
};

// Double-quoted configuration text of a string, with backslash escapes so that it reads back
// byte for byte.
std::string QuoteConfigString(const std::string& text);

// The keys a store was asked for and the keys the program wrote into it. Reads come from any
// thread (getters are const); writes come from the thread that sets the run up.
struct SKeyUse
{
    mutable std::mutex m_Mutex;
    std::unordered_set<std::string> m_Read;
    std::unordered_set<std::string> m_Written;
    int m_PausedWrites = 0;
    bool m_bReported = false;
    // What typed reads of present keys came to: refused values (with the value as given, for
    // messages), keys some read took, keys found unreadable and those already reported.
    std::map<std::string, std::string> m_Refused;
    std::set<std::string> m_Taken;
    std::map<std::string, std::string> m_Unreadable;
    std::set<std::string> m_UnreadableReported;
    // Lists given with an element that is not a number, which the store does not hold (key and
    // "a list of n"): each is unreadable once a read asks for it, or at once for a known key name.
    std::map<std::string, std::string> m_Dropped;
    // Why a refused value was refused, when its form alone does not say (a fraction read as a whole
    // number): the tail of the report, such as "is not a whole number".
    std::map<std::string, std::string> m_Reasons;
    // Why the run does not read a key whose name is known (see Config::NoteNotReadBecause).
    std::map<std::string, std::string> m_NotReadReasons;
    // Keys set aside for a run that does not use them, each with its warning (see Config::SetAside).
    std::map<std::string, std::string> m_SetAside;
    // The run the store is set up for ("Imaging"), once its type is known (see Config::NoteRunName).
    std::string m_RunName;
    // Keys a sonar-system preset added, each with the preset's name (see Config::NoteFromPreset).
    std::map<std::string, std::string> m_FromPreset;
    // Where each key's setting is (not part of the key use, but kept with it as the store's other
    // internal state); locked on its own.
    SettingIndex m_Index;
};

} // namespace talv::config::internal

namespace talv::config
{

class Config::PauseWriteNotes
{
public:
    explicit PauseWriteNotes(Config& config) : m_Use(*config.m_KeyUse)
    {
        const std::lock_guard<std::mutex> lock(m_Use.m_Mutex);
        ++m_Use.m_PausedWrites;
    }
    ~PauseWriteNotes()
    {
        const std::lock_guard<std::mutex> lock(m_Use.m_Mutex);
        --m_Use.m_PausedWrites;
    }
    PauseWriteNotes(const PauseWriteNotes&) = delete;
    PauseWriteNotes& operator=(const PauseWriteNotes&) = delete;

private:
    internal::SKeyUse& m_Use;
};

} // namespace talv::config
