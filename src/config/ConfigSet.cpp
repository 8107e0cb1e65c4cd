// Writing and deleting keys of the configuration store.

#include "config/Config.h"

#include "config/ConfigInternal.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <libconfig.h++>

#include <cmath>
#include <limits>

namespace talv::config
{

namespace
{

// Writes scalars, lists and matrices into a libconfig tree, and removes settings from it. The
// scalar setters go through SetKeyInternal, which first tries to assign in place, while the list,
// vector and matrix setters go through SetKeyListWith, which puts a new list in place of the old
// setting. Both split the dotted key and have CreateIntermediateSettings supply the parent group.
// Tree and m_KeyUse->m_Index describe the same settings, so each add or removal here is paired
// with an index update.
const char* const KEY_SEPARATOR = "[\\.]";

// Maps a C++ type to the kind of setting created for it, for scalars and list elements alike. The
// last branch takes whatever is not bool, int or double, so a new element type needs its own
// branch or it becomes a string setting.
template <typename T> libconfig::Setting::Type SettingTypeOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return libconfig::Setting::TypeBoolean;
    else if constexpr (std::is_same_v<T, int>)
        return libconfig::Setting::TypeInt;
    else if constexpr (std::is_same_v<T, double>)
        return libconfig::Setting::TypeFloat;
    else
        return libconfig::Setting::TypeString;
}

// Assigns a value to an existing setting when its kind accepts it; with automatic conversion an
// int goes into a float setting and a double (truncated) into an integer setting.
template <typename T> bool AssignToExisting(libconfig::Setting& s, const T& value, bool bAutoConvert)
{
    // The kind must match exactly apart from the two conversions below. A 64-bit integer setting,
    // for instance, matches no branch. A false result leaves the setting as it was, and
    // SetKeyInternal then replaces it.
    const libconfig::Setting::Type type = s.getType();
    if constexpr (std::is_same_v<T, bool>)
    {
        if (type != libconfig::Setting::TypeBoolean)
            return false;
        s = value;
    }
    else if constexpr (std::is_same_v<T, int>)
    {
        if (type == libconfig::Setting::TypeInt)
            s = value;
        else if (type == libconfig::Setting::TypeFloat && bAutoConvert)
            s = static_cast<double>(value);
        else
            return false;
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        if (type == libconfig::Setting::TypeFloat)
            s = value;
        else if (type == libconfig::Setting::TypeInt && bAutoConvert)
        {
            // Truncation comes before the range test, so 2147483647.5 still fits as 2147483647,
            // while 3e9 is refused. 2.9 becomes 2 and -2.9 becomes -2.
            const double t = std::trunc(value);
            // The test is written as a negated "in range" because comparisons with NaN are false;
            // "t < min || t > max" would let NaN through to the cast, which is undefined for it.
            if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
                return false; // out of range or NaN: replaced by a float setting instead
            s = static_cast<int>(t);
        }
        else
            return false;
    }
    else
    {
        if (type != libconfig::Setting::TypeString)
            return false;
        s = value;
    }
    return true;
}

// The key without the trailing dot a split ignores: the key its setting is found under.
std::string KeyPath(const std::string& key)
{
    return !key.empty() && key.back() == '.' ? key.substr(0, key.size() - 1) : key;
}

// Removes a member from its group, and it and everything below it from the index.
void RemoveMember(internal::SettingIndex& index, libconfig::Setting& parent, const std::string& key,
                  const libconfig::Setting& member)
{
    // The name is copied because the string getName returns belongs to the member that is about to
    // be destroyed.
    const std::string name = member.getName();
    // The index goes first: it is handed the member itself, which no longer exists after the
    // remove below.
    index.Removing(KeyPath(key), member);
    parent.remove(name);
}

} // namespace

// Splits a key into its components without using a regex engine. "a.b" and "a.b." both give {a,
// b}; an empty key, ".a" and "a..b" log an error and give an empty result, which callers treat as
// failure.
std::deque<std::string> SplitKeys(std::string key, std::string regex)
{
    // The separator expression is a character class ("[\\.]" at every call site): each
    // character of it, escapes and brackets aside, separates components.
    std::string separators;
    // For "[\\.]" the brackets are dropped and the backslash is skipped, which leaves "." as the
    // only separator. An escaped bracket would be kept as a separator.
    for (std::size_t i = 0; i < regex.size(); ++i)
    {
        const char ch = regex[i];
        if (ch == '\\' && i + 1 < regex.size())
            separators += regex[++i];
        else if (ch != '[' && ch != ']')
            separators += ch;
    }

    std::deque<std::string> parts;
    bool bFailed = key.empty() || separators.empty();
    std::size_t start = 0;
    while (!bFailed)
    {
        const std::size_t pos = key.find_first_of(separators, start);
        if (pos == std::string::npos)
        {
            // After a trailing separator start equals the key's size, so nothing is added and the
            // key still counts as valid.
            if (start < key.size())
                parts.push_back(key.substr(start));
            break;
        }
        bFailed = pos == start; // an empty component
        parts.push_back(key.substr(start, pos - start));
        start = pos + 1;
    }
    if (bFailed)
    {
        LogErrorFmt("Splitting key value failed");
        parts.clear();
    }
    return parts;
}

// Returns the group that holds the key's last component, creating the groups missing on the way,
// or null on failure. For "a.b.c" it visits "a" and "a.b" and returns the latter; a one-component
// key gives the root. Groups created before a failure stay in the tree.
libconfig::Setting* Config::CreateIntermediateSettings(std::string key)
{
    std::deque<std::string> parts = SplitKeys(key, KEY_SEPARATOR);
    if (parts.empty())
        return nullptr;
    libconfig::Setting* cur = &m_Config->getRoot();
    std::string path;
    while (parts.size() > 1)
    {
        const std::string& name = parts.front();
        path = path.empty() ? name : path + "." + name;
        if (libconfig::Setting* member = FindSetting(path))
        {
            cur = member;
            // A plain value in the path blocks the key: with "a" set to 5, "a.b" cannot be
            // written, and the value is kept.
            if (!cur->isGroup())
            {
                LogWarningFmt("Configuration file - Key {} is invalid: {} is not a group", key, path);
                return nullptr;
            }
        }
        else
        {
            try
            {
                // libconfig throws when it does not accept the name, for example one that starts
                // with a digit.
                cur = &cur->add(name, libconfig::Setting::TypeGroup);
                m_KeyUse->m_Index.Added(path, *cur);
            }
            catch (const libconfig::SettingException&)
            {
                LogWarningFmt("Configuration file - Key name is invalid");
                return nullptr;
            }
        }
        parts.pop_front();
    }
    return cur;
}

template <typename T> bool Config::SetKeyInternal(std::string key, const T& value)
{
    key = StringToLower(std::move(key));
    // A key set aside keeps the value given.
    if (IsSetAside(key))
        return true;
    // Noted before the key is split, so a key that turns out to be malformed is noted as well.
    NoteWritten(key);
    const std::deque<std::string> parts = SplitKeys(key, KEY_SEPARATOR);
    if (parts.empty())
        return false;
    const std::string& leaf = parts.back();

    libconfig::Setting* existing = FindSetting(key);
    // With automatic conversion, writing the int 3 to a float setting keeps it a float holding
    // 3.0. Without it the assignment is refused and the code below replaces the setting with an
    // integer one.
    if (existing && AssignToExisting(*existing, value, internal::IsAutoConvert(*m_Config)))
        return true;

    // The parent is obtained before anything is removed, so a failure here leaves the old setting
    // untouched.
    libconfig::Setting* parent = CreateIntermediateSettings(key);
    if (!parent)
        return false;
    try
    {
        // libconfig refuses to add a name the group already has, so the old setting must go first.
        // The existing pointer dangles afterwards, and the new setting is appended at the end of
        // the group.
        if (existing)
            RemoveMember(m_KeyUse->m_Index, *parent, key, *existing);
        libconfig::Setting& s = parent->add(leaf, SettingTypeOf<T>());
        m_KeyUse->m_Index.Added(KeyPath(key), s);
        s = value;
        return true;
    }
    catch (const libconfig::SettingException& e)
    {
        LogWarningFmt("Configuration file - Key {} is invalid: {} for {}", key, e.what(), e.getPath());
        return false;
    }
}

bool Config::SetKeyBool(std::string key, bool value)
{
    return SetKeyInternal(std::move(key), value);
}

bool Config::SetKeyInt(std::string key, int value)
{
    return SetKeyInternal(std::move(key), value);
}

bool Config::SetKeyFloat(std::string key, double value)
{
    return SetKeyInternal(std::move(key), value);
}

bool Config::SetKeyString(std::string key, std::string value)
{
    return SetKeyInternal(std::move(key), value);
}

// Replaces the key by a new list and lets `fill` add its elements.
template <typename Fill> bool Config::SetKeyListWith(const std::string& key, Fill fill)
{
    if (IsSetAside(StringToLower(key)))
        return true;
    NoteWritten(key);
    const std::deque<std::string> parts = SplitKeys(key, KEY_SEPARATOR);
    if (parts.empty())
        return false;
    libconfig::Setting* parent = CreateIntermediateSettings(key);
    if (!parent)
        return false;
    const std::string& leaf = parts.back();
    try
    {
        // An old setting is removed whatever its kind, even if it is already a list, so no old
        // elements remain beside the new ones.
        if (const libconfig::Setting* existing = FindSetting(key))
            RemoveMember(m_KeyUse->m_Index, *parent, key, *existing);
        libconfig::Setting& list = parent->add(leaf, libconfig::Setting::TypeList);
        m_KeyUse->m_Index.Added(KeyPath(key), list);
        fill(list);
        return true;
    }
    catch (const libconfig::SettingException&)
    {
        if (m_bVerbose)
            LogWarningFmt("Configuration file - Key name is invalid");
        return false;
    }
}

template <typename T> bool Config::SetKeyList(const std::string& key, const std::vector<T>& values)
{
    // Refused before the store is touched, so a key that already has a value keeps it.
    if (values.empty())
    {
        LogErrorFmt("Config - Vector size is 0");
        return false;
    }
    // The values can be captured by reference because SetKeyListWith calls the function before
    // returning and does not keep it.
    return SetKeyListWith(key,
                          [&values](libconfig::Setting& list)
                          {
                              for (const T& v : values)
                                  list.add(SettingTypeOf<T>()) = v;
                          });
}

bool Config::SetKeyIntVector(std::string key, const std::vector<int>& values)
{
    return SetKeyList(key, values);
}

bool Config::SetKeyFloatVector(std::string key, const std::vector<double>& values)
{
    return SetKeyList(key, values);
}

bool Config::SetKeyVector3D(std::string key, const Eigen::Vector3d& value)
{
    return SetKeyList(key, std::vector<double>{value.x(), value.y(), value.z()});
}

bool Config::SetKeyComplexVector(std::string key, const std::vector<std::complex<double>>& values)
{
    if (values.empty())
    {
        LogErrorFmt("Config - Vector size is 0");
        return false;
    }
    // Real and imaginary parts alternate in one flat list: 1+2i and 3-4i are stored as 1, 2, 3,
    // -4, so a reader has to take the elements in pairs.
    std::vector<double> parts;
    parts.reserve(2 * values.size());
    for (const std::complex<double>& c : values)
    {
        parts.push_back(c.real());
        parts.push_back(c.imag());
    }
    return SetKeyList(key, parts);
}

bool Config::SetKeyMatrix(std::string key, const Eigen::MatrixXd& m)
{
    // The size is rows times columns, so a 0 by 5 matrix is refused too.
    if (m.size() == 0)
    {
        LogErrorFmt("Config - Matrix size is 0");
        return false;
    }
    return SetKeyListWith(key,
                          [&m](libconfig::Setting& list)
                          {
                              for (Eigen::Index r = 0; r < m.rows(); ++r)
                              {
                                  // Each row is an array inside the outer list, so a 2 by 3 matrix
                                  // becomes two arrays of three floats. The outer setting has to
                                  // be a list because libconfig arrays hold only scalars.
                                  libconfig::Setting& row = list.add(libconfig::Setting::TypeArray);
                                  for (Eigen::Index c = 0; c < m.cols(); ++c)
                                      row.add(libconfig::Setting::TypeFloat) = m(r, c);
                              }
                          });
}

bool Config::SetKeyVariant(std::string key, const ConfigValue& value)
{
    // std::visit throws std::bad_variant_access on a variant without a value, so that state is
    // turned into a false result first.
    if (value.valueless_by_exception())
    {
        LogErrorFmt("Internal error - configuration file in Config::SetKeyVariant");
        return false;
    }
    // The setter is chosen at compile time from the decayed type of the alternative held. The
    // final branch passes any remaining alternative to SetKeyMatrix, so a type added to
    // ConfigValue needs a branch of its own.
    return std::visit(
        [&](const auto& v) -> bool
        {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>)
                return SetKeyBool(key, v);
            else if constexpr (std::is_same_v<V, int>)
                return SetKeyInt(key, v);
            else if constexpr (std::is_same_v<V, double>)
                return SetKeyFloat(key, v);
            else if constexpr (std::is_same_v<V, std::string>)
                return SetKeyString(key, v);
            else if constexpr (std::is_same_v<V, std::vector<int>>)
                return SetKeyIntVector(key, v);
            else if constexpr (std::is_same_v<V, std::vector<double>>)
                return SetKeyFloatVector(key, v);
            else
                return SetKeyMatrix(key, v);
        },
        value);
}

bool Config::DeleteKey(std::string key)
{
    key = StringToLower(std::move(key));
    libconfig::Setting* s = FindSetting(key);
    if (!s)
    {
        LogWarningFmt("Configuration file - Could not delete key {}: {} for {} not found", key,
                      "SettingNotFoundException", key);
        return false;
    }
    // Deleting a group takes everything below it along, in the tree and in the index.
    RemoveMember(m_KeyUse->m_Index, s->getParent(), key, *s);
    return true;
}

bool Config::DeleteKeyIfExists(std::string key)
{
    // An absent key counts as success and skips the warning DeleteKey would log.
    if (!KeyExists(key))
        return true;
    return DeleteKey(std::move(key));
}

void DeleteKeysBeginningWith(Config* config, const std::string& prefix)
{
    if (!config)
        return;
    for (const ConfigPair& pair : config->GetAllKeys())
    {
        // The prefix is compared as plain text, not by component: "tl" would match "tlx.a" as well
        // as "tl.type", so end it with a dot to stay within one group.
        if (StartsWithCaseInsensitive(pair.first, prefix))
            config->DeleteKey(pair.first);
    }
}

} // namespace talv::config
