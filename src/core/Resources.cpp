/*
 * Finds the program's resource, plugin and language folders on disc and loads resources from a
 * table of files embedded in the program. The Locate functions store each folder and a found flag
 * in globals, and the getters run them on demand while the flag is unset. Embedded lookups do not
 * use those folders: LoadResource checks and opens a normalized name in the table, then copies its
 * bytes. The globals are changed without a lock.
 */
#include "core/Resources.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/SystemReason.h"
#include "core/os/OS.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace talv
{

// Each folder string goes with the flag after it; until the flag is set the string is just a
// fallback.
std::string g_ResFolder = "resources";
bool g_bResFolderFound = false;
std::string g_PluginFolder = ".";
bool g_bPluginFolderFound = false;
std::string g_LanguageFolder = ".";
bool g_bLanguageFolderFound = false;

// Returns the full path of the first candidate that exists: the name as given (relative to the
// working folder), beside the running module, one folder above it, then in the folder the
// environment variable names. bInstallFirst moves that last one to the front. The variable being
// unset simply leaves it out.
std::optional<std::string> SearchInstallFolder(const std::string& name, bool bInstallFirst)
{
    const std::string exeFolder = os::GetSharedLibraryLocation();
    std::vector<std::string> candidates{
        name,
        AppendFileToFolder(exeFolder, name),
        AppendFileToFolder(AppendFileToFolder(exeFolder, ".."), name),
    };
    if (const char* install = std::getenv("TALVORIN_FOLDER"))
    {
        const std::string inInstall = AppendFileToFolder(install, name);
        if (bInstallFirst)
            candidates.insert(candidates.begin(), inInstall);
        else
            candidates.push_back(inInstall);
    }

    for (const std::string& candidate : candidates)
    {
        std::error_code error;
        const std::filesystem::path path = PathFromName(candidate);
        if (std::filesystem::exists(std::filesystem::status(path, error)))
            return FullPathName(candidate);
        // A name that is not there is the usual case; one the system cannot reach for another reason
        // (a link loop, a name too long) is said, and the search goes on.
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        {
            std::error_code ignored;
            // If no absolute form can be made, the path is empty and the message shows the
            // candidate instead.
            const std::filesystem::path shown = std::filesystem::absolute(path, ignored);
            LogWarningFmt("{}", RefusedText(fmt::format("{} - {} is passed over, as it cannot be reached",
                                                        name, shown.empty() ? candidate : shown.string()),
                                            error.value()));
        }
    }
    return std::nullopt;
}

bool LocateFolders()
{
    // The three results are taken first, because chaining the calls with && would skip the later
    // searches after one failed.
    const bool resources = LocateResourceFolder();
    const bool plugins = LocatePluginFolder();
    const bool languages = LocateLanguageFolder();
    return resources && plugins && languages;
}

bool LocateResourceFolder()
{
    // A successful search is not repeated; a failed one is tried again on the next call.
    if (g_bResFolderFound)
        return true;
    g_ResFolder = "resources";
    if (auto found = SearchInstallFolder("resources"))
    {
        g_ResFolder = *found;
        g_bResFolderFound = true;
        return true;
    }
    g_bResFolderFound = false;
    return false;
}

// Gives no sign of failure: when nothing is found the caller gets the relative name "resources".
std::string ResourceFolder()
{
    if (!g_bResFolderFound)
        LocateResourceFolder();
    return g_ResFolder;
}

// The path is composed, not searched for, so true does not mean that the folder exists.
bool LocatePluginFolder()
{
    g_PluginFolder = AppendFileToFolder(os::GetSharedLibraryLocation(), "plugins");
    g_bPluginFolderFound = true;
    return true;
}

std::optional<std::string> PluginFolder()
{
    if (!g_bPluginFolderFound)
        LocatePluginFolder();
    if (g_bPluginFolderFound && !g_PluginFolder.empty())
        return g_PluginFolder;
    return std::nullopt;
}

// Unlike LocateResourceFolder, this searches again on each call, even after a success.
bool LocateLanguageFolder()
{
    const std::string name = "languages";
    g_LanguageFolder = name;
    if (auto found = SearchInstallFolder(name))
    {
        g_LanguageFolder = *found;
        g_bLanguageFolderFound = true;
        return true;
    }
    g_bLanguageFolderFound = false;
    LogEntryFmt("Could not find {}/ folder", name);
    return false;
}

std::optional<std::string> LanguageFolder()
{
    // While the folder stays missing, each call repeats the search and logs the entry again.
    if (!g_bLanguageFolderFound)
        LocateLanguageFolder();
    if (g_bLanguageFolderFound && !g_LanguageFolder.empty())
        return g_LanguageFolder;
    return std::nullopt;
}

bool LocateFolder(std::string)
{
    return true;
}

std::vector<unsigned char> LoadResource(const std::string& name)
{
    return LoadResource(embedded::Files(), name);
}

// Each failure is logged and gives an empty vector, so callers test for empty. On success the
// bytes are a copy the caller owns.
std::vector<unsigned char> LoadResource(std::span<const embedded::SEmbeddedFile> files,
                                        const std::string& name)
{
    if (!embedded::Exists(files, name))
    {
        LogErrorFmt("Resource {} does not exist", name);
        return {};
    }
    std::span<const unsigned char> bytes;
    // Exists also accepts a folder name, for which Open throws because it matches whole file
    // names; that case ends in the catch below.
    try
    {
        bytes = embedded::Open(files, name);
    }
    catch (const std::system_error& e)
    {
        LogErrorFmt("Could not load resource: {}", e.what());
        return {};
    }
    // An embedded file of zero length is reported as an error too, since an empty result means
    // failure.
    if (bytes.empty())
    {
        LogErrorFmt("Could not load the resource {}", name);
        return {};
    }
    return {bytes.begin(), bytes.end()};
}

namespace embedded
{

// "//a//b/" becomes "a/b" and "/" becomes empty.
std::string NormalizeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name)
    {
        if (c == '/' && (out.empty() || out.back() == '/'))
            continue; // leading "/" and runs of "/"
        out.push_back(c);
    }
    // Runs were collapsed above, so at most one slash can be left at the end.
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

bool Exists(std::span<const SEmbeddedFile> files, std::string_view name)
{
    // Only the wanted name is normalized, so the table must store its names in that form to be
    // matched.
    const std::string wanted = NormalizeName(name);
    if (wanted.empty())
        return false;
    for (const SEmbeddedFile& file : files)
    {
        const std::string_view stored = file.m_Name;
        if (stored == wanted)
            return true;
        // A folder: a leading part of a stored name that ends just before a "/".
        if (stored.size() > wanted.size() && stored.starts_with(wanted) && stored[wanted.size()] == '/')
            return true;
    }
    return false;
}

// The span points into the embedded data itself, without a copy. A name that matches no file
// throws, with the name as the caller gave it in the message.
std::span<const unsigned char> Open(std::span<const SEmbeddedFile> files, std::string_view name)
{
    const std::string wanted = NormalizeName(name);
    for (const SEmbeddedFile& file : files)
        if (wanted == file.m_Name)
            return {file.m_pBegin, file.m_pEnd};
    throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), std::string(name));
}

} // namespace embedded

} // namespace talv
