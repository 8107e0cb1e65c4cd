#pragma once
// Installation folders ("resources", "languages", "plugins") and the files compiled into the
// program (logo images and fonts).

#include "core/EmbeddedFiles.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talv
{

/// The resource folder: "resources" until a search finds it, then its canonical absolute name.
extern std::string g_ResFolder;
extern bool g_bResFolderFound;
/// The plug-in folder, beside the program; "." until set.
extern std::string g_PluginFolder;
extern bool g_bPluginFolderFound;
/// The language folder: "." at start, "languages" while searching, then the folder found.
extern std::string g_LanguageFolder;
extern bool g_bLanguageFolderFound;

/// The canonical name of the first existing of: `name` in the working folder, beside the program,
/// in the program folder's parent, and in TALVORIN_FOLDER when that is set (tried first instead of
/// last with `bInstallFirst`). Nothing when none exists. A name the system cannot reach for another
/// reason than its absence (a link loop) is a warning naming it and the reason, and the search goes on.
std::optional<std::string> SearchInstallFolder(const std::string& name, bool bInstallFirst = false);

/// Runs the resource, plug-in and language searches, all three and in that order; true only
/// when all three succeed.
bool LocateFolders();

/// Looks for "resources" in the working folder, beside the program, in the program folder's
/// parent and, when TALVORIN_FOLDER is set, in that folder; the first that exists is kept.
/// A successful search is not repeated. False when none exists (nothing is logged).
bool LocateResourceFolder();

/// The resource folder, searched for first while not found; "resources" when no search succeeded.
std::string ResourceFolder();

/// Sets the plug-in folder to "plugins" beside the program, without asking whether it exists.
bool LocatePluginFolder();

/// The plug-in folder once set (setting it first if needed), or nothing when it is empty.
std::optional<std::string> PluginFolder();

/// Searches "languages" as the resource folder is searched, at every call; logs
/// "Could not find languages/ folder" when none exists.
bool LocateLanguageFolder();

/// The language folder when found (searching once first if needed), or nothing.
std::optional<std::string> LanguageFolder();

/// Does nothing; true.
bool LocateFolder(std::string folder);

/// The bytes of a compiled-in file, found by name ("resources/Roboto-Bold.ttf"; leading and
/// trailing "/" and doubled "/" do not matter). Logs an error and returns no bytes for an
/// unknown name ("Resource {} does not exist"), a folder ("Could not load resource: {}") or
/// an empty file ("Could not load the resource {}").
std::vector<unsigned char> LoadResource(const std::string& name);

/// LoadResource over a given table of files instead of the program's own.
std::vector<unsigned char> LoadResource(std::span<const embedded::SEmbeddedFile> files,
                                        const std::string& name);

} // namespace talv
