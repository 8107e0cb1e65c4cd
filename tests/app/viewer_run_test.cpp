// Whole-program runs with the viewers: without an X server (the viewer's failure is logged, a
// computing run completes, a viewer-only run fails instead of waiting), the ping files, and
// --quickviz under a virtual X server (window, screenshot, Escape).

#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/MachineSkip.h"
#include "support/TempFolder.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

const fs::path kViewerExample = fs::path(TALV_SOURCE_DIR) / "examples" / "imaging.cfg";

void WriteViewerExample(const TempFolder& tmp, const std::string& extra)
{
    std::string text = ReadWhole(kViewerExample);
    const std::string from = "file = \"imaging-staves.h5\";";
    text.replace(text.find(from), from.size(), "file = \"none\";");
    std::ofstream(tmp.path() / "imaging.cfg") << text << extra;
}

bool ViewerLogHas(const TempFolder& tmp, const std::string& part)
{
    return ReadWhole(tmp.path() / "imaging.log").find(part) != std::string::npos;
}

std::vector<double> ReadNumbers(const fs::path& file, std::size_t& lines)
{
    std::ifstream in(file);
    std::vector<double> values;
    lines = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++lines;
        std::istringstream row(line);
        for (double v = 0.0; row >> v;)
            values.push_back(v);
    }
    return values;
}

} // namespace

TEST(ViewerRun, QuickvizWithoutAnXServerEndsWith4)
{
    TempFolder tmp;
    WriteViewerExample(tmp, "");
    const SProgramResult r = RunProgram({"--quickviz", "imaging.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    EXPECT_TRUE(ViewerLogHas(tmp, "Display OpenGL - Failed to initialize GLFW"));
    EXPECT_TRUE(ViewerLogHas(tmp, "World viewer - the viewer could not open its window"));
    EXPECT_TRUE(ViewerLogHas(tmp, "Running simulation failed"));
}

TEST(ViewerRun, ComputingRunWithoutAnXServerCompletes)
{
    TempFolder tmp;
    WriteViewerExample(tmp, "visualization = { world_viewer = true; target_viewer = true; };");
    const SProgramResult r = RunProgram({"imaging.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 0) << ReadWhole(tmp.path() / "imaging.log");
    EXPECT_TRUE(ViewerLogHas(tmp, "Display OpenGL - Failed to initialize GLFW"));
    EXPECT_TRUE(ViewerLogHas(tmp, "8 pings completed in"));
    EXPECT_TRUE(ViewerLogHas(tmp, "Simulation completed in"));
    // The wait for the target windows is a log entry, so that a silent run prints nothing of it.
    EXPECT_TRUE(ViewerLogHas(tmp, "Waiting for user to close target window(s)"));
}

TEST(ViewerRun, PingFilesHoldTheAxesOnceAndOneMapAPing)
{
    TempFolder tmp;
    WriteViewerExample(tmp, "visualization = { ping_files = true; };");
    const SProgramResult r = RunProgram({"imaging.cfg"}, tmp.path());
    ASSERT_EQ(r.m_ExitCode, 0) << ReadWhole(tmp.path() / "imaging.log");
    std::size_t xLines = 0;
    std::size_t yLines = 0;
    const auto xs = ReadNumbers(tmp.path() / "VisualizationX.txt", xLines);
    const auto ys = ReadNumbers(tmp.path() / "VisualizationY.txt", yLines);
    ASSERT_GE(xs.size(), 2u);
    ASSERT_GE(ys.size(), 2u);
    EXPECT_EQ(xLines, xs.size());
    // Evenly spaced, increasing.
    EXPECT_NEAR(xs[2] - xs[1], xs[1] - xs[0], 1e-9);
    EXPECT_GT(ys.back(), ys.front());
    for (int ping = 1; ping <= 8; ++ping)
    {
        const fs::path map = tmp.path() / ("VisualizationMap-" + std::to_string(ping) + ".txt");
        ASSERT_TRUE(fs::exists(map)) << ping;
        std::size_t rows = 0;
        const auto values = ReadNumbers(map, rows);
        EXPECT_EQ(rows, ys.size()) << ping;
        EXPECT_EQ(values.size(), xs.size() * ys.size()) << ping;
    }
    EXPECT_FALSE(fs::exists(tmp.path() / "VisualizationMap-0.txt"));
    EXPECT_FALSE(fs::exists(tmp.path() / "VisualizationMap-9.txt"));
    // Each value is followed by one blank.
    std::ifstream first(tmp.path() / "VisualizationX.txt");
    std::string line;
    std::getline(first, line);
    EXPECT_EQ(line.back(), ' ');
}

TEST(ViewerRun, QuickvizOpensTheWindowAndEndsOnEscape)
{
    talv::test::XvfbServer server(640, 480);
    if (!server.Ok())
        TALV_SKIP_FOR_THIS_MACHINE() << "No X server could start (Xvfb)";
    TempFolder tmp;
    WriteViewerExample(tmp, "");
    std::vector<std::string> text{TALV_PROGRAM, "--quickviz", "imaging.cfg"};
    std::vector<char*> argv;
    for (std::string& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = tmp.path().string() + ".out";
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0 || chdir(tmp.path().c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", server.Display().c_str(), 1);
        // The software driver writes its shader cache from a thread of the lowest priority (nice 19)
        // and joins it as the display closes. On a busy machine the sanitized program then waited
        // minutes (once 158 s) after its last log line for that thread to be given the CPU; without
        // the cache the program's end depends on the program alone.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        unsetenv("TALVORIN_FOLDER");
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto window = server.FindWindow("TALVORIN World", 120.0);
    ASSERT_TRUE(window.has_value()) << ReadWhole(out);
    // Hide the sky (where the program finds its pictures it covers the clear colour).
    ASSERT_TRUE(server.SendKey(*window, "k"));
    // Let the eight pings reach the window (0.25 s each), then look until the scene is drawn: on a
    // busy machine the first frames may come late. The clear colour (82, 87, 109) shows where nothing
    // is drawn, and something else (the scene) too.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    std::size_t clear = 0;
    std::size_t other = 0;
    std::vector<std::uint8_t> shot;
    const auto looking = std::chrono::steady_clock::now();
    while (true)
    {
        shot = server.Screenshot(640, 480);
        ASSERT_EQ(shot.size(), 640u * 480u * 3u);
        clear = 0;
        other = 0;
        for (std::size_t i = 0; i < shot.size(); i += 3)
        {
            if (shot[i] == 82 && shot[i + 1] == 87 && shot[i + 2] == 109)
                ++clear;
            else
                ++other;
        }
        if ((clear > 1000u && other > 1000u) ||
            std::chrono::steady_clock::now() - looking > std::chrono::seconds(60))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The colour at the top centre tells what covers the background when the test fails.
    EXPECT_GT(clear, 1000u) << "top centre " << int(shot[960]) << ", " << int(shot[961]) << ", "
                            << int(shot[962]);
    EXPECT_GT(other, 1000u);

    ASSERT_TRUE(server.SendKey(*window, "Escape"));
    const auto sent = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    // The viewer runs until it is closed: ending after the key shows the key closed it. The wait is only
    // a guard against a hang, long enough for a loaded machine (where the sanitized program draws a
    // frame in 10-20 s and sees the key after the frame). A run still there at its end says where its
    // threads were.
    while (std::chrono::steady_clock::now() - sent < std::chrono::seconds(120))
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string threads;
    if (!ended)
    {
        threads = talv::test::ThreadStates(pid);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 120 s after Escape:\n" << threads << ReadWhole(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWhole(out);
    // The program run from the build tree found its resources (the vehicle model among them)
    // through the link the build puts beside it: the viewer drew the scene without an error line.
    const std::string shown = ReadWhole(out);
    EXPECT_FALSE(Contains(shown, "Error!")) << shown;
    EXPECT_FALSE(Contains(ReadWhole(tmp.path() / "imaging.log"), "does not exist"));
    // The sky pictures came along too.
    EXPECT_FALSE(Contains(shown, "Could not read skybox texture")) << shown;
    std::filesystem::remove(out);
}

// The build puts the repository's resource folder beside the built program, where the program
// looks for it after the working folder, so the build tree needs no installation.
TEST(ViewerRun, BuildTreeProgramHasTheRepositoryResourcesBesideIt)
{
    const fs::path beside = fs::path(TALV_PROGRAM).parent_path() / "resources";
    ASSERT_TRUE(fs::exists(beside / "UUV.stl")) << beside;
    EXPECT_EQ(ReadWhole(beside / "UUV.stl"), ReadWhole(fs::path(TALV_SOURCE_DIR) / "resources/UUV.stl"));
    // The whole folder comes along, not a chosen set of files.
    for (const auto& entry : fs::directory_iterator(fs::path(TALV_SOURCE_DIR) / "resources"))
        EXPECT_TRUE(fs::exists(beside / entry.path().filename())) << entry.path().filename();
}
