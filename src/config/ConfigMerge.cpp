// Merging one configuration store into another, copies of stores, the extra configuration files
// a configuration names, and the log file it asks for.

#include "config/Config.h"

#include "config/ConfigInternal.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"

#include "core/ReadStream.h"

#include <fmt/format.h>
#include <libconfig.h++>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace talv::config
{

Config::Config(const Config& other) : Config()
{
    *this = other;
}

Config& Config::operator=(const Config& other)
{
    if (this == &other)
        return *this;
    // Clear keeps the document's options; the other store's options are not copied.
    Clear();
    const PauseWriteNotes pause(*this);
    for (const ConfigPair& pair : other.GetAllKeys())
        SetKeyVariant(pair.first, pair.second);
    for (const auto& [key, text] : other.DroppedLists())
        NoteDroppedList(key, text);
    m_bLoaded = true;
    m_bVerbose = other.m_bVerbose;
    m_Filename = other.m_Filename;
    return *this;
}

bool Config::AddConfig(const Config& other, bool bRefuseShared)
{
    std::vector<std::string> ownKeys;
    for (ConfigPair& pair : GetAllKeys())
        ownKeys.push_back(std::move(pair.first));
    std::sort(ownKeys.begin(), ownKeys.end());
    // A list this store dropped was given here: it is kept as a value would be.
    std::vector<std::string> ownDropped;
    for (auto& entry : DroppedLists())
        ownDropped.push_back(std::move(entry.first));
    const PauseWriteNotes pause(*this);

    for (const ConfigPair& pair : other.GetAllKeys())
    {
        if (std::binary_search(ownDropped.begin(), ownDropped.end(), pair.first))
            continue;
        if (std::binary_search(ownKeys.begin(), ownKeys.end(), pair.first))
        {
            if (bRefuseShared)
            {
                LogErrorFmt("Key {} is present in more than one configuration file", pair.first);
                return false;
            }
            continue;
        }
        SetKeyVariant(pair.first, pair.second);
    }
    // A list the other store dropped was given there: it goes with its key as a value would.
    for (const auto& [key, text] : other.DroppedLists())
    {
        if (std::binary_search(ownKeys.begin(), ownKeys.end(), key))
        {
            if (bRefuseShared)
            {
                LogErrorFmt("Key {} is present in more than one configuration file", key);
                return false;
            }
            continue;
        }
        if (!std::binary_search(ownDropped.begin(), ownDropped.end(), key))
            NoteDroppedList(key, text);
    }
    return true;
}

bool Config::AddConfigNoOverwrite(const Config& other)
{
    return AddConfig(other, false);
}

bool Config::AddConfigForceOverwrite(const Config& other)
{
    const PauseWriteNotes pause(*this);
    for (const ConfigPair& pair : other.GetAllKeys())
    {
        if (!SetKeyVariant(pair.first, pair.second))
            return false;
        ForgetDroppedList(pair.first);
    }
    // The other store's dropped lists win as its values do: this store's value goes.
    for (const auto& [key, text] : other.DroppedLists())
    {
        if (FindSetting(key) != nullptr)
            DeleteKey(key);
        NoteDroppedList(key, text);
    }
    return true;
}

Config& Config::operator+=(const Config& other)
{
    AddConfigForceOverwrite(other);
    return *this;
}

Config& Config::operator/=(const Config& other)
{
    AddConfig(other, false);
    return *this;
}

Config Config::operator+(const Config& other) const
{
    Config copy(*this);
    if (!copy.AddConfigForceOverwrite(other))
        return Config();
    return copy;
}

Config Config::operator/(const Config& other) const
{
    Config copy(*this);
    if (!copy.AddConfig(other, false))
        return Config();
    return copy;
}

namespace
{

bool IsExtraFileKey(const std::string& key, eExtraFiles which = eExtraFiles::Both)
{
    const bool configFile =
        CaseInsStringCompare(key, "config.", 7) && !CaseInsStringCompare(key, "config.archive");
    const bool targetList = CaseInsStringCompare(key, "targets.target_list");
    return (configFile && which != eExtraFiles::TargetList) ||
           (targetList && which != eExtraFiles::ConfigFiles);
}

// GetKeyType gives no kind for a group alone; 3 is a text.
bool IsGroupKey(const Config& config, const std::string& key)
{
    return !config.GetKeyType(key) && config.KeyExists(key);
}

constexpr int kTextKind = 3;

// The first key below `config` (but `config.archive`) that names an extra file, however it is given,
// groups searched through; empty when there is none.
std::optional<std::string> FirstExtraFileKey(const Config& config, const std::string& group)
{
    for (const std::string& key : config.MemberKeys(group))
    {
        if (CaseInsStringCompare(key, "config.archive"))
            continue;
        if (!IsGroupKey(config, key))
            return key;
        if (auto inner = FirstExtraFileKey(config, key))
            return inner;
    }
    return std::nullopt;
}

// An extra-file key holding something other than one text (a list of names, a number) would never be
// loaded; it is refused, naming the key.
bool ExtraFileKeysAreNames(const Config& config, eExtraFiles which)
{
    std::vector<std::string> keys;
    std::vector<std::string> groups;
    if (which != eExtraFiles::TargetList)
        groups.emplace_back("config");
    while (!groups.empty())
    {
        const std::string group = groups.back();
        groups.pop_back();
        for (const std::string& key : config.MemberKeys(group))
        {
            if (CaseInsStringCompare(key, "config.archive"))
                continue;
            if (IsGroupKey(config, key))
                groups.push_back(key);
            else
                keys.push_back(key);
        }
    }
    if (which != eExtraFiles::ConfigFiles && config.KeyExists("targets.target_list"))
        keys.emplace_back("targets.target_list");
    // A list of texts never reaches the store; the file gave it all the same.
    for (const std::string& key : config.ListKeys())
    {
        if (IsExtraFileKey(key, which) && !config.KeyExists(key))
        {
            LogErrorFmt("Configuration file - an extra configuration file is named by one text, not a list "
                        "or a number ({})",
                        key);
            return false;
        }
    }
    for (const std::string& key : keys)
    {
        if (config.GetKeyType(key) != kTextKind)
        {
            LogErrorFmt("Configuration file - an extra configuration file is named by one text, not a list "
                        "or a number ({})",
                        key);
            return false;
        }
    }
    return true;
}

// Where a configuration text ends unfinished: inside a group, list or array, a string or a comment,
// with the line it was begun on; nothing for a text whose brackets all close.
std::optional<std::string> UnfinishedAtEnd(const std::string& text)
{
    std::vector<std::pair<char, std::size_t>> open;
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\n')
            ++line;
        else if (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/'))
        {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        }
        else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            const std::size_t begun = line;
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                return fmt::format("inside a comment begun on line {}", begun);
            line += std::size_t(
                std::count(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end), '\n'));
            i = end + 1;
        }
        else if (c == '"')
        {
            const std::size_t begun = line;
            for (++i; i < text.size() && text[i] != '"'; ++i)
            {
                if (text[i] == '\\')
                    ++i;
                else if (text[i] == '\n')
                    ++line;
            }
            if (i >= text.size())
                return fmt::format("inside a text begun on line {}", begun);
        }
        else if (c == '{' || c == '(' || c == '[')
            open.emplace_back(c, line);
        else if ((c == '}' || c == ')' || c == ']') && !open.empty())
            open.pop_back();
    }
    if (open.empty())
        return std::nullopt;
    const char* kind = open.back().first == '{' ? "group" : open.back().first == '(' ? "list" : "array";
    return fmt::format("inside a {} begun on line {}", kind, open.back().second);
}

// The text of a configuration file as it is on disk; nothing for an HDF5 file, one beyond the bound of a
// configuration's text or one that cannot be read again.
std::optional<std::string> ConfigText(const std::string& filename)
{
    if (IsHdf5FileName(filename))
        return std::nullopt;
    const std::int64_t size = GetFileSize(filename);
    if (size < 0 || std::uint64_t(size) > kMaxConfigTextBytes)
        return std::nullopt;
    ReadStream in(std::filesystem::path(filename), std::ios::binary);
    if (!in.is_open())
        return std::nullopt;
    std::string text(std::size_t(size), '\0');
    in.read(text.data(), size);
    text.resize(std::size_t(in.gcount()));
    LoneCrAsLf(text);
    return text;
}

// "the file is cut short: ..." for a text that ends unfinished, or where a binary file holds its first NUL
// byte; empty for neither.
std::string CutShortWords(const std::string& text)
{
    // A binary file is no cut text: the parser stops at its first NUL byte, which is said with its line.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        return fmt::format("the file holds a binary (NUL) byte at line {}: it is not configuration text",
                           std::count(text.begin(), text.begin() + std::ptrdiff_t(nul), '\n') + 1);
    const std::optional<std::string> where = UnfinishedAtEnd(text);
    if (!where)
        return {};
    const auto lines = std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() != '\n');
    return fmt::format("the file is cut short: it ends on line {} {}", lines, *where);
}

// Why an extra configuration file that is a regular file did not load, after its key and file: cut
// short, or the line the parser stopped at. Empty when neither is known (an included file, an HDF5
// file, a file that cannot be read again).
std::string WhyNotLoaded(const std::string& filename)
{
    const std::optional<std::string> text = ConfigText(filename);
    if (!text)
        return {};
    if (std::string cut = CutShortWords(*text); !cut.empty())
        return cut;
    // A file that includes others is left to the parser's words: the included text is not read here.
    if (text->find("@include") != std::string::npos)
        return {};
    try
    {
        libconfig::Config parsed;
        parsed.readString(*text);
    }
    catch (const libconfig::ParseException& e)
    {
        return fmt::format("line {} does not read ({})", e.getLine(), e.getError());
    }
    return {};
}

} // namespace

bool LoadExtraConfigs(Config* config, eExtraFiles which)
{
    if (config == nullptr)
        return false;
    if (!ExtraFileKeysAreNames(*config, which))
        return false;
    for (const ConfigPair& pair : config->GetAllKeys())
    {
        const std::string& key = pair.first;
        if (!IsExtraFileKey(key, which))
            continue;
        const std::optional<std::string> filename = config->GetKeyFilenameCheck(key, true);
        if (!filename)
        {
            LogErrorFmt("Invalid key of {} in configuration file", key);
            return false;
        }
        if (IsFolder(*filename))
        {
            LogErrorFmt("Configuration file - {} is a folder, not a configuration file ({})", *filename, key);
            return false;
        }
        Config extra;
        if (!extra.LoadConfig(*filename))
        {
            // The parser or the reader has said what it met; this says which key named the file and,
            // where it can be known, that the file is cut short or which line does not read.
            const std::string why = extra.LoadShortage() ? std::string() : WhyNotLoaded(*filename);
            LogErrorFmt("Could not load extra configuration file {} ({}){}", *filename, key,
                        why.empty() ? std::string() : ": " + why);
            return false;
        }
        // The parser takes a comment left open at the end: the file is cut short all the same.
        if (const std::optional<std::string> text = ConfigText(*filename))
        {
            if (const std::string cut = CutShortWords(*text); !cut.empty())
            {
                LogErrorFmt("Could not load extra configuration file {} ({}): {}", *filename, key, cut);
                return false;
            }
        }
        if (extra.GetAllKeys().empty() && extra.DroppedLists().empty())
        {
            LogErrorFmt(
                "Configuration file - the extra configuration file {} is empty: it holds no setting ({})",
                *filename, key);
            return false;
        }
        // Extra files are merged one level deep: one named inside an extra file would never be read.
        std::optional<std::string> nested = FirstExtraFileKey(extra, "config");
        for (const std::string& listed : extra.ListKeys())
        {
            if (!nested && IsExtraFileKey(listed) && !CaseInsStringCompare(listed, "targets.target_list"))
                nested = listed;
        }
        if (nested)
        {
            LogErrorFmt("Configuration file - the extra configuration file {} names another extra file, "
                        "which is not read; name every extra file in the configuration itself ({})",
                        *filename, *nested);
            return false;
        }
        // A merge the store refuses is a failed load, not a loaded file.
        if (!config->AddConfigForceOverwrite(extra))
        {
            LogErrorFmt("Could not load extra configuration file {} ({})", *filename, key);
            return false;
        }
        LogEntryFmt("Loaded extra configuration file {}", *filename);
        config->AddReadFile(key, *filename);
        for (const SReadFile& included : extra.ReadFiles())
            config->AddReadFile(included.m_What, included.m_Name);
        config->DeleteKey(key);
    }
    return true;
}

bool LogNameFromCfg(Config* config)
{
    std::optional<std::string> name;
    if (config != nullptr)
        name = config->GetKeyFilenameNoCheck(std::string("log.file"));
    const std::string file = name ? *name : std::string(DEFAULT_LOG_FILE_NAME);
    Logger& logger = Logger::Instance();
    if (logger.Create(file))
        return true;
    if (logger.OpenFailure() == eLogOpenFailure::HeldByAnotherRun)
        LogErrorFmt("Log - the log file \"{}\" ({}) is being written by {}; name another log with log.file, "
                    "or wait until that run ends",
                    file, name ? "log.file" : "the default log: log.file is not set",
                    AnotherRun(logger.LogHolder()));
    else if (const std::string why = RefusalReason(logger.OpenError()); !why.empty())
        LogErrorFmt("Log - the log file \"{}\" cannot be opened for writing: {} (log.file)", file, why);
    else
        LogErrorFmt("Log - the log file \"{}\" cannot be opened for writing (log.file)", file);
    return false;
}

} // namespace talv::config
