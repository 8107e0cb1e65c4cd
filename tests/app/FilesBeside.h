#pragma once
// A run of the real program on a configuration written into a new folder with its data files beside
// it, as a user lays them out.

#include "ProgramRunner.h"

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

} // namespace talv::test
