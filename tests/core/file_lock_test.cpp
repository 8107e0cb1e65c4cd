// The advisory lock a run holds on its log: kept from other processes while it lives, shared within one
// process, let go by the kernel when its process ends however it ends, never inherited by a program the
// process starts; and the holder's process read from /proc/locks.

#include "core/FileLock.h"

#include "support/OtherRunLock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

using talv::eFileLock;
using talv::FileLock;
using talv::test::Lockable;
using talv::test::OtherRunLock;
using talv::test::ReadAll;
using talv::test::TempFolder;

namespace fs = std::filesystem;

TEST(FileLock, KeepsTheFileFromOthersWhileItLivesAndChangesNoByte)
{
    TempFolder tmp;
    const fs::path made = tmp.path() / "new.log";
    const fs::path kept = tmp.Write("kept.log", "an earlier run's entries\n");
    {
        FileLock onNew(made);
        FileLock onKept(kept);
        EXPECT_EQ(onNew.State(), eFileLock::Held);
        EXPECT_TRUE(onKept.Held());
        EXPECT_FALSE(Lockable(made));
        EXPECT_FALSE(Lockable(kept));
        EXPECT_TRUE(fs::is_regular_file(made));
        EXPECT_EQ(fs::file_size(made), 0u);
        EXPECT_EQ(ReadAll(kept), "an earlier run's entries\n");
    }
    EXPECT_TRUE(Lockable(made));
    EXPECT_TRUE(Lockable(kept));
}

// A caller that could not use the file it locked drops it: a file the lock made, still empty, goes; a file
// that was there before the lock stays, empty or not, and so does one the lock made that was written since.
TEST(FileLock, ADroppedLockRemovesOnlyTheEmptyFileItMade)
{
    TempFolder tmp;
    const fs::path made = tmp.path() / "new.log";
    const fs::path written = tmp.path() / "written.log";
    const fs::path empty = tmp.Write("empty.log", "");
    const fs::path kept = tmp.Write("kept.log", "an earlier run's entries\n");
    for (const fs::path& file : {made, written, empty, kept})
    {
        FileLock lock(file);
        ASSERT_TRUE(lock.Held()) << file;
        if (file == written)
            tmp.Write("written.log", "an entry\n");
        lock.DropMadeFile();
        EXPECT_FALSE(lock.Held()) << file;
        EXPECT_EQ(fs::exists(file), file != made) << file;
        if (file != made)
        {
            EXPECT_TRUE(Lockable(file)) << file;
        }
    }
    EXPECT_EQ(ReadAll(kept), "an earlier run's entries\n");
    EXPECT_EQ(ReadAll(written), "an entry\n");
}

TEST(FileLock, AFileAnotherHoldsIsRefusedNamingItsProcess)
{
    TempFolder tmp;
    const fs::path file = tmp.Write("run.log", "the other run's entries\n");
    {
        const OtherRunLock other(file);
        ASSERT_TRUE(other.Held());
        const FileLock refused(file);
        EXPECT_EQ(refused.State(), eFileLock::HeldByAnotherRun);
        EXPECT_FALSE(refused.Held());
        // The other holder is an open file of this process: /proc/locks names this process.
        EXPECT_EQ(refused.Holder(), static_cast<long>(getpid()));
        EXPECT_EQ(ReadAll(file), "the other run's entries\n");
    }
    const FileLock taken(file);
    EXPECT_TRUE(taken.Held());
    EXPECT_EQ(taken.Holder(), 0);
}

// Locks of one file in one process (also under another name of it) are one lock: it is let go with the
// last of them; a moved lock goes with the object it moved to.
TEST(FileLock, LocksOfOneFileInAProcessShareIt)
{
    TempFolder tmp;
    const fs::path file = tmp.path() / "batch.log";
    fs::create_symlink("batch.log", tmp.path() / "link.log");
    auto first = std::make_unique<FileLock>(file);
    FileLock second(tmp.path() / "link.log");
    ASSERT_TRUE(first->Held());
    ASSERT_TRUE(second.Held());
    first.reset();
    EXPECT_FALSE(Lockable(file)) << "let go while another part holds it";

    FileLock moved(std::move(second));
    EXPECT_TRUE(moved.Held());
    EXPECT_EQ(second.State(), eFileLock::None);
    FileLock assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.Held());
    {
        const FileLock emptied(std::move(assigned));
        EXPECT_FALSE(Lockable(file));
    }
    EXPECT_TRUE(Lockable(file));

    // An assignment over a held lock lets the earlier file go.
    const fs::path other = tmp.path() / "other.log";
    FileLock reused(file);
    reused = FileLock(other);
    EXPECT_TRUE(Lockable(file));
    EXPECT_FALSE(Lockable(other));
}

// Another process holds the file, then is killed outright: the kernel lets its lock go.
TEST(FileLock, AKilledHoldersLockIsGone)
{
    TempFolder tmp;
    const fs::path file = tmp.path() / "run.log";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(ready[0]);
        const FileLock lock(file);
        const char said = lock.Held() ? 'y' : 'n';
        if (write(ready[1], &said, 1) != 1)
            _exit(2);
        pause();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    close(ready[1]);
    char said = 0;
    const bool bSaid = read(ready[0], &said, 1) == 1;
    close(ready[0]);
    const FileLock whileItLives(file);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(bSaid);
    ASSERT_EQ(said, 'y');
    EXPECT_EQ(whileItLives.State(), eFileLock::HeldByAnotherRun);
    EXPECT_EQ(whileItLives.Holder(), static_cast<long>(pid));
    EXPECT_TRUE(FileLock(file).Held());
}

// A program started while the lock is held does not inherit it: the lock goes with this process's last
// part although the program still runs.
TEST(FileLock, AProgramStartedWhileItIsHeldDoesNotKeepIt)
{
    TempFolder tmp;
    const fs::path file = tmp.path() / "run.log";
    auto lock = std::make_unique<FileLock>(file);
    ASSERT_TRUE(lock->Held());
    const pid_t pid = fork();
    if (pid == 0)
    {
        char sleep[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {sleep, seconds, nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The program has replaced the child once its command line is its own.
    bool bStarted = false;
    for (int i = 0; i < 500 && !bStarted; ++i)
    {
        bStarted = ReadAll("/proc/" + std::to_string(pid) + "/cmdline").rfind("/bin/sleep", 0) == 0;
        if (!bStarted)
            usleep(10000);
    }
    lock.reset();
    const bool bFree = Lockable(file);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(bStarted) << "the program never started";
    EXPECT_TRUE(bFree) << "the program kept the lock";
}

TEST(FileLock, AFileThatCannotBeOpenedIsNoLock)
{
    TempFolder tmp;
    const FileLock missing(tmp.path() / "absent" / "run.log");
    EXPECT_EQ(missing.State(), eFileLock::NotOpened);
    EXPECT_FALSE(fs::exists(tmp.path() / "absent"));
    const FileLock folder(tmp.path());
    EXPECT_EQ(folder.State(), eFileLock::NotOpened);
    EXPECT_EQ(FileLock().State(), eFileLock::None);
}

// A name that is a link is the file it leads to: a link to a file not there yet (through a chain of links,
// one relative to its folder, one absolute) makes and locks that file, which another holder of the file
// then cannot lock, under either name; a dropped lock removes the file it made and leaves the links.
TEST(FileLock, ALinkedNameLocksTheFileItLeadsTo)
{
    TempFolder tmp;
    const fs::path target = tmp.path() / "logs" / "target.log";
    fs::create_directories(target.parent_path());
    const fs::path direct = tmp.path() / "direct.log";
    const fs::path chained = tmp.path() / "chained.log";
    fs::create_symlink("logs/target.log", direct);
    fs::create_symlink(direct, chained);
    for (const fs::path& name : {direct, chained})
    {
        SCOPED_TRACE(name.filename().string());
        FileLock lock(name);
        ASSERT_EQ(lock.State(), eFileLock::Held);
        EXPECT_TRUE(fs::is_regular_file(target));
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_FALSE(Lockable(target));
        EXPECT_FALSE(Lockable(direct));
        const OtherRunLock other(target);
        EXPECT_FALSE(other.Held());
        lock.DropMadeFile();
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::is_symlink(name));
    }
    // Held by another, the file is refused under the link's name too.
    const OtherRunLock other(target);
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(FileLock(chained).State(), eFileLock::HeldByAnotherRun);
}

TEST(FlockHolder, ReadsTheHolderOfTheFileFromProcLocks)
{
    const std::string listing = "1: POSIX  ADVISORY  WRITE 111 fd:01:1234 0 EOF\n"
                                "2: -> FLOCK  ADVISORY  WRITE 222 fd:01:1234 0 EOF\n"
                                "3: FLOCK  ADVISORY  WRITE 333 fd:01:1234 0 EOF\n"
                                "4: FLOCK  ADVISORY  WRITE 444 00:2f:99 0 EOF\n"
                                "5: OFDLCK ADVISORY  READ  -1 fe:00:77 0 EOF\n"
                                "6: FLOCK  ADVISORY  WRITE 0 fe:00:55 0 EOF\n"
                                "7: FLOCK  ADVISORY  WRITE 555 103:02:12345678901 0 EOF";
    const struct
    {
        const char* m_What;
        unsigned m_Major;
        unsigned m_Minor;
        std::uint64_t m_Inode;
        long m_Holder;
    } cases[] = {
        {"the holder, not a POSIX lock nor a waiter", 0xfd, 0x01, 1234, 333},
        {"devices in hexadecimal", 0x00, 0x2f, 99, 444},
        {"a large device and inode on the last line, with no line end", 0x103, 0x02, 12345678901ULL, 555},
        {"another inode of the device", 0xfd, 0x01, 1235, 0},
        {"the inode on another device", 0xfd, 0x02, 1234, 0},
        {"an open-file lock is no flock", 0xfe, 0x00, 77, 0},
        {"a holder whose process is not shown", 0xfe, 0x00, 55, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(talv::FlockHolder(listing, c.m_Major, c.m_Minor, c.m_Inode), c.m_Holder) << c.m_What;

    for (const char* broken :
         {"", "\n\n", "1: FLOCK", "1: FLOCK ADVISORY WRITE 12 fd:01",
          "1: FLOCK ADVISORY WRITE 12x fd:01:1234 0 EOF", "1: FLOCK ADVISORY WRITE 12 fd:01:1234x 0 EOF",
          "1: FLOCK ADVISORY WRITE 12 :01:1234 0 EOF",
          "1: FLOCK ADVISORY WRITE 99999999999999999999999 fd:01:1234 0 EOF"})
        EXPECT_EQ(talv::FlockHolder(broken, 0xfd, 0x01, 1234), 0) << broken;
}
