// The files a run writes and reads, and the check that no output replaces a file the run reads or
// another output, and that each can be written.

#include "simulation/setup/RunOutputs.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/LoadSystem.h"
#include "config/NormalizeConfig.h"
#include "config/UserConfig.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/StringUtilities.h"
#include "core/os/OS.h"
#include "environment/BottomBounce.h"
#include "propagation/Bellhop.h"
#include "simulation/Simulation.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/PostProcessSetup.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <variant>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talv
{

namespace
{

// The result file as the engines read it: `output.file`, then its older name, else the default.
std::optional<std::string> ResultFile(const config::Config& config, const char* fallback)
{
    const auto name = config.GetKeyFilenameNoCheck("output.file", "simulation.output_file");
    if (!name)
        return fallback != nullptr ? std::optional<std::string>(fallback) : std::nullopt;
    if (CaseInsStringCompare(*name, "none"))
        return std::nullopt;
    return name;
}

std::string LogName(const config::Config& config)
{
    return config.GetKeyFilenameNoCheck(std::string("log.file")).value_or(DEFAULT_LOG_FILE_NAME);
}

namespace fs = std::filesystem;

// Keys whose files the run writes; every other key naming an existing file names one it reads.
constexpr const char* kOutputKeys[] = {
    "log.file",
    "config.archive",
    "output.file",
    "simulation.output_file",
    "postprocess.beamformer.output_file",
    "sonars.projector.signal_output_file",
    "sonars.projector.beampattern_output_file",
    "sonars.receiver.beampattern_output_file",
    "environment.bottom.bathymetry.outfile",
    "environment.surface.altimetry.outfile",
};

bool IsOutputKey(const std::string& key)
{
    for (const char* output : kOutputKeys)
        if (key == output)
            return true;
    return false;
}

// The files read before the configuration's own keys are: the user's settings as found, every preset
// loaded from the folder "systems", and the outside programs the run starts (Bellhop as it is looked for:
// in the working folder, then in BELLHOP_PATH; BOUNCE on PATH). Only those that exist are listed.
std::vector<config::SReadFile> StartUpInputs(const config::Config& config)
{
    std::vector<config::SReadFile> inputs;
    if (const std::string user = config::UserConfig::FoundFile(); !user.empty())
        inputs.push_back({"the user settings read at start-up", user});
    for (const systems::SystemConfig& preset : systems::g_SystemConfigs)
        inputs.push_back({"a preset of the folder systems", preset.m_Filename});

    std::vector<std::string> programs;
    if (CaseInsStringCompare(config.GetKeyString("propagation.model").value_or(""), "bellhop"))
    {
        const char* bellhop = prop::Bellhop::kExecutableName;
        programs.emplace_back(bellhop);
        if (const char* folder = std::getenv("BELLHOP_PATH"); folder != nullptr && *folder != '\0')
        {
            programs.emplace_back(folder);
            programs.push_back(AppendFileToFolder(folder, bellhop));
        }
    }
    if (CaseInsStringCompare(config.GetKeyString("environment.bottom.model").value_or(""), "BOUNCE"))
    {
        if (const auto found = os::FindProgram(BottomBOUNCE::kProgramName))
            programs.push_back(*found);
    }
    for (const std::string& program : programs)
    {
        std::error_code ec;
        if (fs::is_regular_file(PathFromName(program), ec))
            inputs.push_back({"the program the run starts", program});
    }
    return inputs;
}

// The run may read the key: its name is known and the run did not set it aside as unused.
bool RunMayRead(const config::Config& config, const std::string& key)
{
    return config::IsKnownKey(key) && config.SetAsideWarning(key).empty();
}

// Every existing regular file a key the run may read (other than an output key) names, with the key.
std::vector<config::SReadFile> KeyNamedInputs(const config::Config& config)
{
    std::vector<config::SReadFile> inputs;
    for (const config::ConfigPair& pair : config.GetAllKeys())
    {
        const std::string* text = std::get_if<std::string>(&pair.second);
        if (text == nullptr || text->empty() || IsOutputKey(pair.first) || !RunMayRead(config, pair.first))
            continue;
        const std::string name = config::ReplaceEscapes(*text);
        std::error_code ec;
        if (fs::is_regular_file(PathFromName(name), ec))
            inputs.push_back({pair.first, name});
    }
    return inputs;
}

// The files the run reads besides the configuration: those the store recorded (included, merged, the
// other configurations of a folder run), the start-up files and every existing regular file a key other
// than an output key names. The values are taken from the store as a whole, so no key is marked as read.
std::vector<config::SReadFile> RunInputs(const config::Config& config)
{
    std::vector<config::SReadFile> inputs = config.ReadFiles();
    for (std::vector<config::SReadFile> more : {StartUpInputs(config), KeyNamedInputs(config)})
        inputs.insert(inputs.end(), more.begin(), more.end());
    return inputs;
}

// The first key not set aside (nor an output key) whose text names an existing object that is neither a
// regular file nor a folder, as "{name} ... ({key})": a pipe would be waited on for ever and a device read
// without end, so neither is opened. Empty when there is none.
std::string NotRegularInput(const config::Config& config)
{
    for (const config::ConfigPair& pair : config.GetAllKeys())
    {
        const std::string* text = std::get_if<std::string>(&pair.second);
        if (text == nullptr || text->empty() || IsOutputKey(pair.first) ||
            !config.SetAsideWarning(pair.first).empty())
            continue;
        const std::string name = config::ReplaceEscapes(*text);
        if (IsSpecialFile(name))
            return fmt::format("{} is not a regular file (a pipe or a device is not read) ({})", name,
                               pair.first);
    }
    return std::string();
}

// True when `text` is `pattern` with each '#' standing for one or more digits.
bool FitsPattern(std::string_view text, std::string_view pattern)
{
    std::size_t i = 0;
    for (const char c : pattern)
    {
        if (c == '#')
        {
            const std::size_t start = i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0)
                ++i;
            if (i == start)
                return false;
        }
        else if (i < text.size() && text[i] == c)
            ++i;
        else
            return false;
    }
    return i == text.size();
}

// True when the file `name` is one the output writes: the same file, or for a numbered output a file
// of the working folder whose name fits it.
bool Writes(const SRunOutput& output, const std::string& name)
{
    if (!output.m_bNumbered)
        return SameFile(output.m_Name, name);
    const fs::path p = ResolvedFile(name);
    return !p.empty() && p.parent_path() == ResolvedFile(".") &&
           FitsPattern(p.filename().string(), output.m_Name);
}

// The name as messages show it: a numbered one with "<n>" for its numbers.
std::string ShownName(const SRunOutput& output)
{
    if (!output.m_bNumbered)
        return output.m_Name;
    std::string shown;
    for (const char c : output.m_Name)
        shown += c == '#' ? std::string("<n>") : std::string(1, c);
    return shown;
}

bool Collide(const SRunOutput& a, const SRunOutput& b)
{
    if (a.m_bNumbered && b.m_bNumbered)
        return false; // the numbered families never share a name
    return a.m_bNumbered ? Writes(a, b.m_Name) : Writes(b, a.m_Name);
}

bool CanWriteIn(const fs::path& folder)
{
#ifdef _WIN32
    return _waccess(folder.c_str(), 2) == 0;
#else
    return access(folder.c_str(), W_OK) == 0;
#endif
}

// The log may be discarded on purpose: the null device is the one file that is not regular and still
// accepted, and only as the log.
bool IsNullDeviceLog(const SRunOutput& output, const fs::path& file)
{
#ifdef _WIN32
    (void)output;
    (void)file;
    return false;
#else
    // `file` has its links followed: a link to the null device counts as the device.
    return output.m_Key == "log.file" && file == fs::path("/dev/null");
#endif
}

// The longest file name the file system of `folder` takes (255 bytes where it cannot tell).
std::size_t NameMax(const fs::path& folder)
{
#ifdef _WIN32
    (void)folder;
    return 255;
#else
    const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
#endif
}

// True when `file` in `folder` belongs to another user and the folder is shared with the sticky bit set
// (as /tmp is): only the file's owner, the folder's owner or the administrator may replace it there, so
// the finished output could not be moved over it.
bool OthersFileInStickyFolder(const fs::path& file, const fs::path& folder)
{
#ifdef _WIN32
    (void)file;
    (void)folder;
    return false;
#else
    struct stat folderStat
    {
    };
    struct stat fileStat
    {
    };
    if (stat(folder.c_str(), &folderStat) != 0 || (folderStat.st_mode & S_ISVTX) == 0 ||
        stat(file.c_str(), &fileStat) != 0)
        return false;
    const uid_t user = geteuid();
    return user != 0 && fileStat.st_uid != user && folderStat.st_uid != user;
#endif
}

// Why the output cannot be written, or empty: a name that is empty, one of the form of the hidden files
// the program writes beside its outputs, a link in a loop, a folder or another file that is not regular
// (a pipe, a device, a socket: the output would be renamed over it or block the run), another user's
// file in a shared (sticky) folder, a name (or its partial file's name) longer than the file system
// takes, a folder that does not exist (the result file's folders are made by the run: then the nearest
// existing one must be writable), or one that cannot be written. Through a link the file it points to
// counts, and its folder, where the partial file is written. Nothing is opened: a pipe would block.
std::string WhyNotWritable(const SRunOutput& output)
{
    if (output.m_bNumbered)
        return std::string();
    if (output.m_Name.empty())
        return "names no file";
    std::error_code ec;
    (void)fs::absolute(PathFromName(output.m_Name), ec);
    if (ec)
        return "is not a file name";
    const fs::path file = OutputTarget(output.m_Name);
    for (const fs::path& name : {PathFromName(output.m_Name).filename(), file.filename()})
    {
        if (os::ParseOwnHiddenName(name.string()))
            return fmt::format("has the form of the hidden files the program writes beside its outputs "
                               "(\".{{name}}.partial-{{process}}-{{n}}\" and the like: {})",
                               name.string());
    }
    if (fs::is_symlink(fs::symlink_status(file, ec)))
        return "is a link in a loop";
    const fs::file_status status = fs::status(file, ec);
    if (ec && ec.value() == ELOOP)
        return "is a link in a loop";
    if (fs::is_directory(status))
        return "is a folder";
    if (fs::exists(status) && !fs::is_regular_file(status))
        return IsNullDeviceLog(output, file) ? std::string()
                                             : "is not a regular file (a pipe, a device or a socket)";
    if (fs::exists(status) && !CanWriteIn(file))
        return "cannot be written";
    const bool bFoldersMade = output.m_Key == "output.file";
    fs::path folder = file.parent_path();
    while (!folder.empty() && !fs::exists(folder, ec) && bFoldersMade && folder != folder.parent_path())
        folder = folder.parent_path();
    if (!fs::exists(folder, ec))
    {
        // Through a link the folder missing is the one the link leads to, not the link's own.
        if (fs::is_symlink(fs::symlink_status(PathFromName(output.m_Name), ec)))
            return fmt::format("is a link to \"{}\", in a folder that does not exist ({})", file.string(),
                               folder.string());
        return "is in a folder that does not exist";
    }
    if (!fs::is_directory(folder, ec))
        return "is below a file that is not a folder";
    if (!CanWriteIn(folder))
        return "is in a folder that cannot be written";
    if (fs::exists(status) && OthersFileInStickyFolder(file, file.parent_path()))
        return "belongs to another user in a shared folder (with the sticky bit), where this user cannot "
               "replace it";
    const std::size_t nameMax = NameMax(folder);
    if (file.filename().string().size() > nameMax)
        return fmt::format("is a name longer than the {} bytes its file system takes", nameMax);
    if (PartialFileFor(file).filename().string().size() > nameMax)
        return fmt::format("would be written aside under a name longer than the {} bytes its file system "
                           "takes (a shorter extension would do)",
                           nameMax);
    return std::string();
}

// The files of the working folder that a numbered output would write over, as outputs of their own: each
// must be writable like any other.
std::vector<SRunOutput> ExistingNumbered(const SRunOutput& output)
{
    std::vector<SRunOutput> found;
    std::error_code ec;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (FitsPattern(name, output.m_Name))
            found.push_back({output.m_Key, name});
    }
    return found;
}

// True when the two regular files hold the same bytes.
bool SameContents(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    ReadStream fa(a, std::ios::binary);
    ReadStream fb(b, std::ios::binary);
    std::array<char, 65536> ba{};
    std::array<char, 65536> bb{};
    while (fa && fb)
    {
        fa.read(ba.data(), ba.size());
        fb.read(bb.data(), bb.size());
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return fa.eof() && fb.eof();
}

// A kept earlier file is the only copy of the earlier output when the output's name no longer holds it:
// the killed run had already moved its new file there.
bool OnlyCopyOfEarlier(const fs::path& earlier, const fs::path& target)
{
    std::error_code ec;
    if (!fs::exists(target, ec))
        return true;
    if (fs::equivalent(earlier, target, ec))
        return false;
    return !SameContents(earlier, target);
}

// The names of a list as a note shows them: all of a few, else the first few and how many more.
std::string FewNames(const std::vector<std::string>& names)
{
    constexpr std::size_t kShown = 8;
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
        list += (list.empty() ? "" : ", ") + names[i];
    if (names.size() > kShown)
        list += fmt::format(" and {} more", names.size() - kShown);
    return list;
}

// Names, in one note, the hidden files and folders beside the outputs (the numbered families' included)
// that runs of these outputs left behind (the process that made them no longer runs: it was killed, or
// the system refused a removal): partial files, earlier outputs kept during a move, the working folders
// of Bellhop and BOUNCE. An
// earlier output that is the only copy left of it is named as such. Removing them is the user's choice.
void NoteLeftovers(const std::vector<SRunOutput>& outputs)
{
    std::vector<std::string> leftovers;
    std::vector<std::string> onlyCopies;
    std::set<fs::path> seen;
    for (const SRunOutput& output : outputs)
    {
        if (output.m_Name.empty())
            continue;
        // A numbered family lives in the working folder; its hidden files are matched by the pattern.
        const fs::path target =
            output.m_bNumbered ? ResolvedFile(".") / output.m_Name : OutputTarget(output.m_Name);
        const fs::path folder = target.parent_path();
        const std::string stem = target.stem().string().substr(0, 160);
        const std::string extension = target.extension().string();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        {
            const std::string name = it->path().filename().string();
            const auto parts = os::ParseOwnHiddenName(name);
            if (!parts)
                continue;
            const bool bFolder = parts->m_What == "bellhop" || parts->m_What == "bounce";
            const bool bMatches =
                output.m_bNumbered
                    ? !bFolder && FitsPattern(parts->m_Stem + parts->m_Extension, output.m_Name)
                    : parts->m_Stem == stem && (bFolder || parts->m_Extension == extension);
            if (!bMatches || os::HiddenNameOwnerRuns(*parts) || !seen.insert(it->path()).second)
                continue;
            const std::string shown = (folder / name).string() + (bFolder ? "/" : "");
            leftovers.push_back(shown);
            if (parts->m_What == "earlier" &&
                OnlyCopyOfEarlier(it->path(), folder / (parts->m_Stem + parts->m_Extension)))
                onlyCopies.push_back(shown);
        }
    }
    if (leftovers.empty())
        return;
    const std::string found =
        fmt::format("Output files - left beside this run's outputs by a run that no longer runs: {} ({} in "
                    "all); they are no result of this run",
                    FewNames(leftovers), leftovers.size());
    if (onlyCopies.empty())
        LogNote("{} and may be removed", found);
    else
        LogNote("{}, and {} of them {} the only copy left of an earlier output, which that run had already "
                "replaced (rename it over its output to have the earlier file back): {}",
                found, onlyCopies.size(), onlyCopies.size() == 1 ? "is" : "are", FewNames(onlyCopies));
}

// The error for an output that replaces a file the run reads, or empty when it does not.
std::string ReplacedInput(const SRunOutput& output, const std::string& configFile,
                          const std::vector<config::SReadFile>& inputs)
{
    if (Writes(output, configFile))
        return fmt::format(
            "Output files - {} ({}) is the configuration being run; the run would overwrite it", output.m_Key,
            ShownName(output));
    for (const config::SReadFile& input : inputs)
    {
        if (Writes(output, input.m_Name))
            return fmt::format(
                "Output files - {} ({}) is a file the run reads ({}: {}); the run would overwrite it",
                output.m_Key, ShownName(output), input.m_What, input.m_Name);
    }
    return std::string();
}

void AddBellhopFiles(std::vector<SRunOutput>& outputs, const std::string& key, const std::string& base,
                     std::initializer_list<const char*> extensions)
{
    for (const char* extension : extensions)
        outputs.push_back({key, base + extension});
}

} // namespace

std::vector<SRunOutput> RunOutputs(const config::Config& config, std::uint32_t simType)
{
    std::vector<SRunOutput> outputs;
    outputs.push_back({"log.file", LogName(config)});
    if (const auto archive = config.GetKeyString("config.archive"))
        outputs.push_back({"config.archive", *archive});

    const char* fallback = nullptr;
    switch (simType)
    {
    case eSimRayTrace:
        fallback = kRayTraceFile;
        break;
    case eSimEigenray:
        fallback = kEigenraysFile;
        break;
    case eSimTransmissionLoss:
        fallback = kTransmissionLossFile;
        break;
    default:
        break;
    }
    const std::optional<std::string> result = ResultFile(config, fallback);
    const std::string resultKey =
        config.KeyExists("output.file") || !config.KeyExists("simulation.output_file")
            ? "output.file"
            : "simulation.output_file";
    const bool bellhop =
        CaseInsStringCompare(config.GetKeyString("propagation.model").value_or(""), "bellhop");
    const bool bellhopWritesResult = bellhop && (simType == eSimRayTrace || simType == eSimTransmissionLoss);
    if (result && !bellhopWritesResult)
        outputs.push_back({resultKey, *result});

    if (simType == eSimImaging)
    {
        if (const SPostProcessKeys post = ReadPostProcessKeys(config, false); post.m_bBeamform)
            outputs.push_back({"postprocess.beamformer.output_file", post.ImageFile()});
    }
    if (simType == eSimImaging || simType == eSimTimeSeries)
    {
        if (const auto signal = config.GetKeyString("sonars.projector.signal_output_file");
            signal && !signal->empty())
            outputs.push_back({"sonars.projector.signal_output_file", *signal});
    }
    for (const char* key :
         {"sonars.projector.beampattern_output_file", "sonars.receiver.beampattern_output_file"})
    {
        if (const auto dump = config.GetKeyString(key))
            outputs.push_back({key, *dump});
    }

    // Height maps written by the sea floor and the sea surface of an imaging run.
    for (const char* key : {"environment.bottom.bathymetry.outfile", "environment.surface.altimetry.outfile"})
    {
        if (simType != eSimImaging)
            break;
        if (const auto map = config.GetKeyString(key); map && !map->empty())
            outputs.push_back({key, *map});
    }

    // Diagnostic files of fixed names in the working folder: the eigenray tables, the ping maps, BOUNCE's
    // files.
    if ((simType == eSimImaging || simType == eSimTimeSeries) &&
        config.GetKeyBool("propagation.write_eigenrays").value_or(false))
    {
        const char* key = "propagation.write_eigenrays";
        if (simType == eSimImaging)
        {
            outputs.push_back({key, "TgtEigenrays-#.txt", true});
            for (const char* table : {"BtmEigenrays.txt", "SrfEigenrays.txt", "Eigenrays-2D.txt"})
                outputs.push_back({key, table});
        }
        else if (simType == eSimTimeSeries)
            outputs.push_back({key, "Eigenrays-#-#.txt", true});
    }
    if (simType == eSimImaging && config.GetKeyBool("visualization.ping_files").value_or(false))
    {
        const char* key = "visualization.ping_files";
        outputs.push_back({key, "VisualizationX.txt"});
        outputs.push_back({key, "VisualizationY.txt"});
        outputs.push_back({key, "VisualizationMap-#.txt", true});
    }
    if (CaseInsStringCompare(config.GetKeyString("environment.bottom.model").value_or(""), "BOUNCE"))
        AddBellhopFiles(outputs, "environment.bottom.model", "BOUNCE-Bottom", {".env", ".prt", ".brc"});

    // Bellhop's inputs and outputs: in place of the result file of a ray or transmission-loss run (its
    // base with Bellhop's extensions), under one fixed base for the eigenray searches of the others.
    if (bellhopWritesResult && result)
        AddBellhopFiles(outputs, resultKey, RemoveExtension(*result),
                        {".env", ".bty", ".brc", ".prt", simType == eSimRayTrace ? ".ray" : ".shd"});
    else if (bellhop && !bellhopWritesResult)
        AddBellhopFiles(outputs, "propagation.model", "Bellhop-Eigenray",
                        {".env", ".bty", ".brc", ".prt", ".arr"});
    return outputs;
}

bool OutputsDistinct(const config::Config& config, std::uint32_t simType, const std::string& configFile)
{
    if (const std::string special = NotRegularInput(config); !special.empty())
    {
        LogErrorFmt("Input files - {}", special);
        return false;
    }
    const std::vector<SRunOutput> outputs = RunOutputs(config, simType);
    const std::vector<config::SReadFile> inputs = RunInputs(config);
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        const SRunOutput& output = outputs[i];
        if (const std::string replaced = ReplacedInput(output, configFile, inputs); !replaced.empty())
        {
            LogErrorFmt("{}", replaced);
            return false;
        }
        for (std::size_t j = 0; j < i; ++j)
        {
            if (Collide(output, outputs[j]))
            {
                LogErrorFmt(
                    "Output files - {} ({}) and {} ({}) are the same file; one would overwrite the other",
                    outputs[j].m_Key, ShownName(outputs[j]), output.m_Key, ShownName(output));
                return false;
            }
        }
        const std::vector<SRunOutput> files =
            output.m_bNumbered ? ExistingNumbered(output) : std::vector<SRunOutput>{output};
        for (const SRunOutput& file : files)
        {
            if (const std::string why = WhyNotWritable(file); !why.empty())
            {
                LogErrorFmt("Output files - \"{}\" {}; the run could not write it ({})", file.m_Name, why,
                            file.m_Key);
                return false;
            }
        }
    }
    NoteLeftovers(outputs);
    return true;
}

std::string LogKeptOffFile(const config::Config& config, const std::string& configFile,
                           const std::vector<config::SReadFile>& batchFiles)
{
    const SRunOutput log{"log.file", LogName(config)};
    std::vector<config::SReadFile> inputs = RunInputs(config);
    inputs.insert(inputs.end(), batchFiles.begin(), batchFiles.end());
    if (Writes(log, configFile))
        return fmt::format("log.file ({}) is the configuration being run", log.m_Name);
    for (const config::SReadFile& input : inputs)
    {
        if (Writes(log, input.m_Name))
            return fmt::format("log.file ({}) is a file of the run or its batch ({}: {})", log.m_Name,
                               input.m_What, input.m_Name);
    }
    // The run was refused, perhaps before its type was known: the log is kept off every file a run of
    // any type would write under these keys.
    for (const std::uint32_t simType :
         {eSimRayTrace, eSimEigenray, eSimTransmissionLoss, eSimImaging, eSimTimeSeries})
    {
        for (const SRunOutput& output : RunOutputs(config, simType))
        {
            if (output.m_Key != "log.file" && Collide(log, output))
                return fmt::format("log.file ({}) is also {} ({})", log.m_Name, output.m_Key,
                                   ShownName(output));
        }
    }
    if (const std::string why = WhyNotWritable(log); !why.empty())
        return fmt::format("log.file ({}) {}", log.m_Name, why);
    return std::string();
}

namespace
{

// The kinds of data a folder run may hand on: a file one configuration writes as data of a kind and a
// later one reads as data of the same kind is the batch's own work.
enum class eDataKind
{
    None,
    HeightMap,
    Signal,
};

struct SDataKey
{
    const char* m_Key;
    eDataKind m_Kind;
};

// The keys that write a data file and the keys that read one, with the data's kind: a file one writes
// another reads as it stands. The beam-pattern output is not among them: it holds an element's pattern as
// lines of two angles and a directivity, which the user element's reader (a header and two tables) refuses.
constexpr SDataKey kDataKeys[] = {
    {"environment.bottom.bathymetry.outfile", eDataKind::HeightMap},
    {"environment.surface.altimetry.outfile", eDataKind::HeightMap},
    {"environment.bottom.bathymetry.infile", eDataKind::HeightMap},
    {"sonars.projector.signal_output_file", eDataKind::Signal},
    {"sonars.projector.usersignal.file", eDataKind::Signal},
};

// The kind of data the key writes or reads, under its current name; None for every other key.
eDataKind DataKind(const std::string& key)
{
    std::string current = key;
    for (const config::SKeyRename& rename : config::DeprecatedKeyTable())
    {
        if (current == rename.m_OldName)
            current = rename.m_NewName;
    }
    for (const SDataKey& data : kDataKeys)
    {
        if (current == data.m_Key)
            return data.m_Kind;
    }
    return eDataKind::None;
}

std::string ConfigShown(const SBatchFiles& files)
{
    return fs::path(files.m_Config).filename().string();
}

// The error for an output of configuration `writer` over a file that configuration `reader` reads, or
// empty. Only a data file handed on to a later configuration as the same kind of data is allowed.
std::string ReadFileClash(const std::vector<SBatchFiles>& batch, std::size_t writer, std::size_t reader,
                          const SRunOutput& output)
{
    const eDataKind kind = writer < reader ? DataKind(output.m_Key) : eDataKind::None;
    for (const auto* list : {&batch[reader].m_Fixed, &batch[reader].m_Data})
    {
        for (const config::SReadFile& input : *list)
        {
            const bool bHandedOn =
                list == &batch[reader].m_Data && kind != eDataKind::None && DataKind(input.m_What) == kind;
            if (!bHandedOn && Writes(output, input.m_Name))
                return fmt::format(
                    "Folder run - {} of {} ({}) is a file {} reads ({}: {}); the batch would overwrite it",
                    output.m_Key, ConfigShown(batch[writer]), ShownName(output), ConfigShown(batch[reader]),
                    input.m_What, input.m_Name);
        }
    }
    return std::string();
}

// True when two configurations may write the same file: their logs (each run appends its entries), or
// two files of a name the program fixes under the same key (eigenray tables, ping maps, Bellhop's and
// BOUNCE's files), which the later run replaces as a run by hand would.
bool MayShareFile(const SRunOutput& a, const SRunOutput& b)
{
    if (a.m_Key != b.m_Key)
        return false;
    return a.m_Key == "log.file" || !IsOutputKey(a.m_Key);
}

} // namespace

SBatchFiles BatchFiles(const config::Config& config, std::uint32_t simType, const std::string& configFile)
{
    const auto absolute = [](const std::string& name)
    {
        std::error_code ec;
        const fs::path p = fs::absolute(PathFromName(name), ec);
        return ec ? name : p.lexically_normal().string();
    };
    SBatchFiles files;
    files.m_Config = absolute(configFile);
    files.m_Fixed.push_back({"the configuration", files.m_Config});
    for (std::vector<config::SReadFile> fixed : {config.ReadFiles(), StartUpInputs(config)})
    {
        for (config::SReadFile& input : fixed)
            files.m_Fixed.push_back({std::move(input.m_What), absolute(input.m_Name)});
    }
    for (config::SReadFile& input : KeyNamedInputs(config))
        files.m_Data.push_back({std::move(input.m_What), absolute(input.m_Name)});
    // Outputs keep their names as given, for the messages: a folder run's configurations share one
    // working folder.
    files.m_Outputs = RunOutputs(config, simType);
    return files;
}

std::string BatchClash(const std::vector<SBatchFiles>& batch)
{
    // Every output against every file the batch reads, its own configuration's too: the batch is refused
    // before anything runs.
    for (std::size_t writer = 0; writer < batch.size(); ++writer)
    {
        for (const SRunOutput& output : batch[writer].m_Outputs)
        {
            for (std::size_t reader = 0; reader < batch.size(); ++reader)
            {
                if (std::string clash = ReadFileClash(batch, writer, reader, output); !clash.empty())
                    return clash;
            }
        }
    }
    // Then the outputs of two configurations against each other.
    for (std::size_t second = 1; second < batch.size(); ++second)
    {
        for (const SRunOutput& later : batch[second].m_Outputs)
        {
            for (std::size_t first = 0; first < second; ++first)
            {
                for (const SRunOutput& earlier : batch[first].m_Outputs)
                {
                    if (!MayShareFile(earlier, later) && Collide(earlier, later))
                        return fmt::format("Folder run - {} of {} ({}) and {} of {} ({}) are the same file; "
                                           "the batch would overwrite one with the other",
                                           earlier.m_Key, ConfigShown(batch[first]), ShownName(earlier),
                                           later.m_Key, ConfigShown(batch[second]), ShownName(later));
                }
            }
        }
    }
    return std::string();
}

std::vector<config::SReadFile> OtherBatchFiles(const std::vector<SBatchFiles>& batch, std::size_t index)
{
    std::vector<config::SReadFile> files;
    for (std::size_t other = 0; other < batch.size(); ++other)
    {
        if (other == index)
            continue;
        const std::string name = ConfigShown(batch[other]);
        for (const auto* list : {&batch[other].m_Fixed, &batch[other].m_Data})
        {
            for (const config::SReadFile& input : *list)
                files.push_back({fmt::format("read by {}", name), input.m_Name});
        }
        // The logs of a batch may share one file: each run appends its entries.
        for (const SRunOutput& output : batch[other].m_Outputs)
        {
            if (!output.m_bNumbered && output.m_Key != "log.file")
                files.push_back({fmt::format("{} of {}", output.m_Key, name), output.m_Name});
        }
    }
    return files;
}

} // namespace talv
