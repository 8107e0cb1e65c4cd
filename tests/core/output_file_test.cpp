// An output is written aside and replaces the old file only when committed: a failed or abandoned
// writer leaves the earlier file as it was, a link stays a link, a folder or pipe is never replaced.

#include "core/OutputFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using talv::OutputFile;
using talv::test::ReadAll;
using talv::test::TempFolder;

namespace
{

void WriteTo(const std::string& name, const std::string& content)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
}

// Names in the folder, hidden ones included.
std::size_t EntryCount(const fs::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(OutputFile, CommitReplacesTheOldFileAndLeavesNoPartialFile)
{
    TempFolder tmp;
    const std::string name = tmp.Write("result.h5", "old");
    OutputFile out(name);
    EXPECT_EQ(fs::path(out.PartialName()).parent_path(), fs::canonical(tmp.path()));
    EXPECT_EQ(fs::path(out.PartialName()).extension(), ".h5");
    WriteTo(out.PartialName(), "new");
    EXPECT_EQ(ReadAll(name), "old") << "the old file is kept until the new one is complete";
    EXPECT_TRUE(out.Commit());
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(EntryCount(tmp.path()), 1u);
}

TEST(OutputFile, AnOutputNotCommittedLeavesTheEarlierFile)
{
    TempFolder tmp;
    const std::string name = tmp.Write("staves.txt", "earlier result");
    {
        OutputFile out(name);
        WriteTo(out.PartialName(), "half a ping");
    }
    EXPECT_EQ(ReadAll(name), "earlier result");
    EXPECT_EQ(EntryCount(tmp.path()), 1u) << "the partial file is removed";

    OutputFile discarded(tmp / "new.txt");
    WriteTo(discarded.PartialName(), "x");
    discarded.Discard();
    EXPECT_FALSE(discarded.Commit());
    EXPECT_FALSE(fs::exists(tmp / "new.txt"));
    EXPECT_EQ(EntryCount(tmp.path()), 1u);
}

TEST(OutputFile, CommitWithoutAWrittenFileFailsAndChangesNothing)
{
    TempFolder tmp;
    const std::string name = tmp.Write("eigenrays.txt", "kept");
    OutputFile out(name);
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(ReadAll(name), "kept");
}

TEST(OutputFile, AnOutputNamedThroughALinkIsWrittenWhereItPointsAndTheLinkStays)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "keep");
    tmp.Write("keep/old.h5", "earlier");
    fs::create_symlink("keep/old.h5", tmp.path() / "time-series.h5");
    // A link whose file does not exist yet is followed too.
    fs::create_symlink("keep/later.txt", tmp.path() / "dangling.txt");

    OutputFile out(tmp / "time-series.h5");
    EXPECT_EQ(fs::path(out.PartialName()).parent_path(), fs::canonical(tmp.path() / "keep"));
    WriteTo(out.PartialName(), "new result");
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "time-series.h5"));
    EXPECT_EQ(ReadAll(tmp.path() / "keep/old.h5"), "new result");

    OutputFile later(tmp / "dangling.txt");
    WriteTo(later.PartialName(), "made");
    ASSERT_TRUE(later.Commit());
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "dangling.txt"));
    EXPECT_EQ(ReadAll(tmp.path() / "keep/later.txt"), "made");
}

TEST(OutputFile, AFolderOrPipeOfTheOutputsNameIsNeverReplaced)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "image.h5");
    ASSERT_EQ(::mkfifo((tmp.path() / "staves.txt").c_str(), 0600), 0);
    for (const char* name : {"image.h5", "staves.txt"})
    {
        SCOPED_TRACE(name);
        OutputFile out(tmp / name);
        WriteTo(out.PartialName(), "new");
        EXPECT_FALSE(out.Commit());
        EXPECT_FALSE(fs::is_regular_file(tmp.path() / name));
    }
    EXPECT_EQ(EntryCount(tmp.path()), 2u) << "no partial file is left";
}

TEST(OutputFile, TheNewFileKeepsThePermissionsOfTheOldOne)
{
    TempFolder tmp;
    const std::string name = tmp.Write("run.log", "old");
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    OutputFile out(name);
    WriteTo(out.PartialName(), "new");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(OutputFile, ALongNameStillGivesAPartialNameTheFileSystemTakes)
{
    TempFolder tmp;
    const std::string name = tmp / (std::string(240, 'n') + ".txt");
    OutputFile out(name);
    EXPECT_LE(fs::path(out.PartialName()).filename().string().size(), 255u);
    WriteTo(out.PartialName(), "long");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadAll(name), "long");
}

TEST(OutputFile, AMovedOutputIsCommittedOnceByItsNewOwner)
{
    TempFolder tmp;
    OutputFile first(tmp / "moved.txt");
    WriteTo(first.PartialName(), "content");
    OutputFile second = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(second.Commit());
    EXPECT_EQ(ReadAll(tmp.path() / "moved.txt"), "content");
}
