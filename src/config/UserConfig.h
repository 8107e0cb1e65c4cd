#pragma once
// Per-user settings kept in "User.cfg" (group `talvorin_options`): settings of the user's
// installation rather than of one run. Process-wide; loaded once before the first run.

#include <optional>
#include <string>

namespace talv::config
{

class Config;

class UserConfig
{
public:
    UserConfig() = delete;

    /// Finds the file (LocateFile) and copies its settings; false when it is not found or does not
    /// load. Members whose keys are missing or rejected keep their values. Nothing in the file fails a
    /// run: a file that does not load is said in warnings (the parser's entry among them).
    static bool Load(const std::string& filename);
    /// Copies the `talvorin_options` settings of a loaded store into the members, and warns, naming
    /// User.cfg and the key, of each value of the wrong form (its member keeps its value) and each key
    /// nothing reads ("was not used", with the key it most likely meant).
    static void Populate(const Config& config);

    static bool FinalMessage() { return bFinalMessage; }
    static std::string ModelFolder() { return modelFolder; }
    static std::string MatlabFolder() { return matlabFolder; }
    static std::string OzrikFolder() { return ozrikExecutable; }
    static int FontSize() { return fontSize; }
    /// The file Load found (a file the run reads, never one it writes); empty before.
    static std::string FoundFile() { return foundFile; }

    static bool bFinalMessage;
    static std::string modelFolder;
    static std::string matlabFolder;
    static int fontSize;
    static std::string ozrikExecutable;
    static std::string foundFile;
};

/// The full path of the first that exists of: the name as given, the program's folder joined with
/// it, the program folder's parent joined with it, and TALVORIN_FOLDER joined with it (when set).
std::optional<std::string> LocateFile(const std::string& filename);

} // namespace talv::config
