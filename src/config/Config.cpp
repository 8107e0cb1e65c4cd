/*
 * Reads typed values out of a libconfig document and keeps account of what became of the keys. A
 * counted lookup goes through FindRead, which notes the key and asks the path index; the typed
 * getters then convert the setting and record through NoteOutcome whether it was taken or refused.
 * UnreadableKeys joins refusals, dropped lists and explicit marks, and ReportUnreadableKeys logs
 * the ones not yet said. The account lives in m_KeyUse under one mutex, and const methods change
 * it too. The index's own mutex is taken while that one is held, so the order must not be
 * reversed.
 */
#include "config/Config.h"

#include "config/ConfigInternal.h"
#include "config/KnownKeys.h"
#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <fmt/format.h>
#include <libconfig.h++>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>

namespace talv::config
{

namespace internal
{

// Gives a whole number only when the value survives unchanged. With bAutoConvert off nothing but a
// plain int passes; with it on, 3.0 gives 3, while 3.5 and the 64-bit 5000000000 give nothing.
std::optional<int> ReadInt(const libconfig::Setting& s, bool bAutoConvert)
{
    switch (s.getType())
    {
    case libconfig::Setting::TypeInt:
        return s.operator int();
    case libconfig::Setting::TypeInt64:
    {
        if (!bAutoConvert)
            return std::nullopt;
        const long long v = s.operator long long();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    case libconfig::Setting::TypeFloat:
    {
        if (!bAutoConvert)
            return std::nullopt;
        const double v = s.operator double();
        // NaN fails both comparisons and is refused with the out-of-range values; a fraction is
        // refused rather than cut to its whole part.
        if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) ||
            v != std::trunc(v))
            return std::nullopt;
        return static_cast<int>(v);
    }
    default:
        return std::nullopt;
    }
}

// Takes integers whatever the auto-convert switch says, so a caller that has to honour the switch
// tests it first, as ResolveKey does. A 64-bit integer beyond 2^53 may be rounded.
std::optional<double> ReadDouble(const libconfig::Setting& s)
{
    switch (s.getType())
    {
    case libconfig::Setting::TypeFloat:
        return s.operator double();
    case libconfig::Setting::TypeInt:
        return static_cast<double>(s.operator int());
    case libconfig::Setting::TypeInt64:
        return static_cast<double>(s.operator long long());
    default:
        return std::nullopt;
    }
}

// Looks the path up in a map from full dotted path to setting, built from the whole document on
// the first lookup and then kept. The pointers belong to `doc`, so a change to the document has to
// be told through Added, Removing or Reset; otherwise a lookup could miss a setting or return a
// dangling pointer.
libconfig::Setting* SettingIndex::Find(const libconfig::Config& doc, const std::string& key)
{
    // A trailing dot adds no component, as when keys are split for writing.
    const std::size_t length = !key.empty() && key.back() == '.' ? key.size() - 1 : key.size();
    // An empty key and a lone dot name no setting.
    if (length == 0)
        return nullptr;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bBuilt)
    {
        m_Settings.clear();
        libconfig::Setting& root = doc.getRoot();
        for (int i = 0; i < root.getLength(); ++i)
            AddTree(root[i].getName(), root[i]);
        m_bBuilt = true;
    }
    // "a.b." has size 4 and length 3, so "a.b" is looked up.
    const auto found = m_Settings.find(length == key.size() ? key : key.substr(0, length));
    return found == m_Settings.end() ? nullptr : found->second;
}

void SettingIndex::Added(const std::string& key, libconfig::Setting& setting)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    // Before the first lookup there is nothing to keep up to date: the build will meet the new
    // setting in the document itself.
    if (m_bBuilt)
        AddTree(key, setting);
}

// To be called while the setting is still in the document, since EraseTree walks its members to
// find the paths to drop.
void SettingIndex::Removing(const std::string& key, const libconfig::Setting& setting)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bBuilt)
        EraseTree(key, setting);
}

// Forgets all the pointers at once and leaves the rebuilding to the next Find.
void SettingIndex::Reset()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_bBuilt = false;
    m_Settings.clear();
}

// Only members of groups have keys; the elements of lists and arrays are reached through their list.
void SettingIndex::AddTree(const std::string& key, libconfig::Setting& setting)
{
    m_Settings[key] = &setting;
    if (!setting.isGroup())
        return;
    for (int i = 0; i < setting.getLength(); ++i)
        AddTree(key + "." + setting[i].getName(), setting[i]);
}

// The mirror of AddTree: the paths below a group have to go with the group's own, or they would
// keep pointing at settings that are freed with it.
void SettingIndex::EraseTree(const std::string& key, const libconfig::Setting& setting)
{
    m_Settings.erase(key);
    if (!setting.isGroup())
        return;
    for (int i = 0; i < setting.getLength(); ++i)
        EraseTree(key + "." + setting[i].getName(), setting[i]);
}

} // namespace internal

using internal::ReadDouble;
using internal::ReadInt;

namespace
{

bool IsListLike(const libconfig::Setting& s)
{
    return s.isList() || s.isArray();
}

bool IsNumberSetting(const libconfig::Setting& s)
{
    return s.isNumber();
}

// A 64-bit integer that does not fit an int would be mangled when read as int; such a list is
// kept as doubles instead.
bool NeedsDouble(const libconfig::Setting& s)
{
    if (s.getType() == libconfig::Setting::TypeFloat)
        return true;
    if (s.getType() == libconfig::Setting::TypeInt64)
    {
        const long long v = s.operator long long();
        return v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max();
    }
    return false;
}

// The cast loses nothing, because GetValue comes here only after NeedsDouble was false for every
// element, which rules out floats and 64-bit values beyond int.
int IntOfNumber(const libconfig::Setting& s)
{
    if (s.getType() == libconfig::Setting::TypeInt64)
        return static_cast<int>(s.operator long long());
    return s.operator int();
}

// Collects the values of a list of lists into one flat list of doubles; empty when an element
// is not a number or a vector of numbers.
std::optional<ConfigValue> ClassifyNestedList(const libconfig::Setting& setting, bool bVerbose)
{
    std::vector<double> flat;
    const int n = setting.getLength();
    for (int i = 0; i < n; ++i)
    {
        std::optional<ConfigValue> v = GetValue(setting[i], bVerbose);
        if (!v)
            return std::nullopt;
        if (const int* iv = std::get_if<int>(&*v))
            flat.push_back(*iv);
        else if (const double* dv = std::get_if<double>(&*v))
            flat.push_back(*dv);
        else if (const auto* ivec = std::get_if<std::vector<int>>(&*v))
            flat.insert(flat.end(), ivec->begin(), ivec->end());
        else if (const auto* dvec = std::get_if<std::vector<double>>(&*v))
            flat.insert(flat.end(), dvec->begin(), dvec->end());
        else
            return std::nullopt;
    }
    // `n` is not 0, since GetValue turns empty lists away first. ((1, 2), (3, 4), (5, 6)) gives 6
    // values over n = 3 and becomes a 3 by 2 matrix; ((1, 2), (3)) gives 3 values over n = 2 and
    // stays a flat vector.
    if (flat.size() % static_cast<std::size_t>(n) == 0)
        return ConvertVecToMat(flat, n);
    return flat;
}

} // namespace

// Picks the stored type from the form of the setting: scalars map directly, a list of numbers
// becomes one vector of int or of double, and a list that holds lists goes to ClassifyNestedList.
// Groups, empty lists and lists with an element that fits neither form give nothing.
std::optional<ConfigValue> GetValue(const libconfig::Setting& setting, bool bVerbose)
{
    switch (setting.getType())
    {
    case libconfig::Setting::TypeInt:
        return setting.operator int();
    case libconfig::Setting::TypeInt64:
    {
        // Kept as the nearest value the store holds: an int when it fits, a double otherwise.
        const long long v = setting.operator long long();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
        // Beyond 2^53 a double no longer holds every integer: 2^53 + 1 would be kept as 2^53,
        // hence the warning.
        constexpr long long kExact = 1LL << 53;
        if (v > kExact || v < -kExact)
            LogWarningFmt(
                "Configuration file - Integer {} of {} is kept as the nearest floating-point number", v,
                setting.getPath());
        return static_cast<double>(v);
    }
    case libconfig::Setting::TypeFloat:
        return setting.operator double();
    case libconfig::Setting::TypeString:
        return std::string(setting.c_str());
    case libconfig::Setting::TypeBoolean:
        return setting.operator bool();
    case libconfig::Setting::TypeArray:
    case libconfig::Setting::TypeList:
        break;
    default:
        if (bVerbose)
            LogErrorFmt("Configuration file - Invalid type");
        return std::nullopt;
    }

    const int n = setting.getLength();
    if (n == 0)
        return std::nullopt;

    // One element is enough to turn the whole vector to double: (1, 2.5) is kept as 1.0 and 2.5,
    // while (1, 2) stays int.
    bool bDouble = false;
    for (int i = 0; i < n; ++i)
    {
        const libconfig::Setting& el = setting[i];
        // The first element that is not a number decides. If it is a list, the whole setting is
        // gone through again from its start, so the numbers before it are not lost; a text or a
        // boolean refuses the list.
        if (!IsNumberSetting(el))
        {
            if (IsListLike(el))
                return ClassifyNestedList(setting, bVerbose);
            LogErrorFmt("Configuration file - List has a non-numeric element ({})", setting.getPath());
            return std::nullopt;
        }
        bDouble = bDouble || NeedsDouble(el);
    }

    if (bDouble)
    {
        std::vector<double> values;
        values.reserve(static_cast<std::size_t>(n));
        // The loop above found every element to be a number, so ReadDouble has a value to
        // dereference.
        for (int i = 0; i < n; ++i)
            values.push_back(*ReadDouble(setting[i]));
        return values;
    }
    std::vector<int> values;
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        values.push_back(IntOfNumber(setting[i]));
    return values;
}

// Walks the groups depth first and adds one pair per value under its dotted path: `b` inside `a`
// gives "a.b". Groups get no entry of their own, and a value GetValue cannot hold, such as an
// empty list, is left out.
void GetAllSettings(ConfigPairs& out, const libconfig::Setting& setting, bool bVerbose,
                    const std::string& prefix)
{
    if (!setting.isGroup())
    {
        if (std::optional<ConfigValue> v = GetValue(setting, bVerbose))
            out.emplace_back(prefix, std::move(*v));
        return;
    }
    const int n = setting.getLength();
    for (int i = 0; i < n; ++i)
    {
        const libconfig::Setting& member = setting[i];
        const char* name = member.getName();
        const std::string key =
            prefix.empty() ? std::string(name ? name : "") : prefix + "." + std::string(name ? name : "");
        GetAllSettings(out, member, bVerbose, key);
    }
}

// Fills row by row: 1 to 6 with `rows` = 2 gives (1, 2, 3) and (4, 5, 6). The column count is
// rounded down, so the size has to divide by `rows` for every value to find a place;
// ClassifyNestedList checks this before it calls.
Eigen::MatrixXd ConvertVecToMat(const std::vector<double>& values, int rows)
{
    if (rows <= 0)
        return {};
    const Eigen::Index r = rows;
    const Eigen::Index c = static_cast<Eigen::Index>(values.size()) / r;
    Eigen::MatrixXd m(r, c);
    for (Eigen::Index i = 0; i < r; ++i)
        for (Eigen::Index j = 0; j < c; ++j)
            m(i, j) = values[static_cast<std::size_t>(i * c + j)];
    return m;
}

// Turns back the escapes libconfig resolves inside a string, for file names written with single
// backslashes: in "C:\new" the parser makes one newline of \n, and here it becomes the two
// characters backslash and n again.
std::string ReplaceEscapes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
    {
        switch (ch)
        {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace
{

// A setting's value as the configuration file writes it, for messages (nothing is logged here).
std::string SettingText(const libconfig::Setting* setting)
{
    if (setting == nullptr)
        return {};
    switch (setting->getType())
    {
    case libconfig::Setting::TypeInt:
        return fmt::format("{}", setting->operator int());
    case libconfig::Setting::TypeInt64:
        return fmt::format("{}", setting->operator long long());
    case libconfig::Setting::TypeFloat:
        return fmt::format("{}", setting->operator double());
    case libconfig::Setting::TypeString:
        return fmt::format("\"{}\"", setting->c_str());
    case libconfig::Setting::TypeBoolean:
        return setting->operator bool() ? "true" : "false";
    case libconfig::Setting::TypeGroup:
        return "a group";
    default:
        return fmt::format("a list of {}", setting->getLength());
    }
}

// Why a typed read refused a present setting, when its form alone does not say: a number with a
// fraction asked for as a whole number. Null otherwise.
template <typename T> const char* RefusalReason(const libconfig::Setting& setting)
{
    if constexpr (std::is_same_v<T, int>)
    {
        if (setting.getType() == libconfig::Setting::TypeFloat)
        {
            const double v = setting.operator double();
            // The finite test keeps NaN out, which is unequal to everything and would pass for a
            // fraction. A whole number too large for an int, such as 3e10, gets no reason from
            // here either.
            if (std::isfinite(v) && v != std::trunc(v))
                return "is not a whole number";
        }
    }
    return nullptr;
}

} // namespace

Config::Config()
    : m_Config(std::make_unique<libconfig::Config>()), m_KeyUse(std::make_unique<internal::SKeyUse>())
{
}

// Delegates first, so that the document and the key account exist before LoadConfig runs.
Config::Config(const std::string& filename) : Config()
{
    LoadConfig(filename);
}

// Defined here and not inline, because the unique_ptr members need the complete types to delete
// what they hold.
Config::~Config() = default;

libconfig::Setting* Config::FindSetting(const std::string& path) const
{
    return m_KeyUse->m_Index.Find(*m_Config, path);
}

// --- Which keys the run used ---

void Config::NoteRead(const std::string& key) const
{
    std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    // A read of a list dropped at loading finds nothing, but a value was given: it is unreadable.
    if (const auto dropped = m_KeyUse->m_Dropped.find(lower); dropped != m_KeyUse->m_Dropped.end())
        m_KeyUse->m_Unreadable.insert(*dropped);
    m_KeyUse->m_Read.insert(std::move(lower));
}

// The way in for reads that count. The key is noted even when it is absent, so WasKeyRead means
// asked for, not found. A key set aside is noted too but answered as absent. Both steps take the
// key-use mutex themselves, so no caller may hold it.
libconfig::Setting* Config::FindRead(const std::string& key) const
{
    NoteRead(key);
    return IsSetAside(StringToLower(key)) ? nullptr : FindSetting(key);
}

bool Config::IsSetAside(const std::string& lowerKey) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    return !m_KeyUse->m_SetAside.empty() && m_KeyUse->m_SetAside.count(lowerKey) != 0;
}

// Keeps the text of a list dropped at loading, for later messages; a read of the key, or
// UnreadableKeys when the key is a known one, turns the entry into an unreadable key. Unlike
// NoteOutcome, which keeps the first text and reason, a second call here replaces both.
void Config::NoteDroppedList(const std::string& key, const std::string& text)
{
    const std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    m_KeyUse->m_Dropped.insert_or_assign(lower, text);
    m_KeyUse->m_Reasons.insert_or_assign(lower, "has an element that is not a number");
}

// A copy made under the lock, so the caller can call ForgetDroppedList while going through it.
std::vector<std::pair<std::string, std::string>> Config::DroppedLists() const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    return {m_KeyUse->m_Dropped.begin(), m_KeyUse->m_Dropped.end()};
}

// `key` is used as given and has to be in lower case, as DroppedLists returns it. A reason noted
// for it, or an unreadable mark left by an earlier read, stays.
void Config::ForgetDroppedList(const std::string& key)
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    m_KeyUse->m_Dropped.erase(key);
}

// A key may be asked for in several types, so both outcomes are kept, and one taken read outweighs
// the refusals in whatever order they came. The first refusal saves the value's text at once,
// since a default may replace the value later; the first reason is kept likewise. `key` has to be
// in lower case already.
void Config::NoteOutcome(const std::string& key, bool bTaken, const char* reason) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    if (bTaken)
        m_KeyUse->m_Taken.insert(key);
    else if (m_KeyUse->m_Refused.count(key) == 0)
        m_KeyUse->m_Refused.emplace(key, SettingText(FindSetting(key)));
    if (!bTaken && reason != nullptr)
        m_KeyUse->m_Reasons.emplace(key, reason);
}

void Config::NoteWritten(const std::string& key)
{
    std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    // A value no read could take, replaced by a default: the value given stays unreadable.
    const auto refused = m_KeyUse->m_Refused.find(lower);
    // m_Unreadable outlasts later reads. Without this step a read of the default now in place
    // would count as taken and hide that the value given was refused.
    if (refused != m_KeyUse->m_Refused.end() && m_KeyUse->m_Taken.count(lower) == 0)
        m_KeyUse->m_Unreadable.insert(*refused);
    // While writes are paused the key does not count as written, but the refusal above is still
    // kept.
    if (m_KeyUse->m_PausedWrites == 0)
        m_KeyUse->m_Written.insert(std::move(lower));
}

// The notes go together: a mark left over from one configuration would be held against the same
// key in the next. The path index and the count of paused writes are not touched here.
void Config::ResetKeyUse()
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    m_KeyUse->m_Read.clear();
    m_KeyUse->m_Written.clear();
    m_KeyUse->m_bReported = false;
    m_KeyUse->m_Refused.clear();
    m_KeyUse->m_Taken.clear();
    m_KeyUse->m_Unreadable.clear();
    m_KeyUse->m_UnreadableReported.clear();
    m_KeyUse->m_Dropped.clear();
    m_KeyUse->m_Reasons.clear();
    m_KeyUse->m_NotReadReasons.clear();
    m_KeyUse->m_SetAside.clear();
    m_KeyUse->m_RunName.clear();
    m_KeyUse->m_FromPreset.clear();
}

// True also for a key that was asked for and not found.
bool Config::WasKeyRead(const std::string& key) const
{
    const std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    return m_KeyUse->m_Read.count(lower) != 0;
}

bool Config::WasKeyWritten(const std::string& key) const
{
    const std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    return m_KeyUse->m_Written.count(lower) != 0;
}

std::vector<std::string> Config::UnusedKeys() const
{
    // Done before the lock is taken, so the walk of the document and the warnings it may log stay
    // outside it. A key whose value GetValue cannot hold is missing from the pairs and is
    // therefore not listed as unused.
    const ConfigPairs pairs = GetAllKeys();
    std::vector<std::string> unused;
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    for (const ConfigPair& pair : pairs)
    {
        if (m_KeyUse->m_Read.count(pair.first) == 0 && m_KeyUse->m_Written.count(pair.first) == 0)
            unused.push_back(pair.first);
    }
    return unused;
}

// True for the first call only, until ResetKeyUse. Test and set share one lock, so two threads
// cannot both be told to report.
bool Config::TakeUnusedKeysReport() const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    const bool bFirst = !m_KeyUse->m_bReported;
    m_KeyUse->m_bReported = true;
    return bFirst;
}

void Config::NoteNotReadBecause(const std::string& key, std::string reason) const
{
    std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    m_KeyUse->m_NotReadReasons.emplace(std::move(lower), std::move(reason));
}

// Hides a given value from reads without taking it out of the document: FindRead and KeyPresent
// treat it as absent, while GetAllKeys still lists it. A key that is not given is passed over, and
// the first warning for a key is the one kept.
void Config::SetAside(const std::string& key, std::string warning) const
{
    std::string lower = StringToLower(key);
    if (FindSetting(lower) == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    m_KeyUse->m_SetAside.emplace(std::move(lower), std::move(warning));
}

std::string Config::SetAsideWarning(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    const auto found = m_KeyUse->m_SetAside.find(StringToLower(key));
    return found == m_KeyUse->m_SetAside.end() ? std::string() : found->second;
}

void Config::NoteRunName(std::string name) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    m_KeyUse->m_RunName = std::move(name);
}

std::string Config::RunName() const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    return m_KeyUse->m_RunName;
}

void Config::NoteFromPreset(const std::string& key, std::string preset) const
{
    std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    // emplace leaves an entry already there, so the first preset noted for a key stays.
    m_KeyUse->m_FromPreset.emplace(std::move(lower), std::move(preset));
}

std::string Config::PresetOf(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    const auto found = m_KeyUse->m_FromPreset.find(StringToLower(key));
    return found == m_KeyUse->m_FromPreset.end() ? std::string() : found->second;
}

std::string Config::NotReadReason(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    const auto found = m_KeyUse->m_NotReadReasons.find(StringToLower(key));
    return found == m_KeyUse->m_NotReadReasons.end() ? std::string() : found->second;
}

// --- Reading ---

template <typename T> std::optional<T> Config::ResolveKey(std::string key) const
{
    // Put in lower case once for all the steps below, as NoteOutcome uses the key as it stands. An
    // absent key gives nothing and leaves no outcome; a present one of the wrong type also gives
    // nothing but is noted as refused, which is how IsUnreadable tells the two apart.
    key = StringToLower(std::move(key));
    const libconfig::Setting* s = FindRead(key);
    if (!s)
    {
        if (m_bVerbose)
            LogWarningFmt("Configuration file - No key {} found", key);
        return std::nullopt;
    }
    std::optional<T> result;
    if constexpr (std::is_same_v<T, bool>)
    {
        if (s->getType() == libconfig::Setting::TypeBoolean)
            result = s->operator bool();
    }
    else if constexpr (std::is_same_v<T, int>)
    {
        result = ReadInt(*s, internal::IsAutoConvert(*m_Config));
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        // With auto-convert off an integer such as 3 is refused as a double here, and GetKeyFloat
        // then asks for it as an int.
        if (s->getType() == libconfig::Setting::TypeFloat)
            result = s->operator double();
        else if (internal::IsAutoConvert(*m_Config))
            result = ReadDouble(*s); // integers of either width convert
    }
    else
    {
        static_assert(std::is_same_v<T, std::string>);
        if (s->getType() == libconfig::Setting::TypeString)
            result = std::string(s->c_str());
    }
    if (!result && m_bVerbose)
        LogWarningFmt("Configuration file - Key {} is wrong format", key);
    NoteOutcome(key, result.has_value(), result ? nullptr : RefusalReason<T>(*s));
    return result;
}

// Overrules a read that was taken: m_Unreadable counts whatever m_Taken says, so a reader can
// refuse a value of the right type but the wrong size or range. With bReported the caller has said
// why in its own words, and ReportUnreadableKeys logs nothing more for the key.
void Config::MarkUnreadable(const std::string& key, bool bReported) const
{
    const std::string lower = StringToLower(key);
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    // A text noted earlier is kept, since the document may hold a default in its place by now.
    if (m_KeyUse->m_Unreadable.count(lower) == 0)
        m_KeyUse->m_Unreadable.emplace(lower, SettingText(FindSetting(lower)));
    if (bReported)
        m_KeyUse->m_UnreadableReported.insert(lower);
}

// Only the first reason for a key is kept, so one that a failed read has already noted is not
// replaced.
void Config::NoteUnreadableReason(const std::string& key, const std::string& reason) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    m_KeyUse->m_Reasons.emplace(StringToLower(key), reason);
}

// Builds the joined list anew on each call and takes the mutex to do so; it must not be called
// with that mutex held.
bool Config::IsUnreadable(const std::string& key) const
{
    const std::string lower = StringToLower(key);
    const std::vector<std::pair<std::string, std::string>> keys = UnreadableKeys();
    return std::any_of(keys.begin(), keys.end(), [&lower](const auto& entry) { return entry.first == lower; });
}

std::string Config::UnreadableReason(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    const auto found = m_KeyUse->m_Reasons.find(StringToLower(key));
    return found == m_KeyUse->m_Reasons.end() ? std::string() : found->second;
}

// Joins three sources in one map sorted by key. insert leaves an entry that is already there, so
// the text in m_Unreadable goes before the others. With bNewOnly the call also marks what it
// returns as reported: a caller that drops the result loses the message for those keys.
std::vector<std::pair<std::string, std::string>> Config::UnreadableKeys(bool bNewOnly) const
{
    std::map<std::string, std::string> keys;
    const std::lock_guard<std::mutex> lock(m_KeyUse->m_Mutex);
    keys = m_KeyUse->m_Unreadable;
    // A dropped list under a key the program knows is refused whether or not this run reads it.
    for (const auto& entry : m_KeyUse->m_Dropped)
    {
        if (IsKnownKey(entry.first))
            keys.insert(entry);
    }
    for (const auto& entry : m_KeyUse->m_Refused)
    {
        // With auto-convert off, GetKeyFloat has 3 refused as a double and then taken as an int,
        // so that key is not listed.
        if (m_KeyUse->m_Taken.count(entry.first) == 0)
            keys.insert(entry);
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : keys)
    {
        if (bNewOnly && !m_KeyUse->m_UnreadableReported.insert(entry.first).second)
            continue;
        out.push_back(entry);
    }
    return out;
}

// Counts as a read, so a key that is merely tested for is not listed as unused. A dropped list
// gives false here but is marked unreadable by the same call. KeyPresent asks without leaving a
// trace.
bool Config::KeyExists(std::string key) const
{
    key = StringToLower(std::move(key));
    if (FindRead(key))
        return true;
    if (m_bVerbose)
        LogWarningFmt("Configuration file - No key {} found", key);
    return false;
}

bool Config::KeyPresent(const std::string& key) const
{
    const std::string lower = StringToLower(key);
    return !IsSetAside(lower) && FindSetting(lower) != nullptr;
}

// Counts as a read but notes no outcome. A 64-bit integer gives 1 even when it is too large for
// GetKeyInt to take. A group is found but has no code, so it gives nothing, as an absent key does.
std::optional<int> Config::GetKeyType(std::string key) const
{
    key = StringToLower(std::move(key));
    const libconfig::Setting* s = FindRead(key);
    if (!s)
    {
        if (m_bVerbose)
            LogWarningFmt("Configuration file - No key {} found", key);
        return std::nullopt;
    }
    switch (s->getType())
    {
    case libconfig::Setting::TypeBoolean:
        return 0;
    case libconfig::Setting::TypeInt:
    case libconfig::Setting::TypeInt64:
        return 1;
    case libconfig::Setting::TypeFloat:
        return 2;
    case libconfig::Setting::TypeString:
        return 3;
    case libconfig::Setting::TypeArray:
    case libconfig::Setting::TypeList:
        return 5;
    default:
        return std::nullopt;
    }
}

std::optional<bool> Config::GetKeyBool(std::string key) const
{
    return ResolveKey<bool>(std::move(key));
}

std::optional<int> Config::GetKeyInt(std::string key) const
{
    return ResolveKey<int>(std::move(key));
}

// The second try matters when auto-convert is off: the double read refuses 3, the int read takes
// it, and the result is 3.0. The taken read also outweighs the refusal noted by the first try.
std::optional<double> Config::GetKeyFloat(std::string key) const
{
    if (std::optional<double> v = ResolveKey<double>(key))
        return v;
    if (std::optional<int> i = ResolveKey<int>(std::move(key)))
        return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::string> Config::GetKeyString(std::string key) const
{
    return ResolveKey<std::string>(std::move(key));
}

std::optional<std::string> Config::GetKeyFilenameNoCheck(std::string key) const
{
    std::optional<std::string> s = GetKeyString(std::move(key));
    if (!s)
        return std::nullopt;
    return ReplaceEscapes(*s);
}

// An absent key gives nothing without a word about a file. A name whose file is missing is logged
// and gives nothing as well, but the key stays taken, so ReportUnreadableKeys does not fail on it;
// a caller that needs the file has to act on the empty result.
std::optional<std::string> Config::GetKeyFilenameCheck(const std::string& key, bool bErrorIfMissing) const
{
    std::optional<std::string> name = GetKeyFilenameNoCheck(key);
    bool bExists = false;
    try
    {
        bExists = name && FileExists(*name);
    }
    catch (const std::filesystem::filesystem_error&)
    {
        // A name the system cannot even look up (too long, unreadable folder) is not there.
    }
    if (name && !bExists)
    {
        if (bErrorIfMissing)
            LogErrorFmt("File or folder {} specified in key {} does not exist", *name, key);
        else
            LogWarningFmt("File or folder {} specified in key {} does not exist", *name, key);
        return std::nullopt;
    }
    return name;
}

// Reads a list whole or not at all: the first element that `read` refuses ends it, and one outcome
// is noted for the key, not one per element. `refusal` is logged only in verbose mode; the reason
// noted with the outcome serves the later report.
template <typename T, typename Read>
std::optional<std::vector<T>> Config::ReadElements(const std::string& key, Read read,
                                                   const char* refusal) const
{
    const libconfig::Setting* s = FindRead(key);
    if (!s)
    {
        if (m_bVerbose)
            LogWarningFmt("Configuration file - No key {} found", key);
        return std::nullopt;
    }
    const int n = s->isAggregate() ? s->getLength() : 0;
    // A single value and an empty list end here alike: given, but no vector. No reason is noted,
    // so the report falls back on its general words.
    if (n == 0)
    {
        NoteOutcome(StringToLower(key), false);
        return std::nullopt;
    }
    std::vector<T> values;
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const libconfig::Setting& element = (*s)[i];
        std::optional<T> v = read(element);
        if (!v)
        {
            if (m_bVerbose)
                LogErrorFmt("{}", refusal);
            // As ints, (1, "x") is refused for an element that is not a number and (1, 2.5) for
            // one that is not whole. (1, 2.0) with auto-convert off fits neither case and goes
            // without a reason.
            const char* reason = nullptr;
            if (!element.isNumber())
                reason = "has an element that is not a number";
            else if (RefusalReason<T>(element) != nullptr)
                reason = "has an element that is not a whole number";
            NoteOutcome(StringToLower(key), false, reason);
            return std::nullopt;
        }
        values.push_back(*v);
    }
    NoteOutcome(StringToLower(key), true);
    return values;
}

std::optional<std::vector<int>> Config::GetKeyIntVector(std::string key) const
{
    const bool bAuto = internal::IsAutoConvert(*m_Config);
    return ReadElements<int>(
        key, [bAuto](const libconfig::Setting& el) { return ReadInt(el, bAuto); },
        "Configuration file - List has non-integer elements");
}

// ReadDouble takes integers too, so (1, 2.5) is read even with auto-convert off, unlike a single
// integer in ResolveKey.
std::optional<std::vector<double>> Config::GetKeyFloatVector(std::string key) const
{
    return ReadElements<double>(key, ReadDouble, "Configuration file - List has non-floating point elements");
}

std::optional<Eigen::Vector3d> Config::GetKeyVector3D(const std::string& key) const
{
    std::optional<std::vector<double>> v = GetKey<std::vector<double>>(key);
    if (!v)
        return std::nullopt;
    // The numbers themselves were readable, so a list of another length needs the explicit mark
    // for the check of unreadable keys to fail on it.
    if (v->size() != 3)
    {
        LogErrorFmt("{} should be a three-dimensional vector", key);
        MarkUnreadable(key);
        return std::nullopt;
    }
    return Eigen::Vector3d((*v)[0], (*v)[1], (*v)[2]);
}

std::optional<std::vector<std::complex<double>>> Config::GetKeyComplexVector(std::string key) const
{
    std::optional<std::vector<double>> v = GetKeyFloatVector(key);
    if (!v)
        return std::nullopt;
    // Values come in pairs of real and imaginary part: (1, 2, 3, 4) gives 1+2i and 3+4i, while 3
    // values leave one without a partner and are refused.
    if (v->size() % 2 != 0)
    {
        LogErrorFmt("Config key {} is not the correct size for a complex vector", key);
        MarkUnreadable(key);
        return std::nullopt;
    }
    std::vector<std::complex<double>> out(v->size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = {(*v)[2 * k], (*v)[2 * k + 1]};
    return out;
}

std::optional<Eigen::MatrixXd> Config::GetKeyMatrix(std::string key) const
{
    const libconfig::Setting* s = FindRead(key);
    // An empty list is answered like an absent key, with no refusal noted; it also has to end here
    // because the first element is looked at below.
    if (!s || (IsListLike(*s) && s->getLength() == 0))
    {
        if (m_bVerbose)
            LogWarningFmt("Configuration file - No key {} found", key);
        return std::nullopt;
    }
    if (!IsListLike(*s))
    {
        if (m_bVerbose)
            LogWarningFmt("Configuration file - Key {} is wrong format", key);
        NoteOutcome(StringToLower(key), false);
        return std::nullopt;
    }

    // The first element decides the form. If it is a list, each element is a row and must be as
    // long as the first; otherwise the whole list is read as one row, so (1, 2, 3) gives a 1 by 3
    // matrix.
    const libconfig::Setting& first = (*s)[0];
    if (IsListLike(first))
    {
        const int rows = s->getLength();
        const int cols = first.getLength();
        // Eigen leaves the cells unset, so the matrix may be returned only after each row has
        // filled its own.
        Eigen::MatrixXd m(rows, cols);
        for (int i = 0; i < rows; ++i)
        {
            const libconfig::Setting& row = (*s)[i];
            // `cols > 0` refuses an empty first row, and the flag stops the inner loop at the
            // first bad element. After a first row (1, 2), a second row (3) or (3, "x") ends the
            // read with a message on row 2.
            bool bValid = cols > 0 && IsListLike(row) && row.getLength() == cols;
            for (int j = 0; bValid && j < cols; ++j)
            {
                std::optional<double> v = ReadDouble(row[j]);
                bValid = v.has_value();
                if (v)
                    m(i, j) = *v;
            }
            if (!bValid)
            {
                LogErrorFmt("Row #{} of {} key has invalid elements", i + 1, key);
                MarkUnreadable(key);
                return std::nullopt;
            }
        }
        NoteOutcome(StringToLower(key), true);
        return m;
    }

    std::optional<std::vector<double>> v = GetKeyFloatVector(key);
    if (!v || v->empty())
        return std::nullopt;
    Eigen::MatrixXd m(1, static_cast<Eigen::Index>(v->size()));
    for (std::size_t i = 0; i < v->size(); ++i)
        m(0, static_cast<Eigen::Index>(i)) = (*v)[i];
    return m;
}

// Gives a matrix of exactly `cols` columns. Two or more rows must have that width already; a
// single row is taken as a flat list and cut into rows. `cols` = 0 gives nothing, which also keeps
// the remainder and the division below away from zero.
std::optional<Eigen::MatrixXd> Config::GetKeyMatrix(std::string key, std::uint64_t cols) const
{
    std::optional<Eigen::MatrixXd> m = GetKeyMatrix(key);
    if (!m || cols == 0)
        return std::nullopt;
    const auto c = static_cast<Eigen::Index>(cols);
    if (m->rows() >= 2)
    {
        if (m->cols() == c)
            return m;
        LogErrorFmt("Matrix in config key {} has the wrong dimensions ({} instead of {})", key, m->cols(),
                    cols);
        MarkUnreadable(key);
        return std::nullopt;
    }
    const Eigen::Index n = m->cols();
    // 5 values with `cols` = 3 leave a remainder of 2 and are refused, not padded or cut short.
    if (n % c != 0)
    {
        LogErrorFmt("Matrix in config key {} has the wrong number of elements (must be divisible by {})", key,
                    cols);
        MarkUnreadable(key);
        return std::nullopt;
    }
    Eigen::MatrixXd out(n / c, c);
    // With 6 values and `cols` = 3 there are 2 rows, and cell (1, 0) takes index 1 * 3 + 0 = 3,
    // the fourth value.
    for (Eigen::Index r = 0; r < out.rows(); ++r)
        for (Eigen::Index k = 0; k < c; ++k)
            out(r, k) = (*m)(0, r * c + k);
    return out;
}

// A number is read as seconds, a text goes to Convert. The number is tried first; for a text that
// leaves a refusal behind, which no longer counts once GetKeyString has taken the value. A number
// out of range ends the read without a try as text.
std::optional<EpochTimeMs> Config::GetKeyEpochTime(std::string key) const
{
    if (std::optional<double> seconds = GetKeyFloat(key))
    {
        // Cut toward zero to whole milliseconds: 1.2345 s gives 1234. The bound below lies just
        // under 2^63, so the cast to 64 bits stays defined.
        const double ms = std::trunc(*seconds * 1000.0);
        if (!(std::abs(ms) < 9.2e18)) // outside the 64-bit range, or NaN
        {
            MarkUnreadable(key);
            return std::nullopt;
        }
        return EpochTimeMs::FromMs(static_cast<std::int64_t>(ms));
    }
    if (std::optional<std::string> text = GetKeyString(key))
    {
        EpochTimeMs t;
        // The text counts as taken by now, so one that Convert cannot use has to be marked
        // unreadable explicitly.
        if (t.Convert(*text))
            return t;
        LogWarningFmt("Provided {} in {} is invalid.", *text, key);
        MarkUnreadable(key);
    }
    return std::nullopt;
}

// The reason has to be noted before the report, which looks it up for its message. A reason
// already there is kept, and a key already reported is not logged again. Other unreadable keys
// still waiting are reported by the same call.
void RefuseUnreadable(const Config& config, const std::string& key, const std::string& reason)
{
    if (!reason.empty() && config.UnreadableReason(key).empty())
        config.NoteUnreadableReason(key, reason);
    config.MarkUnreadable(key);
    ReportUnreadableKeys(config);
}

// Logs only keys not yet reported, but the result covers them all: a second call is silent and
// still gives false while an unreadable key remains.
bool ReportUnreadableKeys(const Config& config)
{
    for (const auto& [key, value] : config.UnreadableKeys(true))
    {
        const std::string reason = config.UnreadableReason(key);
        LogErrorFmt("Configuration file - {} = {} {}", key, value,
                    reason.empty() ? "is given but cannot be read" : reason);
    }
    return config.UnreadableKeys().empty();
}

bool NoneGiven(const Config* config, std::initializer_list<std::string> keys)
{
    if (config == nullptr)
        return true;
    bool bGiven = false;
    // The loop does not stop at the first key given, so each given key is noted as read and each
    // unreadable one gets its message.
    for (const std::string& key : keys)
    {
        // A list dropped at loading is given too: the read of it marks it unreadable.
        if (!config->KeyExists(key) && !config->IsUnreadable(key))
            continue;
        bGiven = true;
        // A value some read refused, and none took, is said here unless a reader said it; a value that
        // was read and then refused by its reader in its own words has been said.
        if (config->IsUnreadable(key))
            ReportUnreadableKeys(*config);
    }
    return !bGiven;
}

// Looks at the document directly, so nothing is noted as read, and keys set aside are included.
ConfigPairs Config::GetAllKeys() const
{
    ConfigPairs out;
    GetAllSettings(out, m_Config->getRoot(), m_bVerbose, "");
    return out;
}

} // namespace talv::config
