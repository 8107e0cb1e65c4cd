// The check of a run's outputs against the files it reads and against each other, and that each can be
// written, before anything is written.

#include "config/Config.h"
#include "core/Logger.h"
#include "simulation/Simulation.h"
#include "simulation/setup/RunOutputs.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using talv::test::ConfigFromText;
using talv::test::HasPart;
using talv::test::LogCapture;
using talv::test::ScopedWorkingFolder;
using talv::test::TempFolder;

namespace
{

const char* const kImaging = "simulation = { type = \"Imaging\"; }; output = { file = \"none\"; };";

} // namespace

// The numbered diagnostic files take any run of digits in the working folder, and nothing else.
TEST(RunOutputs, NumberedDiagnosticFilesMatchOnlyTheirOwnNames)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    std::filesystem::create_directories(tmp.path() / "sub");
    const std::string text = std::string(kImaging) + "propagation = { write_eigenrays = true; };"
                                                     "visualization = { ping_files = true; };";
    const struct
    {
        const char* m_ConfigFile;
        bool m_bRefused;
    } cases[] = {
        {"TgtEigenrays-3.txt", true},        {"TgtEigenrays-12.txt", true}, {"VisualizationMap-7.txt", true},
        {"sub/../VisualizationX.txt", true}, {"TgtEigenrays-.txt", false},  {"TgtEigenrays-3a.txt", false},
        {"sub/TgtEigenrays-3.txt", false},   {"tgteigenrays-3.txt", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_ConfigFile);
        const talv::config::Config config = ConfigFromText(text);
        LogCapture log;
        EXPECT_EQ(talv::OutputsDistinct(config, talv::eSimImaging, c.m_ConfigFile), !c.m_bRefused);
        EXPECT_EQ(
            HasPart(log, talv::eLogType::Error, "is the configuration being run; the run would overwrite it"),
            c.m_bRefused);
    }

    // The time series writes one table per receiver and projector.
    const talv::config::Config series =
        ConfigFromText("simulation = { type = \"Time Series\"; }; output = { file = \"Eigenrays-0-1.txt\"; };"
                       "propagation = { write_eigenrays = true; };");
    LogCapture log;
    EXPECT_FALSE(talv::OutputsDistinct(series, talv::eSimTimeSeries, "run.cfg"));
    EXPECT_TRUE(log.HasError("Output files - output.file (Eigenrays-0-1.txt) and propagation.write_eigenrays "
                             "(Eigenrays-<n>-<n>.txt) are the same file; one would overwrite the other"));
}

// A file a key names for reading is an input only while it exists; an output key is never one.
TEST(RunOutputs, FileNamedForReadingIsAnInput)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    tmp.Write("path.txt", "0 0 0\n");
    const std::string over = std::string(kImaging) + "platforms = { path_file = \"path.txt\"; };"
                                                     "log = { file = \"./path.txt\"; };";
    LogCapture log;
    EXPECT_FALSE(talv::OutputsDistinct(ConfigFromText(over), talv::eSimImaging, "run.cfg"));
    EXPECT_TRUE(log.HasError("Output files - log.file (./path.txt) is a file the run reads "
                             "(platforms.path_file: path.txt); the run would overwrite it"));

    const std::string missing = std::string(kImaging) + "platforms = { path_file = \"other.txt\"; };"
                                                        "log = { file = \"other.txt\"; };";
    EXPECT_TRUE(talv::OutputsDistinct(ConfigFromText(missing), talv::eSimImaging, "run.cfg"));
}

// The result file's missing folders are made by the run; every other output needs its folder.
TEST(RunOutputs, OutputsNeedAWritableFolder)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    const talv::config::Config result =
        ConfigFromText("simulation = { type = \"Imaging\"; }; output = { file = \"new/deep/staves.h5\"; };");
    EXPECT_TRUE(talv::OutputsDistinct(result, talv::eSimImaging, "run.cfg"));

    const talv::config::Config archive =
        ConfigFromText(std::string(kImaging) + "config = { archive = \"new/copy.cfg\"; };");
    LogCapture log;
    EXPECT_FALSE(talv::OutputsDistinct(archive, talv::eSimImaging, "run.cfg"));
    EXPECT_TRUE(log.HasError("Output files - \"new/copy.cfg\" is in a folder that does not exist; the run "
                             "could not write it (config.archive)"));

    tmp.Write("file.txt", "x");
    const talv::config::Config underFile =
        ConfigFromText("simulation = { type = \"Imaging\"; }; output = { file = \"file.txt/staves.h5\"; };");
    EXPECT_FALSE(talv::OutputsDistinct(underFile, talv::eSimImaging, "run.cfg"));
    EXPECT_TRUE(
        log.HasError("Output files - \"file.txt/staves.h5\" is below a file that is not a folder; the "
                     "run could not write it (output.file)"));
}
