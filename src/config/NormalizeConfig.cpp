// The table of deprecated key names and the renaming of old keys.

#include "config/NormalizeConfig.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace talv::config
{

namespace
{

// Old and current names, in the order they are applied.
const std::vector<SKeyRename> g_RenameTable{
    {"calc.applysignal", "calc.apply_signal"},
    {"calc.bottomreverb", "calc.bottom_reverb"},
    {"calc.surfacereverb", "calc.surface_reverb"},
    {"calc.target", "calc.target_scatter"},
    {"environment.bottom.bathymetry.file", "environment.bottom.bathymetry.infile"},
    {"environment.bottom.bathymetry.filename", "environment.bottom.bathymetry.infile"},
    {"environment.bottom.bathymetry.perlin.freq", "environment.bottom.bathymetry.perlin.frequency"},
    {"environment.bottom.bathymetry.ripples.cutoff_freq",
     "environment.bottom.bathymetry.ripples.cutoff_frequency"},
    {"environment.bottom.bathymetry.ripples.orient", "environment.bottom.bathymetry.ripples.orientation"},
    {"environment.bottom.bathymetry.ripples.phi", "environment.bottom.bathymetry.ripples.orientation"},
    {"environment.bottom.bathymetry.ripples.spectral_strength",
     "environment.bottom.bathymetry.ripples.power_spectral_strength"},
    {"environment.bottom.bathymetry.ripples.wavelen", "environment.bottom.bathymetry.ripples.wavelength"},
    {"environment.bottom.refl_map", "environment.bottom.reflectivity_map"},
    {"environment.bottom.reflection_map", "environment.bottom.reflectivity_map"},
    {"environment.location.ybearing", "environment.location.y_bearing"},
    {"environment.ssp.dim", "environment.ssp.dimension"},
    {"numerical.occlusion.resize_bathymetry", "numerical.occlusion.resample_bathymetry"},
    {"platforms.npings", "platforms.num_pings"},
    {"simulation.output_file", "output.file"},
    {"sonars.projector.chirp_dir", "sonars.projector.chirp_direction"},
    {"sonars.projector.freq", "sonars.projector.frequency"},
    {"sonars.projector.pos", "sonars.projector.position"},
    {"sonars.projector.sl", "sonars.projector.source_level"},
    {"sonars.receiver.decimation", "sonars.receiver.decimate"},
    {"sonars.receiver.fs", "sonars.receiver.sample_frequency"},
    {"sonars.receiver.pos", "sonars.receiver.position"},
    {"sonars.receiver.sample_freq", "sonars.receiver.sample_frequency"},
    {"targets.check_geometry", "targets.check_geometries"},
    {"tl.dim", "tl.dimension"},
};

// The order in which the warning lists the old names: the table order with the two receiver
// names "sample_freq" and "pos" in the places of the warning text users know.
constexpr std::array<std::size_t, 29> g_WarningOrder{
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 25, 27, 28};

} // namespace

// Gives out the table itself, not a copy. Row order carries meaning for callers: it decides which
// older name wins when several for one key are given.
const std::vector<SKeyRename>& DeprecatedKeyTable()
{
    return g_RenameTable;
}

// The current key is matched without regard to case and the names come back in table order:
// "sonars.receiver.sample_frequency" gives "sonars.receiver.fs", then
// "sonars.receiver.sample_freq". The result is empty for a key without older names, and also for
// an older name passed in, as no old name in the table is itself a new name.
std::vector<std::string> DeprecatedNamesOf(const std::string& currentKey)
{
    std::vector<std::string> names;
    for (const SKeyRename& rename : g_RenameTable)
    {
        if (CaseInsStringCompare(currentKey, rename.m_NewName))
            names.emplace_back(rename.m_OldName);
    }
    return names;
}

// The current name wins over older ones, and among those the first in table order wins. When none
// is given the current name comes back, so the result does not prove that the key exists.
std::string GivenName(const Config& config, const std::string& currentKey)
{
    if (config.KeyExists(currentKey))
        return currentKey;
    for (const std::string& old : DeprecatedNamesOf(currentKey))
    {
        if (config.KeyExists(old))
            return old;
    }
    return currentKey;
}

std::string FindDeprecatedKeys(const Config* config)
{
    if (config == nullptr)
        return "";
    std::vector<std::string> present;
    // The indices are positions in g_RenameTable, so the two tables must change together: a row
    // appended there is not listed until its index is added here, and a removed row would leave
    // index 28 past the end.
    for (std::size_t index : g_WarningOrder)
    {
        const char* oldName = g_RenameTable[index].m_OldName;
        if (config->KeyExists(oldName))
            present.emplace_back(oldName);
    }
    return ElementsToString(present);
}

// Has to run before NormalizeConfig on the same store, which removes the old names and would leave
// nothing to warn about.
void WarnDeprecatedKeys(const Config* config)
{
    const std::string list = FindDeprecatedKeys(config);
    if (list.empty())
        return;
    LogWarningFmt("Configuration file - The following key name aliases are deprecated: {}. Update your "
                  "configuration file, as these will be removed from a future version of TALVORIN.",
                  list);
}

// The order of the names is their order of preference: the first one present is kept, and each
// later one present is set aside with a warning naming both. With none or just one present nothing
// changes.
void SetAsideOtherNamesGiven(const Config& config, const std::vector<std::string>& names)
{
    const auto taken = std::find_if(names.begin(), names.end(),
                                    [&config](const std::string& name) { return config.KeyPresent(name); });
    if (taken == names.end())
        return;
    // Starting just after the kept name is enough, since the search has shown that every name
    // before it is absent.
    for (auto other = std::next(taken); other != names.end(); ++other)
        if (config.KeyPresent(*other))
            config.SetAside(*other,
                            fmt::format("Configuration file - {} is not used: {}, another name of it, "
                                        "is given and taken",
                                        *other, *taken));
}

// Useful only before NormalizeConfig, which deletes an old name standing beside its current one
// and so leaves no pair to report here.
void SetAsideOtherNamesGiven(const Config& config)
{
    // Each current name with its older names; the receiver's sample frequency is read under its
    // oldest name first.
    std::vector<std::vector<std::string>> keys;
    for (const SKeyRename& rename : DeprecatedKeyTable())
    {
        // Rows sharing a current name need not be neighbours in the table (the receiver's "pos"
        // lies between "fs" and "sample_freq"), so the whole list is searched. The two bathymetry
        // file rows end up as one group: infile, file, filename.
        const auto same = std::find_if(keys.begin(), keys.end(),
                                       [&rename](const std::vector<std::string>& k)
                                       { return k.front() == rename.m_NewName; });
        if (same == keys.end())
            keys.push_back({rename.m_NewName, rename.m_OldName});
        else
            same->push_back(rename.m_OldName);
    }
    // The group is replaced as a whole, so another older name for this key added to the table must
    // be added here too, or it is never set aside.
    for (std::vector<std::string>& names : keys)
        if (names.front() == "sonars.receiver.sample_frequency")
            names = {"sonars.receiver.fs", "sonars.receiver.sample_freq", "sonars.receiver.sample_frequency"};
    // The ping counts of the time-series platforms.
    keys.push_back({"platforms.projector.num_pings", "platforms.projector.npings"});
    // These two pairs are absent from g_RenameTable, so NormalizeConfig does not rename them; the
    // table covers just "platforms.npings".
    keys.push_back({"platforms.receiver.num_pings", "platforms.receiver.npings"});
    for (const std::vector<std::string>& names : keys)
        SetAsideOtherNamesGiven(config, names);
}

// Copies the value to the new key and leaves the old one in place; deleting it is up to
// RenameKeySafe. T has to be the kind the value is stored as.
template <typename T>
bool RenameInternal(Config* config, const std::string& oldKey, const std::string& newKey)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        // The test is whether a value was obtained, not what it is: a stored false, like a 0 in
        // the branches below, is still copied.
        const auto value = config->GetKeyBool(oldKey);
        return value && config->SetKeyBool(newKey, *value);
    }
    else if constexpr (std::is_same_v<T, int>)
    {
        const auto value = config->GetKeyInt(oldKey);
        return value && config->SetKeyInt(newKey, *value);
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        const auto value = config->GetKeyFloat(oldKey);
        return value && config->SetKeyFloat(newKey, *value);
    }
    else if constexpr (std::is_same_v<T, std::string>)
    {
        const auto value = config->GetKeyString(oldKey);
        return value && config->SetKeyString(newKey, *value);
    }
    else if constexpr (std::is_same_v<T, std::vector<int>>)
    {
        const auto value = config->GetKeyIntVector(oldKey);
        return value && config->SetKeyIntVector(newKey, *value);
    }
    else if constexpr (std::is_same_v<T, std::vector<double>>)
    {
        const auto value = config->GetKeyFloatVector(oldKey);
        return value && config->SetKeyFloatVector(newKey, *value);
    }
    else
    {
        // A type without a branch above stops the build here instead of being read as a matrix.
        static_assert(std::is_same_v<T, Eigen::MatrixXd>, "RenameInternal: not a value kind of the store");
        const auto value = config->GetKeyMatrix(oldKey);
        return value && config->SetKeyMatrix(newKey, *value);
    }
}

// The template body is in this source file, so other files can link only to the kinds listed here.
// A new kind needs a branch above, a line here and a case in RenameKeySafe.
template bool RenameInternal<bool>(Config*, const std::string&, const std::string&);
template bool RenameInternal<int>(Config*, const std::string&, const std::string&);
template bool RenameInternal<double>(Config*, const std::string&, const std::string&);
template bool RenameInternal<std::string>(Config*, const std::string&, const std::string&);
template bool RenameInternal<std::vector<int>>(Config*, const std::string&, const std::string&);
template bool RenameInternal<std::vector<double>>(Config*, const std::string&, const std::string&);
template bool RenameInternal<Eigen::MatrixXd>(Config*, const std::string&, const std::string&);

// Never overwrites: when the new key already exists it returns false and both keys stay as they
// are. A missing old key gives false too, so callers check for both cases first.
bool RenameKeySafe(Config* config, const std::string& oldKey, const std::string& newKey)
{
    if (config == nullptr || !config->KeyExists(oldKey) || config->KeyExists(newKey))
        return false;
    // The stored kind picks the matching getter and setter, so that the value keeps its kind under
    // the new name, a whole number staying an int.
    const std::optional<int> kind = config->GetKeyType(oldKey);
    if (!kind)
        return false;
    bool bMoved = false;
    switch (*kind)
    {
    case 0:
        bMoved = RenameInternal<bool>(config, oldKey, newKey);
        break;
    case 1:
        bMoved = RenameInternal<int>(config, oldKey, newKey);
        break;
    case 2:
        bMoved = RenameInternal<double>(config, oldKey, newKey);
        break;
    case 3:
        bMoved = RenameInternal<std::string>(config, oldKey, newKey);
        break;
    case 4:
        bMoved = RenameInternal<std::vector<int>>(config, oldKey, newKey);
        break;
    case 5:
        bMoved = RenameInternal<std::vector<double>>(config, oldKey, newKey);
        break;
    case 6:
        bMoved = RenameInternal<Eigen::MatrixXd>(config, oldKey, newKey);
        break;
    default:
        LogErrorFmt("Internal error - Invalid value in RenameKeySafe");
        return false;
    }
    // The old key is deleted only once the new one is stored; a failed copy therefore loses
    // nothing.
    if (!bMoved)
        return false;
    return config->DeleteKeyIfExists(oldKey);
}

// Rows are applied in table order, and the first failure ends the work with the earlier renames
// kept. A second call finds no old names and changes nothing.
bool NormalizeConfig(Config* config)
{
    if (config == nullptr)
        return false;
    for (const SKeyRename& rename : g_RenameTable)
    {
        if (!config->KeyExists(rename.m_OldName))
            continue;
        // A value under the current name wins and the old one is dropped. This also settles two
        // old names of one key: with both "file" and "filename" given for the bathymetry, "file"
        // becomes "infile", and the next row then finds "infile" present and deletes "filename".
        const bool bDone = config->KeyExists(rename.m_NewName)
                               ? config->DeleteKeyIfExists(rename.m_OldName)
                               : RenameKeySafe(config, rename.m_OldName, rename.m_NewName);
        if (!bDone)
            return false;
    }
    return true;
}

} // namespace talv::config
