// Whole-program runs of what the program looks up at start-up beside the run: User.cfg, "languages" and
// "systems" that the system cannot reach (a link loop) are passed over with a warning; and a run under a
// user ID the password database does not know names the user by its number.

#include "HdfMatrix.h"
#include "ProgramRunner.h"
#include "support/MachineSkip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

TEST(StartUpFilesRun, ALinkLoopWhereAnInstallationFileIsLookedForIsPassedOverWithItsReason)
{
    for (const char* name : {"User.cfg", "languages", "systems"})
    {
        TempFolder tmp;
        tmp.Write("run.cfg", EditedExample("eigenray.cfg"));
        // A link to itself: every look at it meets the loop.
        fs::create_symlink(name, tmp.path() / name);
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
        const std::string log = ReadWhole(tmp.path() / "eigenray.log");
        EXPECT_EQ(r.m_ExitCode, 0) << name << "\n" << r.m_Stderr << log;
        EXPECT_TRUE(fs::exists(tmp.path() / "eigenrays.txt")) << name;
        const std::string warning =
            std::string("Warning: ") + name + " - " + (fs::canonical(tmp.path()) / name).string() +
            " is passed over, as it cannot be reached: too many levels of symbolic links";
        EXPECT_TRUE(Contains(log, warning)) << warning << "\n" << log;
        EXPECT_FALSE(Contains(r.m_Stderr + log, "filesystem error")) << r.m_Stderr << log;
    }
}

TEST(StartUpFilesRun, AUserIdWithoutAPasswordEntryIsNamedByItsNumber)
{
    constexpr uid_t kUnknownUser = 54321;
    if (geteuid() != 0)
        TALV_SKIP_FOR_THIS_MACHINE() << "only root can start a process as another user";
    if (getpwuid(kUnknownUser) != nullptr)
        TALV_SKIP_FOR_THIS_MACHINE() << "user " << kUnknownUser << " has a password entry here";
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("imaging.cfg", {{"num_pings = 8;", "num_pings = 1;"}}));
    // The user may write in the run's folder and read the configuration.
    fs::permissions(tmp.path(), fs::perms::all);
    fs::permissions(tmp.path() / "run.cfg", fs::perms::all);
    const auto asUnknownUser = []
    {
        // Without a login terminal or standard input, as a container starts the program.
        const int none = open("/dev/null", O_RDONLY);
        if (none < 0 || dup2(none, 0) < 0 || setsid() < 0 || setgroups(0, nullptr) != 0 ||
            setgid(kUnknownUser) != 0 || setuid(kUnknownUser) != 0)
            _exit(125);
    };
    const SProgramResult r = talv::test::RunCommand({TALV_PROGRAM, "run.cfg"}, tmp.path(), {},
                                                    talv::test::eStdout::File, asUnknownUser);
    const std::string log = ReadWhole(tmp.path() / "imaging.log");
    ASSERT_EQ(r.m_ExitCode, 0) << r.m_Stderr << log;
    EXPECT_FALSE(Contains(r.m_Stdout + r.m_Stderr + log, "Empty string")) << log;
    // A login name the system keeps for the process (its audit login) comes first, where there is one.
    const bool loginKept =
        ReadWhole("/proc/self/loginuid").rfind("4294967295", 0) != 0 && fs::exists("/proc/self/loginuid");
    const std::string user = loginKept ? "" : std::to_string(kUnknownUser);
    EXPECT_TRUE(Contains(log, ", user name: " + user)) << log;
    H5::H5File staves((tmp.path() / "imaging-staves.h5").string(), H5F_ACC_RDONLY);
    ASSERT_TRUE(staves.nameExists("/computer/user_name"));
    H5::DataSet set = staves.openDataSet("/computer/user_name");
    std::string written;
    set.read(written, set.getStrType());
    if (!loginKept)
    {
        EXPECT_EQ(written, user);
    }
    EXPECT_FALSE(written.empty());
}

// A folder named like a configuration in a folder run is refused with the system's reason.
TEST(StartUpFilesRun, AFolderNamedLikeAConfigurationIsRefusedWithTheSystemsReason)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "runs" / "x.cfg");
    const SProgramResult r = RunProgram({"runs"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 2);
    const std::string words = "Error! Configuration file - I/O error while reading file " +
                              (fs::canonical(tmp.path()) / "runs" / "x.cfg").string() + ": is a directory";
    EXPECT_TRUE(Contains(r.m_Stdout + r.m_Stderr, words)) << words << "\n" << r.m_Stdout << r.m_Stderr;
}
