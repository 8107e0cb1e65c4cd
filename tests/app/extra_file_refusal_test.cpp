// Whole-program runs: a target list or an extra configuration file that does not read whole is refused
// at set-up (exit 4), naming the key that named it, the file, and the line where one applies. The whole
// table of such files is the merge's own test; here one row for each key, as a user meets it.

#include "ProgramRunner.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

TEST(ExtraFileRefusal, FilesThatDoNotReadWholeAreRefusedNamingKeyAndFile)
{
    struct SRow
    {
        const char* m_Key;
        const char* m_Setting; // the key as the configuration gives it
        const char* m_File;
        const char* m_Content; // null: a folder
        int m_ExitCode;
        const char* m_Words;
        std::size_t m_Bytes = 0; // the content's bytes, NUL bytes among them; 0: up to its first NUL
    };
    const SRow rows[] = {
        {"targets.target_list", "targets = { target_list = \"cut.cfg\"; };", "cut.cfg",
         "targets = { t1 = { model = \"Box\"; position = [12.0, 0.0, 0.7];\n  zref = \"bot", 4,
         "Could not load extra configuration file cut.cfg (targets.target_list): the file is cut short: it "
         "ends on line 2 inside a text begun on line 2"},
        // A binary file is not a text cut short: its NUL byte is named with its line.
        {"targets.target_list", "targets = { target_list = \"list.cfg\"; };", "list.cfg",
         "targets = { t1 = { model = \"Box\";\n\0\x01\x02 position = [1.0, 0.0, 0.0]; }; };\n", 4,
         "Could not load extra configuration file list.cfg (targets.target_list): the file holds a binary "
         "(NUL) "
         "byte at line 2: it is not configuration text",
         72},
        {"config.more", "config = { more = \"more.cfg\"; };", "more.cfg", nullptr, 4,
         "Configuration file - more.cfg is a folder, not a configuration file (config.more)"},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.m_Key);
        talv::test::TempFolder tmp;
        if (row.m_Content == nullptr)
            std::filesystem::create_directory(tmp.path() / row.m_File);
        else
            std::ofstream(tmp.path() / row.m_File, std::ios::binary)
                .write(row.m_Content,
                       std::streamsize(row.m_Bytes != 0 ? row.m_Bytes : std::strlen(row.m_Content)));
        std::ofstream(tmp.path() / "run.cfg")
            << "simulation = { simulation = \"TALVORIN\"; config_version = 1; type = \"Imaging\"; };\n"
            << row.m_Setting << "\n";
        const talv::test::SProgramResult result = talv::test::RunProgram({"run.cfg"}, tmp.path());
        const std::string log = talv::test::ReadWhole(tmp.path() / "TALVLogFile.txt");
        EXPECT_EQ(result.m_ExitCode, row.m_ExitCode) << log;
        EXPECT_NE(log.find(std::string("Error! ") + row.m_Words + "\n"), std::string::npos) << log;
    }
}
