// The table of configuration keys the program knows, edit-distance suggestions, and the warning for
// keys a run never used.

#include "config/KnownKeys.h"

#include "config/Config.h"
#include "config/NormalizeConfig.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <string_view>
#include <unordered_set>

namespace talv::config
{

namespace
{

// Keys read or written under their full names. A test of the configuration library checks that
// every full key named in the sources is known, so a key added to the code without being added
// here fails the tests.
constexpr const char* kFullKeys[] = {
    // Top level: the run's name and the sonar-system preset it names.
    "name",
    "system",
    "system_name",
    "calc.apply_signal",
    "calc.bottom_reverb",
    "calc.noise",
    "calc.num_threads",
    "calc.surface_reverb",
    "calc.target_scatter",
    "config.archive",
    "environment.bottom.bathymetry",
    "environment.bottom.bathymetryfile",
    "environment.bottom.bounce_time_limit",
    "environment.bottom.cross_res",
    "environment.bottom.depth",
    "environment.bottom.dim",
    "environment.bottom.dimension",
    "environment.bottom.mainlobe_only",
    "environment.bottom.model",
    "environment.bottom.reverb_mode",
    "environment.bottom.type",
    "environment.grid",
    "environment.model",
    "environment.ssp.depth",
    "environment.ssp.depths",
    "environment.ssp.ssp",
    "environment.surface.model",
    "environment.surface.rain_rate",
    "environment.surface.reverb_mode",
    "environment.surface.temp_diff",
    "environment.surface.wind",
    "environment.volume.marine_density",
    "log.file",
    "log.flush",
    "log.show_elements",
    "log.show_times",
    "log.verbose",
    "noise.file",
    "noise.seed",
    "noise.rand_seed",
    "numerical.occlusion.bathymetry_min_size",
    "numerical.occlusion.bottom_ray_offset",
    "numerical.occlusion.ray_offset",
    "numerical.occlusion.target_ray_offset",
    "numerical.reverb.dot_check",
    "numerical.targets.cull_padding",
    "occlusion.model",
    "output.file",
    "output.split.start_suffix",
    "platforms.altitude",
    "platforms.ins_rate",
    "platforms.model",
    "platforms.vehicle.length",
    "platforms.vehicle.radius",
    "postprocess.agc",
    "postprocess.agcparams.power",
    "postprocess.beamform",
    "postprocess.beamformer.display",
    "postprocess.beamformer.max_angle",
    "postprocess.beamformer.min_angle",
    "postprocess.beamformer.num_angles",
    "postprocess.beamformer.output_file",
    "postprocess.beamformer.pad_along_track",
    "postprocess.beamformer.tvg",
    "postprocess.beamformer.type",
    "postprocess.matchedfilter",
    "postprocess.tr_correction",
    "propagation.angle_inc",
    "propagation.angle_max",
    "propagation.angle_min",
    "propagation.bellhop.beams",
    "propagation.bellhop.time_limit",
    "propagation.bounce_btm_max",
    "propagation.bounce_surf_max",
    "propagation.depth_inc",
    "propagation.eigenrays",
    "propagation.max_target_eigenrays",
    "propagation.model",
    "propagation.range_inc",
    "propagation.range_max",
    "propagation.range_min",
    "propagation.use_attenuation",
    "propagation.write_eigenrays",
    "simulation.config_version",
    "simulation.name",
    "simulation.simulation",
    "simulation.type",
    "targets.culling",
    "targets.display_targets",
    "targets.target_list",
    "tl.recv_depth",
    "tl.type",
    "visualization.ping_files",
    "visualization.target_viewer",
    "visualization.viewer.auto_close",
    "visualization.viewer.lambertian",
    "visualization.viewer.no_calc",
    "visualization.viewer.repeat",
    "visualization.viewer.show_beampattern",
    "visualization.viewer.time_step",
    "visualization.world_viewer",
    // Extra configuration files: any name under `config`.
    "config.*",
};

// Keys read below a prefix, for each prefix that stands for one role.
struct SKeyFamily
{
    std::initializer_list<const char*> m_Prefixes;
    std::initializer_list<const char*> m_Names;
};

const SKeyFamily kFamilies[] = {
    // Transducer arrays and their elements.
    {{"sonars.projector.", "sonars.receiver."},
     {"model",
      "num_elem_hor",
      "num_elem_ver",
      "elem_spacing_hor",
      "elem_spacing_ver",
      "elem_file",
      "elem_width",
      "elem_height",
      "hor_beamwidth",
      "ver_beamwidth",
      "position",
      "pos",
      "bearing",
      "depression",
      "de",
      "side",
      "beampattern.filename",
      "beampattern.min_angle",
      "beampattern.max_angle",
      "beampattern.di_horizontal",
      "beampattern.di_vertical",
      "beampattern_output_file"}},
    // The projector's signal.
    {{"sonars.projector."},
     {"source_level",
      "sl",
      "frequency",
      "freq",
      "bandwidth",
      "bw",
      "signal",
      "chirp_direction",
      "chirp_dir",
      "pulse_length",
      "signal_output_file",
      "window.model",
      "window.cheby_dbdown",
      "window.exponential_tau",
      "window.gaussian_stddev",
      "window.kaiser_alpha",
      "window.taylor_dbdown",
      "window.taylor_nbar",
      "window.tukey_alpha",
      "usersignal.basebanded",
      "usersignal.file",
      "usersignal.signal",
      "usersignal.times"}},
    // The receiver's sampling and channels.
    {{"sonars.receiver."},
     {"fs", "sample_freq", "sample_frequency", "baseband", "decimate", "decimation", "gains", "phases",
      "listening_time"}},
    // Platforms: the imaging platform, and the two platforms of a time series.
    {{"platforms.", "platforms.projector.", "platforms.receiver."},
     {"position",       "start_pos", "pos",    "bearing",      "speed",
      "depth",          "roll",      "pitch",  "yaw",          "path_file",
      "path_api",       "path",      "motion", "ping_times",   "ping_times_file",
      "num_pings",      "npings",    "dping",  "total_travel", "sas_overlap",
      "ping_rate_type", "radius",    "length"}},
    // Sea-floor and sea-surface height fields.
    {{"environment.bottom.bathymetry.", "environment.surface.altimetry."},
     {"model",
      "infile",
      "outfile",
      "display",
      "dx",
      "dy",
      "xmin",
      "xmax",
      "ymin",
      "ymax",
      "seed",
      "rand_seed",
      "sine.height",
      "sine.wavelength",
      "sine.orientation",
      "sine.phase",
      "sine.speed",
      "perlin.height",
      "perlin.frequency",
      "perlin.freq",
      "perlin.octaves"}},
    // Targets, each a group under a name the user chooses.
    {{"targets.*."},
     {"model",          "name",         "position", "pos",          "latitude",  "zref",     "roll",
      "pitch",          "yaw",          "heading",  "maxfacetsize", "subdivide", "specular", "diffuse",
      "diffuse_radius", "diffuse_type", "shadow",   "scale_echo",   "radius",    "ts",       "inner_radius",
      "outer_radius",   "width",        "height",   "depth",        "filename",  "scale",    "recenter",
      "color",          "points"}},
};

// Which run types read which keys: a rule names a key, or a group ending in "." for every key below
// it; the longest rule that covers a key holds, and a key no rule covers is read by every run type.
// Keys are named by their current names (an older name follows its current one).
struct SRunRule
{
    const char* m_Key;
    unsigned m_Runs;
};

constexpr unsigned kRay = eRunRayTrace;
constexpr unsigned kEig = eRunEigenray;
constexpr unsigned kTL = eRunTransmissionLoss;
constexpr unsigned kImg = eRunImaging;
constexpr unsigned kTS = eRunTimeSeries;
constexpr unsigned kAll = eRunAll;
constexpr unsigned kNone = 0U;

constexpr SRunRule kRunRules[] = {
    // The echo calculations: a time series computes the direct arrival between its platforms.
    {"calc.", kImg | kTS},
    {"calc.bottom_reverb", kImg},
    {"calc.surface_reverb", kImg},
    {"calc.target_scatter", kImg},
    {"log.show_elements", kImg},
    {"output.split.", kImg},
    // A range profile of the floor; an imaging run refuses one and takes a height field instead.
    {"environment.bottom.bathymetryfile", kRay | kEig | kTL | kTS},
    {"environment.bottom.bathymetry.", kImg},
    {"environment.bottom.bathymetry.ripples.", kNone},
    {"environment.bottom.cross_res", kImg},
    {"environment.bottom.reverb_mode", kImg},
    {"environment.bottom.mainlobe_only", kImg},
    {"environment.bottom.reflectivity_map", kNone},
    {"environment.location.", kNone},
    {"environment.volume.", kNone},
    {"environment.surface.wind", kImg | kTS},
    {"environment.surface.rain_rate", kImg | kTS},
    {"environment.surface.temp_diff", kImg | kTS},
    {"environment.surface.reverb_mode", kImg},
    {"environment.surface.altimetry.", kImg},
    {"noise.", kImg | kTS},
    {"numerical.", kImg},
    {"occlusion.", kImg},
    // The imaging platform; the two platforms of a time series have groups of their own.
    {"platforms.", kImg},
    {"platforms.depth", kImg | kTS},
    {"platforms.altitude", kImg | kTS},
    {"platforms.sas_overlap", kImg | kTS},
    {"platforms.model", kNone},
    {"platforms.radius", kNone},
    {"platforms.length", kNone},
    {"platforms.projector.", kTS},
    {"platforms.receiver.", kTS},
    {"postprocess.", kImg},
    {"propagation.depth_inc", kTL | kImg},
    {"propagation.eigenrays", kImg},
    {"propagation.write_eigenrays", kImg | kTS},
    // The arrays, their signal and sampling; a ray trace, eigenray or transmission-loss run reads only its
    // point source (and an eigenray run its receiver's place).
    {"sonars.", kImg | kTS},
    {"sonars.projector.model", kAll},
    {"sonars.projector.position", kAll},
    {"sonars.projector.source_level", kAll},
    {"sonars.projector.frequency", kAll},
    {"sonars.projector.bandwidth", kAll},
    {"sonars.receiver.position", kEig | kImg | kTS},
    {"sonars.receiver.listening_time", kNone},
    {"targets.", kImg},
    {"tl.", kTL},
    {"visualization.", kImg},
};

std::vector<std::string> BuildPatterns()
{
    std::vector<std::string> patterns(std::begin(kFullKeys), std::end(kFullKeys));
    for (const SKeyFamily& family : kFamilies)
        for (const char* prefix : family.m_Prefixes)
            for (const char* name : family.m_Names)
                patterns.push_back(std::string(prefix) + name);
    // Deprecated names are still read, and their current names with them.
    for (const SKeyRename& rename : DeprecatedKeyTable())
    {
        patterns.emplace_back(rename.m_OldName);
        patterns.emplace_back(rename.m_NewName);
    }
    std::vector<std::string> unique;
    for (std::string& p : patterns)
        if (std::find(unique.begin(), unique.end(), p) == unique.end())
            unique.push_back(std::move(p));
    return unique;
}

const std::vector<std::vector<std::string>>& SplitPatterns()
{
    static const std::vector<std::vector<std::string>> split = []
    {
        std::vector<std::vector<std::string>> out;
        for (const std::string& p : KnownKeyPatterns())
            out.push_back(SplitString(p, '.'));
        return out;
    }();
    return split;
}

// The first `count` components of the pattern match those of the key.
bool PrefixMatches(const std::vector<std::string>& pattern, const std::vector<std::string>& key,
                   std::size_t count)
{
    if (pattern.size() < count || key.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (pattern[i] != "*" && pattern[i] != key[i])
            return false;
    return true;
}

std::string Join(const std::vector<std::string>& parts, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i)
    {
        if (i > 0)
            out += '.';
        out += parts[i];
    }
    return out;
}

// How far a text may be from a known name and still be taken for a misspelling of it.
std::size_t CloseEnough(const std::string& text)
{
    return std::max<std::size_t>(2, text.size() / 3);
}

// The shortest group of the key whose name no known key lies below; empty when every group of the
// key is known (the key itself is then the unknown name).
std::string UnknownGroupOf(const std::string& key)
{
    const std::vector<std::string> parts = SplitString(key, '.');
    for (std::size_t depth = 1; depth < parts.size(); ++depth)
    {
        const std::string group = Join(parts, depth);
        if (!IsKnownGroup(group))
            return group;
    }
    return {};
}

std::string WarningText(const char* what, const std::string& name, const std::optional<std::string>& near)
{
    return NotUsedText("Configuration file", what, name, near);
}

} // namespace

std::string NotUsedText(const std::string& source, const char* what, const std::string& name,
                        const std::optional<std::string>& near)
{
    if (near)
        return fmt::format("{} - {} {} was not used (did you mean {}?)", source, what, name, *near);
    return fmt::format("{} - {} {} was not used", source, what, name);
}

const std::vector<std::string>& KnownKeyPatterns()
{
    static const std::vector<std::string> patterns = BuildPatterns();
    return patterns;
}

bool IsKnownKey(const std::string& key)
{
    const std::vector<std::string> parts = SplitString(StringToLower(key), '.');
    return std::any_of(SplitPatterns().begin(), SplitPatterns().end(),
                       [&](const std::vector<std::string>& p)
                       { return p.size() == parts.size() && PrefixMatches(p, parts, parts.size()); });
}

bool IsKnownGroup(const std::string& group)
{
    const std::vector<std::string> parts = SplitString(StringToLower(group), '.');
    return std::any_of(SplitPatterns().begin(), SplitPatterns().end(),
                       [&](const std::vector<std::string>& p)
                       { return p.size() > parts.size() && PrefixMatches(p, parts, parts.size()); });
}

std::size_t EditDistance(const std::string& a, const std::string& b)
{
    // Optimal string alignment: three rows of the dynamic-programming table.
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j)
        {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

namespace
{

// The index of the candidate nearest to the text, the first of equally near ones, when it lies within
// `limit` edits; the text itself is no suggestion, nor is a candidate that shares no letter with it in
// place (every letter replaced: "B" for "A").
std::optional<std::size_t> Nearest(const std::string& text, const std::vector<std::string>& candidates,
                                   std::size_t limit)
{
    std::optional<std::size_t> best;
    std::size_t bestDistance = limit + 1;
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        const std::size_t distance = EditDistance(text, candidates[i]);
        if (distance > 0 && distance < bestDistance && distance < std::max(text.size(), candidates[i].size()))
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// The candidate at the index, if any.
std::optional<std::string> At(const std::vector<std::string>& candidates, std::optional<std::size_t> index)
{
    return index ? std::optional<std::string>(candidates[*index]) : std::nullopt;
}

} // namespace

std::optional<std::string> NearestName(const std::string& text, const std::vector<std::string>& names,
                                       bool bFoldCase)
{
    if (!bFoldCase)
        return At(names, Nearest(text, names, CloseEnough(text)));
    std::vector<std::string> folded;
    for (const std::string& name : names)
        folded.push_back(StringToLower(name));
    return At(names, Nearest(StringToLower(text), folded, CloseEnough(text)));
}

std::optional<std::string> SuggestKey(const std::string& key)
{
    const std::string lower = StringToLower(key);
    const std::vector<std::string> parts = SplitString(lower, '.');
    std::vector<std::string> candidates;
    for (std::vector<std::string> pattern : SplitPatterns())
    {
        // A name the user chooses stands as the key has it.
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] == "*")
                pattern[i] = i < parts.size() ? parts[i] : pattern[i];
        candidates.push_back(Join(pattern, pattern.size()));
    }
    return At(candidates, Nearest(lower, candidates, CloseEnough(parts.empty() ? lower : parts.back())));
}

std::optional<std::string> SuggestMovedKey(const std::string& key)
{
    const std::vector<std::string> parts = SplitString(StringToLower(key), '.');
    if (parts.empty())
        return std::nullopt;
    // Known keys of another group with the same last name; a name the user chooses reads "<name>".
    std::vector<std::string> candidates;
    for (std::vector<std::string> pattern : SplitPatterns())
    {
        if (pattern.back() != parts.back() || pattern.size() < 2)
            continue;
        for (std::string& part : pattern)
            if (part == "*")
                part = "<name>";
        candidates.push_back(Join(pattern, pattern.size()));
    }
    // The nearest of them as a whole: a ping count put in the calculation group is pointed to the
    // imaging platform's key rather than to a time-series platform's key of the same name.
    return At(candidates,
              Nearest(StringToLower(key), candidates, std::numeric_limits<std::size_t>::max() - 1));
}

std::optional<std::string> SuggestGroup(const std::string& group)
{
    const std::vector<std::string> parts = SplitString(StringToLower(group), '.');
    if (parts.empty())
        return std::nullopt;
    const std::size_t depth = parts.size();
    std::set<std::string> siblings;
    for (const std::vector<std::string>& pattern : SplitPatterns())
    {
        // Groups of the same parent: known keys with more components than the group.
        if (pattern.size() > depth && PrefixMatches(pattern, parts, depth - 1) && pattern[depth - 1] != "*")
            siblings.insert(pattern[depth - 1]);
    }
    const std::vector<std::string> candidates(siblings.begin(), siblings.end());
    const std::optional<std::string> best =
        At(candidates, Nearest(parts.back(), candidates, CloseEnough(parts.back())));
    if (!best)
        return std::nullopt;
    std::vector<std::string> named = parts;
    named.back() = *best;
    return Join(named, named.size());
}

std::vector<std::string> UnusedKeyWarnings(const Config& config, bool bSetUpDone)
{
    std::vector<std::string> warnings;
    // A key a preset added, which the run's own files did not give, is no key of the user's to name: the
    // preset holds keys for every kind of run.
    for (const ConfigPair& pair : config.GetAllKeys())
        if (std::string warning = config.SetAsideWarning(pair.first);
            !warning.empty() && config.PresetOf(pair.first).empty())
            warnings.push_back(std::move(warning));
    const std::vector<std::string> unused = config.UnusedKeys();
    const std::string run = config.RunName();
    std::vector<std::string> unknown;
    std::vector<std::string> idle;
    for (const std::string& key : unused)
    {
        if (!config.SetAsideWarning(key).empty())
            continue;
        const std::string preset = config.PresetOf(key);
        if (!IsKnownKey(key))
        {
            if (preset.empty())
                unknown.push_back(key);
            else
                warnings.push_back(NotUsedText("System preset " + preset, "Key", key, SuggestKey(key)));
        }
        else if (!preset.empty())
            continue;
        else if (const std::string reason = config.NotReadReason(key); !reason.empty())
            warnings.push_back(WarningText("Key", key, std::nullopt) + ": " + reason);
        // The set-up read every key it acts on: a known key it passed over is idle in this run. After a
        // set-up that stopped part-way, what it did not reach says nothing.
        else if (bSetUpDone && !run.empty())
            idle.push_back(fmt::format("Configuration file - {} is not used by this {} run", key, run));
    }
    warnings.insert(warnings.end(), idle.begin(), idle.end());

    // Each unknown group is looked at once, through the sorted keys below it: a group of n unused
    // keys is reported in time that grows with n, not with its square.
    const std::unordered_set<std::string> unknownKeys(unknown.begin(), unknown.end());
    std::vector<std::string> allKeys;
    std::map<std::string, bool> groupAllUnused;
    for (const std::string& key : unknown)
    {
        const std::string group = UnknownGroupOf(key);
        if (!group.empty())
        {
            const auto [allUnused, bNew] = groupAllUnused.try_emplace(group, true);
            if (!bNew && allUnused->second)
                continue; // reported
            if (bNew)
            {
                if (allKeys.empty())
                {
                    for (ConfigPair& pair : config.GetAllKeys())
                        allKeys.push_back(std::move(pair.first));
                    std::sort(allKeys.begin(), allKeys.end());
                }
                // One warning for the group, unless the run read or wrote a key below it.
                const std::string below = group + ".";
                for (auto it = std::lower_bound(allKeys.begin(), allKeys.end(), below);
                     it != allKeys.end() && it->compare(0, below.size(), below) == 0; ++it)
                {
                    if (unknownKeys.count(*it) == 0)
                    {
                        allUnused->second = false;
                        break;
                    }
                }
                if (allUnused->second)
                {
                    warnings.push_back(WarningText("Group", group, SuggestGroup(group)));
                    continue;
                }
            }
        }
        // A known key put in the wrong group is pointed to its group before a misspelling is looked for.
        const std::optional<std::string> moved = SuggestMovedKey(key);
        warnings.push_back(WarningText("Key", key, moved ? moved : SuggestKey(key)));
    }
    return warnings;
}

SGroupSplit SplitGroup(const std::vector<SGroupKey>& keys)
{
    SGroupSplit split;
    for (const SGroupKey& key : keys)
        (key.m_bGiven ? split.m_Given : split.m_Missing).push_back(key.m_Key);
    return split;
}

std::string JoinKeys(const std::vector<std::string>& keys)
{
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i)
        out += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + keys[i];
    return out;
}

bool WarnPartialGroup(const std::vector<SGroupKey>& keys, const std::string& whole)
{
    const SGroupSplit split = SplitGroup(keys);
    if (!split.Partial())
        return true;
    const bool one = split.m_Given.size() == 1;
    LogWarningFmt("Configuration file - {} {} {} not used: given without {}; give {}", one ? "Key" : "Keys",
                  JoinKeys(split.m_Given), one ? "was" : "were", JoinKeys(split.m_Missing), whole);
    return false;
}

const char* RunTypeName(eRunType run)
{
    switch (run)
    {
    case eRunRayTrace:
        return "Ray Trace";
    case eRunEigenray:
        return "Eigenray";
    case eRunTransmissionLoss:
        return "Transmission Loss";
    case eRunImaging:
        return "Imaging";
    case eRunTimeSeries:
        return "Time Series";
    default:
        return "";
    }
}

unsigned RunTypesReading(const std::string& key)
{
    if (!IsKnownKey(key))
        return eRunAll;
    std::string current = StringToLower(key);
    for (const SKeyRename& rename : DeprecatedKeyTable())
        if (current == rename.m_OldName)
            current = rename.m_NewName;
    std::size_t longest = 0;
    unsigned runs = eRunAll;
    for (const SRunRule& rule : kRunRules)
    {
        const std::string_view name = rule.m_Key;
        const bool covers = name.back() == '.' ? current.starts_with(name) : current == name;
        if (covers && name.size() > longest)
        {
            longest = name.size();
            runs = rule.m_Runs;
        }
    }
    return runs;
}

std::string NotUsedByRunText(const std::string& key, eRunType run)
{
    const std::string_view name = RunTypeName(run);
    const bool vowel =
        !name.empty() && std::string_view("AEIOU").find(name.front()) != std::string_view::npos;
    return fmt::format("{} is not used by {} {} run", key, vowel ? "an" : "a", name);
}

void SetAsideKeysNotReadBy(const Config& config, eRunType run)
{
    config.NoteRunName(RunTypeName(run));
    for (const ConfigPair& pair : config.GetAllKeys())
        if ((RunTypesReading(pair.first) & run) == 0)
            config.SetAside(pair.first, "Configuration file - " + NotUsedByRunText(pair.first, run));
}

void WarnUnusedKeys(const Config& config, bool bSetUpDone)
{
    if (!config.TakeUnusedKeysReport())
        return;
    for (const std::string& warning : UnusedKeyWarnings(config, bSetUpDone))
        LogWarningFmt("{}", warning);
}

} // namespace talv::config
