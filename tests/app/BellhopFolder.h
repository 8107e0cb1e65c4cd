#pragma once
// Test helper: a folder holding the Bellhop stand-in under the program's name, for BELLHOP_PATH.

#include "support/TempFolder.h"

#include <filesystem>

namespace talv::test
{

struct SBellhopFolder
{
    TempFolder m_Bin;
    SBellhopFolder()
    {
        std::filesystem::create_symlink(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop",
                                        m_Bin.path() / "bellhop.exe");
    }
};

} // namespace talv::test
