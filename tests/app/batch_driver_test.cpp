// The batch loop over configuration files, with each file's run replaced by a recorder, since a
// run of the real simulation driver cannot succeed before the engines exist.

#include "app/BatchDriver.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/RunStep.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::ReadAll;
using talv::test::ScopedEnv;
using talv::test::ScopedWorkingFolder;
using talv::test::TempFolder;

namespace
{

struct SRun
{
    fs::path m_WorkingFolder;
    std::string m_Filename;
    bool m_bQuickViz = false;
};

class BatchDriver : public ::testing::Test
{
protected:
    BatchDriver() : m_Display("DISPLAY", std::nullopt), m_Install("TALVORIN_FOLDER", std::nullopt)
    {
        talv::Logger::Instance().Close();
    }
    ~BatchDriver() override
    {
        talv::Logger::Instance().Close();
        talv::Logger::Instance().SetIsVerbose(false);
    }

    // A run that records where and what it ran, writes one log entry and succeeds unless its
    // configuration says `fail = true;`.
    RunOneConfig Recorder()
    {
        return [this](std::shared_ptr<talv::config::Config> config, bool bQuickViz)
        {
            m_Runs.push_back({fs::current_path(), config->GetFilename(), bQuickViz});
            talv::LogEntryFmt("ran {}", fs::path(config->GetFilename()).filename().string());
            return !config->GetKeyBool("fail").value_or(false);
        };
    }

    // Runs the batch, returning the integer it throws (0 when it ends normally) and its output.
    int Run(const std::string& name, bool bQuickViz, std::string* output = nullptr)
    {
        ::testing::internal::CaptureStdout();
        int code = 0;
        try
        {
            RunSims(name, bQuickViz, Recorder());
        }
        catch (int thrown)
        {
            code = thrown;
        }
        const std::string text = ::testing::internal::GetCapturedStdout();
        if (output)
            *output = text;
        return code;
    }

    TempFolder m_Tmp;
    ScopedEnv m_Display;
    ScopedEnv m_Install;
    std::vector<SRun> m_Runs;
};

} // namespace

TEST_F(BatchDriver, RelativeFolderRunsEveryFileInItsFolderAndKeepsEveryLog)
{
    fs::create_directory(m_Tmp.path() / "batch");
    for (const char* name : {"a.cfg", "b.cfg", "c.cfg"})
        m_Tmp.Write(std::string("batch/") + name, "x = 1;");
    m_Tmp.Write("batch/own-log.cfg", "log = { file = \"own.log\"; };");
    m_Tmp.Write("batch/notes.txt", "not a configuration");
    ScopedWorkingFolder cwd(m_Tmp.path());

    std::string output;
    EXPECT_EQ(Run("batch", false, &output), 0);
    ASSERT_EQ(m_Runs.size(), 4u);
    const fs::path folder = fs::canonical(m_Tmp.path() / "batch");
    for (const SRun& run : m_Runs)
    {
        EXPECT_EQ(run.m_WorkingFolder, folder) << run.m_Filename;
        EXPECT_EQ(fs::path(run.m_Filename).parent_path(), folder) << "names are made absolute first";
    }
    EXPECT_NE(output.find("All simulations completed in "), std::string::npos);

    // The runs with the default log share it, and none truncated the others' entries.
    const std::string shared = ReadAll(folder / "TALVLogFile.txt");
    for (const char* name : {"a.cfg", "b.cfg", "c.cfg"})
        EXPECT_NE(shared.find(std::string("ran ") + name), std::string::npos) << name;
    EXPECT_NE(ReadAll(folder / "own.log").find("ran own-log.cfg"), std::string::npos);
}

// Each configuration of a folder run begins at no step: the step the one before reached, and its outputs
// in place, are not this one's, and a shortage before its first stage is said without them.
TEST_F(BatchDriver, EachConfigurationBeginsAtNoStepWithNoOutputsInPlace)
{
    fs::create_directory(m_Tmp.path() / "batch");
    for (const char* name : {"a.cfg", "b.cfg"})
        m_Tmp.Write(std::string("batch/") + name, "x = 1;");
    ScopedWorkingFolder cwd(m_Tmp.path());
    std::vector<std::string> words;
    const RunOneConfig runOne = [&words](std::shared_ptr<talv::config::Config>, bool)
    {
        words.push_back(talv::OutOfMemoryText());
        // The run reaches its last step, and moves its outputs.
        talv::SetRunStep("Ping 3 of 8");
        talv::MarkOutputsInPlace();
        return true;
    };
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(RunSims("batch", false, runOne));
    ::testing::internal::GetCapturedStdout();
    talv::ClearRunStep();
    ASSERT_EQ(words.size(), 2u);
    for (const std::string& said : words)
        EXPECT_EQ(said, "Out of memory - please try running a smaller simulation.");
}

TEST_F(BatchDriver, SingleFileRunsWithoutTheBatchSummary)
{
    fs::create_directory(m_Tmp.path() / "one");
    m_Tmp.Write("one/run.cfg", "x = 1;");
    ScopedWorkingFolder cwd(m_Tmp.path());
    std::string output;
    EXPECT_EQ(Run("one/run.cfg", true, &output), 0);
    ASSERT_EQ(m_Runs.size(), 1u);
    EXPECT_TRUE(m_Runs[0].m_bQuickViz);
    EXPECT_EQ(m_Runs[0].m_WorkingFolder, fs::canonical(m_Tmp.path() / "one"));
    EXPECT_EQ(output.find("All simulations completed in"), std::string::npos);
    EXPECT_NE(ReadAll(m_Tmp.path() / "one/TALVLogFile.txt").find("Performing visualization only"),
              std::string::npos);
}

TEST_F(BatchDriver, FirstFailureEndsTheBatchWithItsCode)
{
    struct SCase
    {
        const char* m_Second;
        int m_Code;
        std::size_t m_Runs;
    };
    // The second file of the listing either fails its run (4) or cannot be loaded (2); the third
    // never runs. A file that cannot be loaded is found by the folder's check, before any file runs.
    for (const SCase& c : {SCase{"fail = true;", 4, 2}, SCase{"x = ;", 2, 0}})
    {
        TempFolder tmp;
        m_Runs.clear();
        for (const char* name : {"first.cfg", "second.cfg", "third.cfg"})
            tmp.Write(name, "x = 1;");
        const std::vector<std::string> listed = talv::ListFilenames(tmp.str(), ".cfg$");
        ASSERT_EQ(listed.size(), 3u);
        tmp.Write(fs::path(listed[1]).filename().string(), c.m_Second);

        ScopedWorkingFolder cwd(tmp.path());
        std::string output;
        EXPECT_EQ(Run(tmp.str(), false, &output), c.m_Code);
        EXPECT_EQ(UnhandledExceptionExitCode(), c.m_Code)
            << "an exception now would belong to the same phase";
        ASSERT_EQ(m_Runs.size(), c.m_Runs);
        if (c.m_Runs == 0)
        {
            EXPECT_NE(output.find(fs::path(listed[1]).filename().string() + " did not load"),
                      std::string::npos)
                << output;
            continue;
        }
        EXPECT_EQ(fs::path(m_Runs[0].m_Filename).filename(), fs::path(listed[0]).filename());
        // The batch ends by naming the file it stopped at, the one completed before it and the one it never
        // reached.
        const std::string notRun =
            "Warning: Batch - The folder run stopped at " + fs::path(listed[1]).filename().string() +
            "; completed, with new results: " + fs::path(listed[0]).filename().string() +
            "; 1 file was not run: " + fs::path(listed[2]).filename().string();
        EXPECT_NE(output.find(notRun), std::string::npos) << output;
    }
}

// A failure in the last file of a folder, or in a single file, leaves no file unrun to name.
TEST_F(BatchDriver, FailureWithNothingLeftNamesNoFile)
{
    fs::create_directory(m_Tmp.path() / "one");
    m_Tmp.Write("one/run.cfg", "fail = true;");
    ScopedWorkingFolder cwd(m_Tmp.path());
    std::string output;
    EXPECT_EQ(Run("one/run.cfg", false, &output), 4);
    EXPECT_EQ(output.find("not run"), std::string::npos) << output;
    // The first run left the working folder in "one": the folder is named absolutely.
    EXPECT_EQ(Run((m_Tmp.path() / "one").string(), false, &output), 4);
    EXPECT_EQ(output.find("not run"), std::string::npos) << output;
}

TEST_F(BatchDriver, FolderEntryNamedLikeAConfigurationButAFolderFailsToLoad)
{
    fs::create_directories(m_Tmp.path() / "batch/sub.cfg");
    ScopedWorkingFolder cwd(m_Tmp.path());
    EXPECT_EQ(Run("batch", false), 2);
    EXPECT_TRUE(m_Runs.empty());
}

TEST_F(BatchDriver, FolderWithoutConfigurationsEndsWith2NamingIt)
{
    m_Tmp.Write("notes.txt", "");
    m_Tmp.Write("upper.CFG", "x = 1;");
    ScopedWorkingFolder cwd(m_Tmp.path());
    std::string output;
    EXPECT_EQ(Run(m_Tmp.str(), false, &output), 2);
    EXPECT_TRUE(m_Runs.empty());
    EXPECT_NE(output.find("Batch - the folder " + m_Tmp.str() + " holds no configuration file"),
              std::string::npos)
        << output;
}
