#pragma once
// A run of the real program on a configuration written into a new folder with its data files beside
// it, as a user lays them out.

#include "ProgramRunner.h"

#include "support/ExampleText.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace talv::test
{

/// A file beside the configuration; a name ending in "/" is made as an empty folder.
struct SFileBeside
{
    std::string m_Name;
    std::string m_Content;
};

/// Writes `text` as run.cfg into the folder with the files beside it, and runs the program on it there.
inline SProgramResult RunWithFiles(const TempFolder& tmp, const std::string& text,
                                   const std::vector<SFileBeside>& files)
{
    tmp.Write("run.cfg", text);
    for (const SFileBeside& file : files)
    {
        if (file.m_Name.ends_with('/'))
            std::filesystem::create_directories(tmp.path() / file.m_Name);
        else
            tmp.Write(file.m_Name, file.m_Content);
    }
    return RunProgram({"run.cfg"}, tmp.path());
}

/// The errors of a refused run in order, less the closing "Running simulation failed".
inline std::vector<std::string> RefusalEntries(const SProgramResult& run)
{
    std::vector<std::string> errors = ErrorEntries(run.m_Stdout + run.m_Stderr);
    std::erase(errors, "Running simulation failed");
    return errors;
}

/// Edits of the imaging example that cut it to one ping (or `pings`) without the sea floor's echoes, so
/// that a run that goes on ends in about a second, with `edits` made after.
inline ExampleEdits QuickImagingEdits(const ExampleEdits& edits, int pings = 1)
{
    ExampleEdits all = {{"num_pings = 8;", "num_pings = " + std::to_string(pings) + ";"},
                        {"bottom_reverb = true;", "bottom_reverb = false;"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return all;
}

/// The imaging platform pings at the times of the file `file`.
inline ExampleEdits UserTimesFile(const std::string& file)
{
    return {{"ping_rate_type = \"Uniform Distance\";",
             "ping_rate_type = \"User Times\"; ping_times_file = \"" + file + "\";"}};
}

/// The noise on, read from the file `file`.
inline ExampleEdits NoiseFile(const std::string& file)
{
    return {{"noise = false;", "noise = true;"},
            {"calc = {", "noise = { file = \"" + file + "\"; };\ncalc = {"}};
}

/// The platform follows the path file `file`.
inline ExampleEdits UserPath(const std::string& file)
{
    return {{"motion = \"Linear\";", "motion = \"User Path\"; path_file = \"" + file + "\";"}};
}

} // namespace talv::test
