#include "core/Files.h"
#include "core/Logger.h"

#include "core/SystemReason.h"
#include "core/WriteStream.h"
#include "core/os/OS.h"
#include "support/Descriptors.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <thread>

#include <sys/resource.h>

using namespace talv;
namespace fs = std::filesystem;
using talv::test::TempFolder;

namespace
{
// Every line GetLine yields until it reports the end of the input.
std::vector<std::string> AllLines(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::vector<std::string> lines;
    std::string line;
    for (int guard = 0; guard < 100; ++guard)
    {
        GetLine(in, line);
        if (in.eof())
        {
            EXPECT_EQ(line, "");
            EXPECT_FALSE(in.fail()) << "only the end-of-file state is set";
            return lines;
        }
        lines.push_back(line);
    }
    ADD_FAILURE() << "no end of input";
    return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The log of these tests goes to a file in the test's folder, not to the console.
class FilesLog : public testing::Test
{
protected:
    void SetUp() override
    {
        Logger::Instance().ToScreen(false);
        Logger::Instance().Create(tmp / "files.log");
    }
    void TearDown() override
    {
        CloseLog();
        Logger::Instance().ToScreen(true);
    }
    TempFolder tmp;
};
} // namespace

TEST(Files, GetLineAnyEnding)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(AllLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(AllLines("a\n"), V{"a"});
    EXPECT_EQ(AllLines("a\n\n"), (V{"a", ""}));
    EXPECT_EQ(AllLines(""), V{});
    EXPECT_EQ(AllLines("\r\r\n\n"), (V{"", "", ""}));
    EXPECT_EQ(AllLines("x y\t\r"), V{"x y\t"});
}

TEST(Files, GetLineFromFileWithMixedEndings)
{
    TempFolder tmp;
    const std::string file = tmp.Write("mixed.txt", "10 1500\r\n20 1490\r30 1480\n");
    talv::ReadStream in = OpenUnicodeFile(file);
    ASSERT_TRUE(in.is_open());
    std::vector<std::string> lines;
    std::string line;
    while (GetLine(in, line), !in.eof())
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"10 1500", "20 1490", "30 1480"}));
    EXPECT_FALSE(OpenUnicodeFile(tmp / "missing.txt").is_open());
}

TEST(Files, ListFilenamesWithPattern)
{
    TempFolder tmp;
    for (const char* name : {"run.cfg", "runcfg", "run.CFG", "a.cfg.bak", "b.cfg"})
        tmp.Write(name, "");
    fs::create_directory(tmp.path() / "sub.cfg");
    tmp.Write("sub.cfg/inner.cfg", "");

    const std::string folder = tmp.str();
    EXPECT_EQ(Sorted(ListFilenames(folder, ".cfg$")),
              Sorted({folder + "/b.cfg", folder + "/run.cfg", folder + "/runcfg", folder + "/sub.cfg"}));
    EXPECT_EQ(Sorted(ListFilenames(folder, "^run")),
              Sorted({folder + "/run.cfg", folder + "/runcfg", folder + "/run.CFG"}));
    EXPECT_TRUE(ListFilenames(folder, "(unclosed").empty());
    EXPECT_TRUE(ListFilenames(folder, "\\.h5$").empty());
    // The folder joined with a separator when it has none at its end.
    EXPECT_EQ(ListFilenames(folder + "/", "^b\\.cfg$"), std::vector<std::string>{folder + "/b.cfg"});
    EXPECT_THROW(ListFilenames(tmp / "missing", ".cfg$"), fs::filesystem_error);
    EXPECT_THROW(ListFilenames(tmp / "missing", "(unclosed"), fs::filesystem_error);
}

TEST(Files, CreateFoldersDeepAndRelative)
{
    TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    EXPECT_TRUE(CreateFolders("out/x/y"));
    EXPECT_TRUE(fs::is_directory("out/x/y"));

    // Far more than eleven missing levels in one call.
    std::string deep = tmp.str();
    for (int i = 0; i < 25; ++i)
        deep += "/level" + std::to_string(i);
    EXPECT_TRUE(CreateFolders(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateFolders(fs::path(deep) / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(deep + "/a/b"));
}

TEST(Files, CreateFoldersExistingAndFailing)
{
    TempFolder tmp;
    const std::string file = tmp.Write("plain.txt", "x");
    EXPECT_TRUE(CreateFolders(file)); // exists, as a file: nothing to do
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(CreateFolders(tmp.str()));
    EXPECT_TRUE(CreateFolders(tmp.str() + "/")); // trailing separator
    // A file in the way of a folder level cannot be passed.
    EXPECT_THROW(CreateFolders(file + "/below"), fs::filesystem_error);
    const talv::test::LogCapture log;
    EXPECT_FALSE(CreateFolders(std::string()));
    EXPECT_TRUE(log.HasError("Could not parse folder path"));
}

TEST(Files, CreateFoldersRacingCallsAllSucceed)
{
    // Several callers creating the same tree at once: a level made by another caller meanwhile counts
    // as success.
    TempFolder tmp;
    const std::string target = tmp.str() + "/r/a/c/e/d/e/e/p";
    std::vector<int> results(4, -1);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < results.size(); ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                try
                {
                    results[t] = CreateFolders(target) ? 1 : 0;
                }
                catch (const fs::filesystem_error&)
                {
                    results[t] = 2;
                }
            });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(results, std::vector<int>(results.size(), 1));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(Files, SplitFolderNamesCollectsEveryParent)
{
    std::stack<std::string> names;
    EXPECT_TRUE(SplitFolderNames("a/b/c/d", names));
    std::vector<std::string> got;
    for (; !names.empty(); names.pop())
        got.push_back(names.top());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "a/b", "a/b/c"}));

    std::stack<std::string> absolute;
    EXPECT_TRUE(SplitFolderNames("/p/q", absolute));
    ASSERT_EQ(absolute.size(), 2u);
    EXPECT_EQ(absolute.top(), "/");
}

TEST_F(FilesLog, ReadWholeFiles)
{
    const std::string bytes("line1\r\nline2\0end", 16);
    const std::string file = tmp.Write("bytes.dat", bytes);
    EXPECT_EQ(ReadFullTextFile(file), bytes);
    const std::vector<std::uint8_t> data = ReadFullBinaryFile(file);
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_EQ(ReadFullTextFile(tmp.Write("empty", "")), "");

    EXPECT_EQ(ReadFullTextFile(tmp / "missing.txt"), "");
    EXPECT_EQ(GetLastLog(), "Error! Could not open " + (tmp / "missing.txt") + ": no such file or directory");
    EXPECT_THROW(ReadFullBinaryFile(tmp / "missing.bin"), fs::filesystem_error);
}

TEST_F(FilesLog, RenameFile)
{
    const std::string a = tmp.Write("a.txt", "A");
    const std::string b = tmp.Write("b.txt", "B");
    EXPECT_TRUE(RenameFile(a, a, false));
    EXPECT_EQ(talv::test::ReadAll(a), "A");
    EXPECT_FALSE(RenameFile(tmp / "missing", tmp / "x", true));
    EXPECT_FALSE(RenameFile(a, "", true));

    EXPECT_FALSE(RenameFile(a, b, false));
    EXPECT_EQ(GetLastLog(), "Error! File " + b + " already exists. Cannot rename " + a + ".");
    EXPECT_EQ(talv::test::ReadAll(b), "B");

    EXPECT_TRUE(RenameFile(a, b, true));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(talv::test::ReadAll(b), "A");

    const std::string c = tmp / "c.txt";
    EXPECT_TRUE(RenameFile(b, c, false));
    EXPECT_EQ(talv::test::ReadAll(c), "A");
}

TEST_F(FilesLog, WorkingFolderFromFile)
{
    fs::create_directory(tmp.path() / "runs");
    talv::test::ScopedWorkingFolder restore(fs::current_path());
    EXPECT_TRUE(WorkingFolderFromFile(tmp.path() / "runs" / "a.cfg"));
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(tmp.path() / "runs"));

    const fs::path before = fs::current_path();
    EXPECT_FALSE(WorkingFolderFromFile(tmp.path() / "missing" / "a.cfg"));
    EXPECT_TRUE(GetLastLog().starts_with("Error! Changing working folder failed with message: "))
        << GetLastLog();
    EXPECT_FALSE(WorkingFolderFromFile("a.cfg")); // no folder part
    EXPECT_EQ(fs::current_path(), before);

    testing::internal::CaptureStdout();
    PrintCurrentPath();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Current path: " + before.string() + "\n");
}

// The system's reason for a refused open, pipe or start, in one form: the system's text in lower case,
// and for a process out of descriptors the limit that binds, read here independently.
TEST(Files, RefusalsAreSaidInTheSystemsWords)
{
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const std::string emfile =
        files.rlim_cur == RLIM_INFINITY
            ? std::string("too many open files")
            : "too many open files (this process may open " + std::to_string(files.rlim_cur) + ")";
    const struct
    {
        int m_Error;
        std::string m_Text;
    } cases[] = {
        {0, ""},
        {EACCES, "permission denied"},
        {ENOENT, "no such file or directory"},
        {ENOTDIR, "not a directory"},
        {EMFILE, emfile},
        {ENFILE, "too many open files on this system"},
        {EAGAIN, "resource temporarily unavailable"},
        {ENOMEM, "cannot allocate memory"},
        {ENOEXEC, "exec format error"},
        {ENOSPC, "no space left on device"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RefusalReason(c.m_Error), c.m_Text) << c.m_Error;
        EXPECT_EQ(RefusedText("no pipe could be made", c.m_Error),
                  c.m_Error == 0 ? "no pipe could be made" : "no pipe could be made: " + c.m_Text)
            << c.m_Error;
    }
    // Only a shortage of the system's room counts as one.
    for (const int error : {EMFILE, ENFILE, ENOMEM, EAGAIN, ENOBUFS})
        EXPECT_TRUE(IsShortageError(error)) << error;
    for (const int error : {0, EACCES, ENOENT, ENOTDIR, EISDIR, EIO, ENOEXEC})
        EXPECT_FALSE(IsShortageError(error)) << error;
}

// A write past the file-size limit says the limit, in the units a user sets it in.
TEST(Files, AWritePastTheFileSizeLimitSaysTheLimit)
{
    const struct
    {
        rlim_t m_Bytes;
        const char* m_Text;
    } cases[] = {
        {0, "0 bytes"},
        {512, "512 bytes"},
        {1000, "1000 bytes"},
        {1536, "1536 bytes"},
        {58 * 1024, "58 KiB"},
        {1024 * 1024, "1 MiB"},
        {3 * 1024 * 1024 + 1024, "3073 KiB"},
        {1024ull * 1024 * 1024, "1024 MiB"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FileSizeText(c.m_Bytes), c.m_Text);
        const talv::test::FileSizeLimit limit(c.m_Bytes);
        ASSERT_TRUE(limit.IsSet()) << c.m_Bytes;
        EXPECT_EQ(RefusalReason(EFBIG),
                  std::string("file too large (the file-size limit is ") + c.m_Text + ")");
    }
    // Without a limit the system's words alone.
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &now), 0);
    if (now.rlim_cur == RLIM_INFINITY)
    {
        EXPECT_EQ(RefusalReason(EFBIG), "file too large");
    }
}

// What a direct open meets now, for a library that kept the reason to itself; the look changes nothing:
// a file it made is gone again and an existing one keeps what it holds.
TEST(Files, OpenErrorNowLooksWithoutChangingAnything)
{
    TempFolder tmp;
    const std::string plain = tmp.Write("plain.txt", "kept");
    const fs::path fresh = tmp.path() / "fresh.txt";
    const struct
    {
        const char* m_Label;
        fs::path m_Name;
        bool m_bWrite;
        int m_Error;
    } cases[] = {
        {"existing file, read", plain, false, 0},
        {"existing file, write", plain, true, 0},
        {"new file, write", fresh, true, 0},
        {"new file, read", fresh, false, ENOENT},
        {"missing folder", tmp.path() / "none" / "a.txt", true, ENOENT},
        {"under a regular file", fs::path(plain) / "a.txt", true, ENOTDIR},
        {"a folder, write", tmp.path(), true, EISDIR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenErrorNow(c.m_Name, c.m_bWrite), c.m_Error) << c.m_Label;
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadFullTextFile(plain), "kept");
    EXPECT_EQ(RefusedOpenText("Could not open x", (fs::path(plain) / "x").string(), true),
              "Could not open x: not a directory");
}

// A file cut short is said as a full disc only where the file system lacks the room for the rest, as a
// user would measure it (the space the standard library reports available).
TEST(Files, NoRoomErrorComparesTheRoomLeftWithWhatIsMissing)
{
    TempFolder tmp;
    const std::uintmax_t available = fs::space(tmp.path()).available;
    ASSERT_GT(available, 0u) << "the test's disc is full";
    EXPECT_EQ(NoRoomError(tmp.path(), 1), 0);
    // Far more than the disc has, whatever else writes to it meanwhile.
    EXPECT_EQ(NoRoomError(tmp.path(), 2 * available + (std::uint64_t{1} << 30)), ENOSPC);
    EXPECT_EQ(RefusedText("x does not hold a field", NoRoomError(tmp.path(), 2 * available + 1)),
              "x does not hold a field: no space left on device");
    // A folder that cannot be asked says nothing.
    EXPECT_EQ(NoRoomError(tmp.path() / "none", std::numeric_limits<std::uint64_t>::max()), 0);
}

// A whole file that cannot be made says the system's error; one made says none.
TEST(Files, WriteWholeFileGivesTheSystemsError)
{
    TempFolder tmp;
    const std::string plain = tmp.Write("plain", "a file, not a folder");
    int error = -1;
    EXPECT_FALSE(WriteWholeFile((fs::path(plain) / "run.env").string(), "x", &error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_TRUE(WriteWholeFile((tmp.path() / "run.env").string(), "x", &error));
    EXPECT_EQ(error, 0);
}

// The log and every file the program reads or writes are opened close-on-exec: a program started by the
// process inherits none of them, whether the process starts it (RunExternal, which hands on only the
// standard streams) or code of the caller's starts it the plain way (a test program that ran the
// program's code and then starts the program under a descriptor limit).
TEST(CloseOnExec, NoProgramStartedInheritsTheLogOrAFileTheRunOpened)
{
    TempFolder tmp;
    const fs::path logName = tmp.path() / "run.log";
    Logger& log = Logger::Instance();
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(logName.string()));
    LogEntryFmt("an entry");
    WriteStream written(tmp.path() / "written.txt", std::ios::binary);
    ReadStream read = OpenInputFile(tmp.Write("read.txt", "x"));
    ASSERT_TRUE(written.is_open());
    ASSERT_TRUE(read.is_open());
    const std::vector<std::string> ours = {fs::canonical(logName).string(),
                                           fs::canonical(tmp.path() / "written.txt").string(),
                                           fs::canonical(tmp.path() / "read.txt").string()};

    const std::vector<std::string> inheritable = talv::test::InheritableFiles();
    const std::string echo = std::string(TALV_STANDIN_DIR) + "/echo_lines";
    const std::string plain = talv::test::PlainChildOutput({echo, "--descriptors"});
    std::string started;
    ASSERT_TRUE(talv::os::RunExternal({echo, "--descriptors"}, started, true));
    CloseLog();
    log.ToScreen(true);

    ASSERT_NE(plain.find("0 "), std::string::npos) << "the child lists its descriptors";
    for (const std::string& name : ours)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::count(inheritable.begin(), inheritable.end(), name), 0);
        EXPECT_EQ(plain.find(name), std::string::npos) << plain;
        EXPECT_EQ(started.find(name), std::string::npos) << started;
    }
    // A program the process starts holds its standard streams and nothing else.
    std::istringstream lines(started);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(std::stoi(line), 2) << line;
}
