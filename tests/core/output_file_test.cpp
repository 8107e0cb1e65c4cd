// An output is written aside and replaces the old file only when committed: a failed or abandoned
// writer leaves the earlier file as it was, a link stays a link, a folder or pipe is never replaced.

#include "core/OutputFile.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <new>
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

// A writer's own failure texts.
const talv::SWriteFailure kFailure{"Test - could not open the table", "Test - could not write the table"};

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

TEST(OutputFile, CommitAsGivesTheFinishedFileANameKnownAtTheEnd)
{
    TempFolder tmp;
    OutputFile out(tmp / "staves-first.txt");
    WriteTo(out.PartialName(), "pings 1 to 8");
    ASSERT_TRUE(out.CommitAs(tmp / "staves-1-8.txt"));
    EXPECT_EQ(ReadAll(tmp.path() / "staves-1-8.txt"), "pings 1 to 8");
    EXPECT_FALSE(fs::exists(tmp.path() / "staves-first.txt"));
    EXPECT_EQ(EntryCount(tmp.path()), 1u);
}

// While a run holds its outputs, a committed file waits under its partial name; all move into place
// when the run ends well, or are removed, the earlier files kept, when it fails.
TEST(HeldOutputs, FinishedOutputsWaitForTheRunsEnd)
{
    TempFolder tmp;
    const std::string staves = tmp.Write("staves.txt", "earlier staves");
    const std::string image = tmp / "image.txt";
    for (const bool bSucceeds : {false, true})
    {
        SCOPED_TRACE(bSucceeds);
        talv::test::LogCapture log;
        talv::HeldOutputs held;
        for (const std::string& name : {staves, image})
        {
            OutputFile out(name);
            WriteTo(out.PartialName(), "new " + fs::path(name).stem().string());
            EXPECT_TRUE(out.Commit());
            EXPECT_TRUE(out.IsCommitted());
        }
        // A second finish of one output replaces the one held before.
        OutputFile again(staves);
        WriteTo(again.PartialName(), "newer staves");
        ASSERT_TRUE(again.Commit());
        EXPECT_EQ(ReadAll(staves), "earlier staves");
        EXPECT_FALSE(fs::exists(image));
        EXPECT_EQ(talv::test::PartialFiles(tmp.path()).size(), 2u);
        if (bSucceeds)
        {
            EXPECT_TRUE(held.CommitAll());
            EXPECT_EQ(ReadAll(staves), "newer staves");
            EXPECT_EQ(ReadAll(image), "new image");
        }
        else
        {
            held.DiscardAll();
            EXPECT_EQ(ReadAll(staves), "earlier staves");
            EXPECT_FALSE(fs::exists(image));
            EXPECT_TRUE(log.Has(talv::eLogType::Normal,
                                "Output files - " + staves + " was not written; the earlier file is kept"));
            EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Output files - " + image + " was not written"));
            EXPECT_EQ(log.Count(talv::eLogType::Normal, "Output files - " + staves), 1);
        }
        EXPECT_TRUE(talv::test::PartialFiles(tmp.path()).empty());
    }
    // With no run holding them, outputs move into place at once.
    OutputFile out(image);
    WriteTo(out.PartialName(), "at once");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadAll(image), "at once");
}

TEST(HeldOutputs, ARunThatEndsWithoutCommittingLeavesNothing)
{
    TempFolder tmp;
    const std::string name = tmp.Write("run.archive", "earlier archive");
    {
        talv::HeldOutputs outer;
        {
            talv::HeldOutputs inner;
            OutputFile out(name);
            WriteTo(out.PartialName(), "new archive");
            ASSERT_TRUE(out.Commit());
        }
        // The inner scope held it and removed it; the outer one has nothing to move.
        EXPECT_TRUE(outer.CommitAll());
    }
    EXPECT_EQ(ReadAll(name), "earlier archive");
    EXPECT_EQ(EntryCount(tmp.path()), 1u);
}

TEST(WriteOutputFile, WritesInOneGoOrLeavesTheEarlierFile)
{
    TempFolder tmp;
    const std::string name = tmp.Write("table.txt", "earlier\n");
    const auto writeLine = [](std::ostream& out)
    {
        out << "line\n";
        return true;
    };
    ASSERT_TRUE(talv::WriteOutputFile(name, kFailure, writeLine, true));
    EXPECT_EQ(ReadAll(name), "earlier\nline\n") << "an append starts from the earlier file";
    ASSERT_TRUE(talv::WriteOutputFile(name, kFailure, writeLine));
    EXPECT_EQ(ReadAll(name), "line\n");

    // A writer that fails, or a disc that is full, leaves the file as it was and no partial file.
    talv::test::LogCapture log;
    EXPECT_FALSE(talv::WriteOutputFile(name, kFailure, [](std::ostream&) { return false; }));
    {
        talv::test::FileSizeLimit full(0);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(talv::WriteOutputFile(name, kFailure, writeLine));
    }
    EXPECT_TRUE(
        log.HasError("Test - could not write the table: file too large (the file-size limit is 0 bytes)"));
    EXPECT_EQ(ReadAll(name), "line\n");
    EXPECT_EQ(EntryCount(tmp.path()), 1u);

    // A folder of the name is refused before anything is written.
    fs::create_directory(tmp.path() / "folder.txt");
    EXPECT_FALSE(talv::OutputReplaceable(tmp / "folder.txt"));
    talv::test::LogCapture folderLog;
    EXPECT_FALSE(talv::WriteOutputFile(tmp / "folder.txt", kFailure, writeLine));
    EXPECT_EQ(folderLog.Texts(talv::eLogType::Error),
              (std::vector<std::string>{"Test - could not open the table",
                                        "Output files - " + (tmp / "folder.txt") +
                                            " is not a regular file and is not replaced"}));
    EXPECT_TRUE(talv::OutputReplaceable(name));
    EXPECT_TRUE(talv::OutputReplaceable(tmp / "not-yet.txt"));
    EXPECT_EQ(EntryCount(tmp.path()), 2u);
}

TEST(WriteOutputFile, AnAppendWithinARunStartsFromWhatTheRunWroteBefore)
{
    // The first write of the run appends to the earlier file or replaces it; the second appends to
    // what the first wrote, which the run still holds aside.
    const auto writeText = [](const char* text)
    { return [text](std::ostream& out) { return !!(out << text); }; };
    for (const bool firstAppends : {true, false})
    {
        TempFolder tmp;
        const std::string name = tmp.Write("table.txt", "earlier\n");
        {
            talv::HeldOutputs held;
            ASSERT_TRUE(talv::WriteOutputFile(name, kFailure, writeText("part 1\n"), firstAppends));
            ASSERT_TRUE(talv::WriteOutputFile(name, kFailure, writeText("part 2\n"), true));
            EXPECT_EQ(ReadAll(name), "earlier\n") << firstAppends;
            ASSERT_TRUE(held.CommitAll());
        }
        EXPECT_EQ(ReadAll(name), firstAppends ? "earlier\npart 1\npart 2\n" : "part 1\npart 2\n")
            << firstAppends;
        EXPECT_EQ(EntryCount(tmp.path()), 1u) << firstAppends;
    }
}

TEST(HeldOutputs, AScopeEndingBeforeALaterOneLeavesTheLaterOneHolding)
{
    TempFolder tmp;
    const std::string name = tmp / "late.txt";
    {
        auto first = std::make_unique<talv::HeldOutputs>();
        talv::HeldOutputs second;
        first.reset();
        OutputFile out(name);
        WriteTo(out.PartialName(), "held by the later scope");
        ASSERT_TRUE(out.Commit());
        EXPECT_FALSE(fs::exists(name));
        EXPECT_TRUE(second.CommitAll());
        EXPECT_EQ(ReadAll(name), "held by the later scope");
    }
    // With both ended nothing holds: an output moves into place at once.
    OutputFile after(name);
    WriteTo(after.PartialName(), "at once");
    ASSERT_TRUE(after.Commit());
    EXPECT_EQ(ReadAll(name), "at once");
}

// The outputs of a run move all together or not at all: when one cannot be moved (its finished file is
// gone), every output moved before it gets its earlier file back, one that had none is removed, and no
// hidden file is left; the error names the output. A name taken by a folder after its check stops the
// moves before any.
TEST(HeldOutputs, OneOutputThatCannotMoveLeavesEveryEarlierFile)
{
    for (const bool bFolder : {false, true})
    {
        SCOPED_TRACE(bFolder ? "a folder" : "the finished file gone");
        TempFolder tmp;
        const std::string first = tmp.Write("first.txt", "earlier first");
        const std::string second = (tmp.path() / "second.txt").string();
        const std::string third = tmp.Write("third.txt", "earlier third");
        talv::test::LogCapture log;
        {
            talv::HeldOutputs held;
            std::string lastPartial;
            for (const std::string& name : {first, second, third})
            {
                OutputFile out(name);
                lastPartial = out.PartialName();
                WriteTo(lastPartial, "new of " + name);
                ASSERT_TRUE(out.Commit());
            }
            if (bFolder)
            {
                fs::remove(third);
                fs::create_directories(tmp.path() / "third.txt" / "inside");
            }
            else
                fs::remove(lastPartial);
            EXPECT_FALSE(held.CommitAll());
        }
        EXPECT_EQ(ReadAll(first), "earlier first");
        EXPECT_FALSE(fs::exists(second));
        if (bFolder)
        {
            EXPECT_TRUE(fs::is_directory(tmp.path() / "third.txt" / "inside"));
        }
        else
        {
            EXPECT_EQ(ReadAll(third), "earlier third");
        }
        EXPECT_EQ(EntryCount(tmp.path()), 2u); // first.txt and third.txt
        const std::string why =
            bFolder ? "third.txt is not a regular file"
                    : "the finished " + third + " could not be moved into place: No such file or directory";
        EXPECT_EQ(log.Count(talv::eLogType::Error, why + "; no output of the run was moved into place, every "
                                                         "earlier file is as it was"),
                  1);
    }
}

// Memory refused inside the moves (here: as the check of the second output logs that a folder took its
// name, after the first output's earlier file got its second name) leaves the outputs as they were: the
// earlier files under their names, no second name of one and no partial file.
TEST(HeldOutputs, ARefusalInsideTheMovesLeavesNoSecondNameOfAnEarlierFile)
{
    // Refuses memory when the entry names the output that is not replaced.
    struct SRefusesAtTheEntry : talv::LoggerCallback
    {
        void Receive(talv::eLogType, std::string text) override
        {
            if (text.find("is not a regular file and is not replaced") != std::string::npos)
                throw std::bad_alloc();
        }
    } refuses;
    TempFolder tmp;
    const std::string first = tmp.Write("staves.h5", "earlier staves");
    const std::string second = tmp.Write("image.h5", "earlier image");
    {
        talv::HeldOutputs held;
        for (const std::string& name : {first, second})
        {
            OutputFile out(name);
            WriteTo(out.PartialName(), "new of " + name);
            ASSERT_TRUE(out.Commit());
        }
        fs::remove(second);
        fs::create_directories(tmp.path() / "image.h5" / "inside");
        talv::Logger::Instance().RegisterCallback(&refuses);
        EXPECT_THROW(held.CommitAll(), std::bad_alloc);
        talv::Logger::Instance().ClearCallback(&refuses);
    }
    EXPECT_EQ(ReadAll(first), "earlier staves");
    EXPECT_TRUE(fs::is_directory(tmp.path() / "image.h5" / "inside"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"image.h5", "staves.h5"}));
    EXPECT_EQ(fs::hard_link_count(first), 1u) << "no second link to the earlier file";
}

// When every output moves, the earlier files are replaced only then, and no earlier copy is left behind.
TEST(HeldOutputs, AllOutputsMoveAndNoEarlierCopyStays)
{
    TempFolder tmp;
    const std::string a = tmp.Write("a.txt", "earlier a");
    const std::string b = tmp.Write("b.txt", "earlier b");
    {
        talv::HeldOutputs held;
        for (const std::string& name : {a, b})
        {
            OutputFile out(name);
            WriteTo(out.PartialName(), "new");
            ASSERT_TRUE(out.Commit());
        }
        EXPECT_EQ(ReadAll(a), "earlier a");
        EXPECT_TRUE(held.CommitAll());
    }
    EXPECT_EQ(ReadAll(a), "new");
    EXPECT_EQ(ReadAll(b), "new");
    EXPECT_EQ(EntryCount(tmp.path()), 2u);
}

// An output that could not be written while the run held its outputs fails the whole commit: the others
// stay as they were.
TEST(HeldOutputs, AnOutputThatCouldNotBeWrittenMovesNone)
{
    TempFolder tmp;
    const std::string kept = tmp.Write("kept.txt", "earlier");
    const fs::path pipe = tmp.path() / "map.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    talv::test::LogCapture log;
    {
        talv::HeldOutputs held;
        OutputFile out(kept);
        WriteTo(out.PartialName(), "new");
        ASSERT_TRUE(out.Commit());
        EXPECT_FALSE(
            talv::WriteOutputFile(pipe.string(), kFailure, [](std::ostream& o) { return !!(o << "x"); }));
        EXPECT_FALSE(held.CommitAll());
    }
    EXPECT_EQ(ReadAll(kept), "earlier");
    EXPECT_EQ(log.Count(talv::eLogType::Error,
                        "map.txt could not be written; no output of the run is moved into "
                        "place"),
              1);
    EXPECT_EQ(EntryCount(tmp.path()), 2u);
}

// Folders made for an output are removed again when the run does not end well, and kept when it does.
TEST(HeldOutputs, FoldersMadeForAFailedRunAreRemoved)
{
    TempFolder tmp;
    for (const bool bSucceeds : {false, true})
    {
        SCOPED_TRACE(bSucceeds);
        const fs::path folder = tmp.path() / "new" / "deeper";
        {
            talv::HeldOutputs held;
            ASSERT_TRUE(talv::MakeOutputFolders(folder));
            ASSERT_TRUE(fs::is_directory(folder));
            OutputFile out((folder / "r.txt").string());
            WriteTo(out.PartialName(), "new");
            ASSERT_TRUE(out.Commit());
            if (bSucceeds)
            {
                EXPECT_TRUE(held.CommitAll());
            }
        }
        EXPECT_EQ(fs::exists(tmp.path() / "new"), bSucceeds);
    }
}
