/*
 * Checks the two sources of the program's resources: files compiled into the program, and folders
 * looked up on disk. LoadResource finds a compiled-in file by name and answers a failure with an
 * empty result and one log entry, which LogCapture collects. The folder searches keep their
 * results in globals of talv, so the fixture resets these before each of its tests. Those tests
 * then arrange the working folder and TALVORIN_FOLDER to decide where a search can succeed.
 */
#include "core/Resources.h"

#include "core/os/OS.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::eLogType;
using talv::test::LogCapture;
using talv::test::ScopedEnv;
using talv::test::ScopedWorkingFolder;
using talv::test::TempFolder;

namespace
{

// The names are paths below resources/embedded in the source tree and at the same time keys of the
// compiled-in table. The first test compares the two counts, so a file added to the table must be
// listed here too.
const std::vector<std::string> g_StoreNames{
    "logos/TALVORIN-Small.png",          "logos/TALVORIN-Large.png",
    "logos/TALVORIN 16x16.png",          "logos/TALVORIN 32x32.png",
    "logos/TALVORIN-Viewer-Glasses.png", "logos/TALVORIN-Viewer-Monocle.png",
    "resources/Roboto-Regular.ttf",      "resources/Roboto-Italic.ttf",
    "resources/Roboto-Bold.ttf",         "resources/CascadiaCode-Regular.ttf",
    "resources/fa-solid-900.ttf",
};

// Reads the original from the source tree, which must therefore be present when the test runs. A
// file that cannot be opened gives an empty vector, which then fails the comparison with the
// compiled-in bytes.
std::vector<unsigned char> SourceFile(const std::string& name)
{
    std::ifstream in(fs::path(TALV_SOURCE_DIR) / "resources" / "embedded" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Big-endian 32-bit number at `pos`.
std::uint32_t BigEndian32(const std::vector<unsigned char>& b, std::size_t pos)
{
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would
    // overflow when shifted by 24. The bytes 00 01 00 00 give 0x00010000. The caller must make
    // sure that pos + 3 lies inside the vector.
    return (std::uint32_t(b[pos]) << 24) | (std::uint32_t(b[pos + 1]) << 16) |
           (std::uint32_t(b[pos + 2]) << 8) | std::uint32_t(b[pos + 3]);
}

} // namespace

TEST(ResourceStore, HoldsTheElevenFilesAsRealImagesAndFonts)
{
    ASSERT_EQ(talv::embedded::Files().size(), g_StoreNames.size());
    const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const std::string& name : g_StoreNames)
    {
        const std::vector<unsigned char> bytes = talv::LoadResource(name);
        // An assertion that ends the test, because the checks below read fixed positions without
        // looking at the size.
        ASSERT_GT(bytes.size(), 64u) << name;
        EXPECT_EQ(bytes, SourceFile(name)) << name; // the compiled-in copy is the file itself
        if (name.ends_with(".png"))
        {
            EXPECT_EQ(std::memcmp(bytes.data(), pngSignature, 8), 0) << name;
            // The 8 signature bytes and the 4-byte chunk length come first, so the chunk type is
            // at 12.
            EXPECT_EQ(BigEndian32(bytes, 12), 0x49484452u) << name; // first chunk "IHDR"
        }
        else
        {
            EXPECT_EQ(BigEndian32(bytes, 0), 0x00010000u) << name; // TrueType outline font
        }
    }
    // The small icons are the size their names say: IHDR width and height.
    for (const auto& [name, side] : {std::pair<std::string, std::uint32_t>{"logos/TALVORIN 16x16.png", 16},
                                     {"logos/TALVORIN 32x32.png", 32}})
    {
        const auto bytes = talv::LoadResource(name);
        // The type ends at 16, where the width starts; the height follows 4 bytes later, at 20.
        EXPECT_EQ(BigEndian32(bytes, 16), side) << name;
        EXPECT_EQ(BigEndian32(bytes, 20), side) << name;
    }
}

TEST(ResourceStore, SlashesAroundAndDoubledDoNotMatter)
{
    const auto expected = talv::LoadResource("resources/Roboto-Bold.ttf");
    ASSERT_FALSE(expected.empty());
    for (const char* name : {"/resources/Roboto-Bold.ttf", "resources//Roboto-Bold.ttf",
                             "resources/Roboto-Bold.ttf/", "//resources///Roboto-Bold.ttf//"})
        EXPECT_EQ(talv::LoadResource(name), expected) << name;
    // A different font must differ, so the matches above cannot come from a lookup that returns
    // the same bytes for any name.
    EXPECT_NE(talv::LoadResource("resources/Roboto-Regular.ttf"), expected);
}

TEST(ResourceStore, ThreeErrors)
{
    struct SCase
    {
        std::string m_Name;
        std::string m_Message;
    };
    // The wording of this error belongs to the system, so it is asked for here and not written
    // out.
    const std::string noSuchFile = std::strerror(ENOENT);
    // A name that matches nothing and a name that is a folder give different messages. Both quote
    // the name as the caller wrote it: "/resources/" keeps its slashes in the message although
    // they are ignored in the search.
    const std::vector<SCase> cases{
        {"resources/UUV.stl", "Resource resources/UUV.stl does not exist"},
        {"", "Resource  does not exist"},
        {"logo", "Resource logo does not exist"},                         // a leading part of a folder name
        {"resources/Roboto", "Resource resources/Roboto does not exist"}, // a leading part of a file name
        {"logos", "Could not load resource: logos: " + noSuchFile},
        {"/resources/", "Could not load resource: /resources/: " + noSuchFile},
    };
    for (const SCase& c : cases)
    {
        // A new capture for each case, so that the count of one below covers this call alone.
        LogCapture log;
        EXPECT_TRUE(talv::LoadResource(c.m_Name).empty()) << c.m_Name;
        ASSERT_EQ(log.Entries().size(), 1u) << c.m_Name;
        EXPECT_EQ(log.Entries()[0].first, eLogType::Error) << c.m_Name;
        EXPECT_EQ(log.Entries()[0].second, c.m_Message) << c.m_Name;
    }

    // An empty file: none of the program's files is empty, so a table of our own holds one.
    static const unsigned char s_Bytes[] = {1, 2, 3};
    // An entry is a name with the start and end of its bytes. Equal pointers make an empty file,
    // and s_Bytes + 3 is one past the last of the three bytes.
    const talv::embedded::SEmbeddedFile table[] = {{"data/empty.bin", s_Bytes, s_Bytes},
                                                   {"data/three.bin", s_Bytes, s_Bytes + 3}};
    LogCapture log;
    EXPECT_TRUE(talv::LoadResource(table, "data/empty.bin").empty());
    EXPECT_EQ(talv::LoadResource(table, "data//three.bin"), (std::vector<unsigned char>{1, 2, 3}));
    // Two loads but one entry: the empty file is reported as an error, the good one logs nothing.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0],
              std::make_pair(eLogType::Error, std::string("Could not load the resource data/empty.bin")));
}

namespace
{

// Each test starts from the state the folders have before main runs.
class InstallFolders : public ::testing::Test
{
protected:
    // The globals outlive a test. A found flag left true would make LocateResourceFolder skip its
    // search and hand the next test the folder of the one before.
    void SetUp() override
    {
        talv::g_ResFolder = "resources";
        talv::g_bResFolderFound = false;
        talv::g_PluginFolder = ".";
        talv::g_bPluginFolderFound = false;
        talv::g_LanguageFolder = ".";
        talv::g_bLanguageFolderFound = false;
    }

    // Resolves links, so that expected paths match the ones the search stores. It throws for a
    // missing path, so it can be used only while the folder exists.
    static std::string Canonical(const fs::path& p) { return fs::canonical(p).string(); }

    // The test program lives one folder above the stand-ins.
    static fs::path ProgramFolder() { return fs::canonical(fs::path(TALV_STANDIN_DIR).parent_path()); }

    // GoogleTest builds a new fixture object for each test, so each has a temporary folder of its
    // own.
    TempFolder m_Temp;
};

} // namespace

TEST_F(InstallFolders, WorkingFolderComesBeforeTalvorinFolder)
{
    // Both places hold a resources folder, so the result shows which one is searched first.
    fs::create_directories(m_Temp.path() / "work" / "resources");
    fs::create_directories(m_Temp.path() / "install" / "resources");
    const ScopedWorkingFolder inWork(m_Temp.path() / "work");
    const ScopedEnv install("TALVORIN_FOLDER", (m_Temp.path() / "install").string());
    EXPECT_TRUE(talv::LocateResourceFolder());
    EXPECT_TRUE(talv::g_bResFolderFound);
    EXPECT_EQ(talv::g_ResFolder, Canonical(m_Temp.path() / "work" / "resources"));
    EXPECT_EQ(talv::ResourceFolder(), talv::g_ResFolder);
}

TEST_F(InstallFolders, TalvorinFolderIsTheLastPlaceSearched)
{
    // The working folder gets no resources folder here, so the search has to go on to
    // TALVORIN_FOLDER.
    fs::create_directories(m_Temp.path() / "work");
    fs::create_directories(m_Temp.path() / "install" / "resources");
    const ScopedWorkingFolder inWork(m_Temp.path() / "work");
    {
        const ScopedEnv install("TALVORIN_FOLDER", (m_Temp.path() / "install").string());
        EXPECT_TRUE(talv::LocateResourceFolder());
        EXPECT_EQ(talv::ResourceFolder(), Canonical(m_Temp.path() / "install" / "resources"));
    }
    // Found once, never searched again, even when the folder has gone.
    fs::remove_all(m_Temp.path() / "install");
    EXPECT_TRUE(talv::LocateResourceFolder());
    // The folder no longer exists and fs::canonical would throw for it, so the expected path is
    // put together from its parent, which is still there.
    EXPECT_EQ(talv::ResourceFolder(), Canonical(m_Temp.path()) + "/install/resources");
}

TEST_F(InstallFolders, NoResourceFolderAnywhere)
{
    const ScopedWorkingFolder inTemp(m_Temp.path());
    const ScopedEnv install("TALVORIN_FOLDER", std::nullopt);
    LogCapture log;
    EXPECT_FALSE(talv::LocateResourceFolder());
    EXPECT_FALSE(talv::g_bResFolderFound);
    // After a failed search the caller still gets the starting value "resources", not an empty
    // string. Nothing is logged either, unlike the search for the language folder.
    EXPECT_EQ(talv::ResourceFolder(), "resources");
    EXPECT_TRUE(log.Entries().empty());

    // A later call searches again and finds a folder that has appeared.
    fs::create_directories(m_Temp.path() / "resources");
    // ResourceFolder runs the search itself while nothing has been found, so no call of
    // LocateResourceFolder is needed before it.
    EXPECT_EQ(talv::ResourceFolder(), Canonical(m_Temp.path() / "resources"));
}

TEST_F(InstallFolders, PluginFolderBesideProgramWithoutExistenceCheck)
{
    EXPECT_TRUE(talv::LocatePluginFolder());
    EXPECT_TRUE(talv::g_bPluginFolderFound);
    const auto plugins = talv::PluginFolder();
    ASSERT_TRUE(plugins.has_value());
    EXPECT_EQ(*plugins, (ProgramFolder() / "plugins").string());
    // The path is reported as found although there is no such folder, so a caller must not take
    // success as proof that it exists.
    EXPECT_FALSE(fs::exists(*plugins));
}

TEST_F(InstallFolders, LanguageFolderSearchedEveryTimeAndReported)
{
    const ScopedWorkingFolder inTemp(m_Temp.path());
    const ScopedEnv install("TALVORIN_FOLDER", (m_Temp.path() / "install").string());
    {
        LogCapture log;
        // TALVORIN_FOLDER names a folder that has not been made yet, and the working folder is
        // empty, so neither place can match.
        EXPECT_FALSE(talv::LocateLanguageFolder());
        EXPECT_FALSE(talv::LanguageFolder().has_value());
        ASSERT_EQ(log.Entries().size(), 2u); // LanguageFolder searched once more
        EXPECT_EQ(log.Entries()[0],
                  std::make_pair(eLogType::Normal, std::string("Could not find languages/ folder")));
        // A failed search also changes the global: SetUp left ".", and now it holds the plain
        // relative name.
        EXPECT_EQ(talv::g_LanguageFolder, "languages");
    }
    fs::create_directories(m_Temp.path() / "install" / "languages");
    EXPECT_TRUE(talv::LocateLanguageFolder());
    EXPECT_EQ(talv::LanguageFolder(),
              std::optional<std::string>(Canonical(m_Temp.path() / "install" / "languages")));
    // Every call searches again: once the folder has gone, the search fails.
    fs::remove_all(m_Temp.path() / "install" / "languages");
    // This is where it differs from the resource folder, whose first result is kept even after the
    // folder has been deleted.
    EXPECT_FALSE(talv::LocateLanguageFolder());
}

TEST_F(InstallFolders, LocateFoldersRunsAllThree)
{
    const ScopedWorkingFolder inTemp(m_Temp.path());
    fs::create_directories(m_Temp.path() / "install" / "resources");
    const ScopedEnv install("TALVORIN_FOLDER", (m_Temp.path() / "install").string());
    // No language folder: false, yet the resource and plug-in folders are set.
    EXPECT_FALSE(talv::LocateFolders());
    // One failed search must not stop the others, so the return value alone does not tell which
    // folders were set.
    EXPECT_TRUE(talv::g_bResFolderFound);
    EXPECT_TRUE(talv::g_bPluginFolderFound);
    EXPECT_FALSE(talv::g_bLanguageFolderFound);

    fs::create_directories(m_Temp.path() / "install" / "languages");
    // With the language folder in place the same call succeeds, which shows that this folder alone
    // caused the earlier false.
    EXPECT_TRUE(talv::LocateFolders());
    EXPECT_EQ(talv::g_LanguageFolder, Canonical(m_Temp.path() / "install" / "languages"));
}

TEST(InstallFoldersUnchanged, LocateFolderDoesNothing)
{
    // No folder of this name is set up, yet the answer is true, so the result says nothing about
    // whether a folder exists.
    EXPECT_TRUE(talv::LocateFolder("anything"));
}
