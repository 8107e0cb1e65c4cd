#include "propagation/Bellhop.h"

#include "core/Progress.h"
#include "environment/BottomMirror.h"
#include "environment/BottomTR9407.h"
#include "environment/FakeGrid.h"
#include "environment/SurfaceMirror.h"
#include "platform/TransducerKinds.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>

namespace talv::prop
{
namespace
{

using test::LogCapture;
using test::ScopedEnv;
using test::ScopedWorkingFolder;
using test::TempFolder;

constexpr const char* kEigenrayArr = "Bellhop-Eigenray.arr";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

std::string Fixture(const std::string& name)
{
    return test::ReadAll(std::filesystem::path(TALV_TEST_DATA_DIR) / "propagation" / name);
}

// A folder holding the stand-in under the name the model looks for.
class StandinFolder
{
public:
    StandinFolder()
    {
        std::filesystem::create_symlink(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop",
                                        m_Folder.path() / "bellhop.exe");
    }
    std::string str() const { return m_Folder.str(); }

private:
    TempFolder m_Folder;
};

// The model in a fresh working folder, the stand-in found through BELLHOP_PATH, over 100 m of water
// out to 2 km with a mirror floor and a pressure-release surface.
class BellhopModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            m_Grid->SetDepthConst(Grid::SRangeExtent{Length(2000.0)}, Grid::SWaterDepth{Length(100.0)}));
        ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(100.0)}, {1500, 1500}));
        m_Model = std::make_unique<Bellhop>();
        m_Model->SetUseAttenuation(false);
        ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(1000.0), Length(10.0)));
        ASSERT_TRUE(m_Model->Init(m_Grid, m_Bottom, m_Surface));
    }
    std::string ArgsFile() const { return m_Bin.str() + "/args.txt"; }
    // Folders of Bellhop runs left in the working folder.
    int RunFoldersLeft() const
    {
        int left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_Work.path()))
            left += entry.path().filename().string().find(".bellhop-") != std::string::npos ? 1 : 0;
        return left;
    }

    StandinFolder m_Bin;
    TempFolder m_Work;
    ScopedWorkingFolder m_Cwd{m_Work.path()};
    ScopedEnv m_Path{"BELLHOP_PATH", m_Bin.str()};
    ScopedEnv m_Mode{"TALV_BELLHOP_STANDIN_MODE", std::nullopt};
    ScopedEnv m_Args{"TALV_BELLHOP_STANDIN_ARGS", std::nullopt};
    std::shared_ptr<FakeGrid> m_Grid = std::make_shared<FakeGrid>();
    std::shared_ptr<Bottom> m_Bottom = std::make_shared<BottomMirror>();
    std::shared_ptr<Surface> m_Surface = std::make_shared<SurfaceMirror>();
    std::unique_ptr<Bellhop> m_Model;
    Eigenrays m_Table;
};

// ---- locating the program ----

TEST(BellhopLocate, MissingProgramIsReportedOnceWithTheFoldersLookedIn)
{
    TempFolder work;
    ScopedWorkingFolder cwd(work.path());
    const std::string here = std::filesystem::current_path().string();
    ScopedEnv path("BELLHOP_PATH", std::nullopt);
    LogCapture log;
    Bellhop model;
    EXPECT_EQ(model.Executable(), "");
    EXPECT_EQ(log.Texts(eLogType::Error),
              std::vector<std::string>{
                  "Bellhop - Could not locate the Bellhop executable! No bellhop.exe in the "
                  "working folder " +
                  here + ", and BELLHOP_PATH, the folder looked in next, is not set (BELLHOP_PATH)"});

    auto grid = std::make_shared<FakeGrid>();
    std::shared_ptr<Bottom> bottom = std::make_shared<BottomMirror>();
    std::shared_ptr<Surface> surface = std::make_shared<SurfaceMirror>();
    EXPECT_FALSE(model.Init(grid, bottom, surface));

    // A folder without the program is no better; both folders are named.
    TempFolder empty;
    ScopedEnv elsewhere("BELLHOP_PATH", empty.str());
    LogCapture again;
    Bellhop model2;
    EXPECT_EQ(model2.Executable(), "");
    EXPECT_EQ(again.Texts(eLogType::Error),
              std::vector<std::string>{
                  "Bellhop - Could not locate the Bellhop executable! No bellhop.exe in the "
                  "working folder " +
                  here + " or in " + std::filesystem::absolute(empty.path()).string() + " (BELLHOP_PATH)"});
}

TEST(BellhopLocate, ProgramInTheWorkingFolderIsRunByItsAbsolutePath)
{
    TempFolder work;
    ScopedWorkingFolder cwd(work.path());
    ScopedEnv path("BELLHOP_PATH", std::nullopt);
    std::filesystem::create_symlink(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop",
                                    work.path() / "bellhop.exe");
    LogCapture log;
    Bellhop model;
    const std::string expected = (work.path() / "bellhop.exe").string();
    EXPECT_EQ(model.Executable(), expected);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Bellhop - Using executable " + expected));

    // The working folder is not on PATH: only the absolute path can start it.
    auto grid = std::make_shared<FakeGrid>();
    ASSERT_TRUE(grid->SetDepthConst(Grid::SRangeExtent{Length(2000.0)}, Grid::SWaterDepth{Length(100.0)}));
    std::shared_ptr<Bottom> bottom = std::make_shared<BottomMirror>();
    std::shared_ptr<Surface> surface = std::make_shared<SurfaceMirror>();
    ASSERT_TRUE(model.Init(grid, bottom, surface));
    Eigenrays table;
    EXPECT_TRUE(model.ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &table));
}

TEST(BellhopLocate, WorkingFolderComesBeforeBellhopPath)
{
    TempFolder work;
    ScopedWorkingFolder cwd(work.path());
    StandinFolder bin;
    ScopedEnv path("BELLHOP_PATH", bin.str());
    Bellhop viaPath;
    EXPECT_EQ(viaPath.Executable(), bin.str() + "/bellhop.exe");

    std::filesystem::create_symlink(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop",
                                    work.path() / "bellhop.exe");
    Bellhop local;
    EXPECT_EQ(local.Executable(), (work.path() / "bellhop.exe").string());
}

TEST(BellhopLocate, CandidatesThatCannotRunArePassedOverWithANote)
{
    TempFolder work;
    ScopedWorkingFolder cwd(work.path());
    StandinFolder bin;
    const std::string viaPath = bin.str() + "/bellhop.exe";
    const std::string local = (work.path() / "bellhop.exe").string();
    struct SCase
    {
        const char* m_Name;
        // What stands as "bellhop.exe" in the working folder: "folder", "plain" (a copy of the stand-in
        // without the run bit) or "" (nothing).
        std::string m_Local;
        std::string m_Note;
    };
    const std::vector<SCase> cases = {
        {"a folder", "folder", "Bellhop - bellhop.exe (in the working folder) is a folder; passed over"},
        {"no run bit", "plain",
         "Bellhop - bellhop.exe (in the working folder) has no run permission for this user; passed over"},
    };
    for (const SCase& c : cases)
    {
        std::filesystem::remove_all(local);
        if (c.m_Local == "folder")
            std::filesystem::create_directory(local);
        else
        {
            std::filesystem::copy_file(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop", local);
            std::filesystem::permissions(local, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write);
        }
        // With BELLHOP_PATH the next place serves.
        {
            ScopedEnv path("BELLHOP_PATH", bin.str());
            LogCapture log;
            EXPECT_EQ(Bellhop::FindBellhop(), viaPath) << c.m_Name;
            EXPECT_TRUE(log.Has(eLogType::Normal, c.m_Note)) << c.m_Name;
            EXPECT_EQ(log.Count(eLogType::Error), 0) << c.m_Name;
        }
        // Without it nothing serves: the note, then the error.
        ScopedEnv path("BELLHOP_PATH", std::nullopt);
        LogCapture log;
        EXPECT_EQ(Bellhop::FindBellhop(), "") << c.m_Name;
        EXPECT_TRUE(log.Has(eLogType::Normal, c.m_Note)) << c.m_Name;
        EXPECT_EQ(log.Count(eLogType::Error, "Bellhop - Could not locate the Bellhop executable!"), 1)
            << c.m_Name;
        // Looking without logging gives the same answer and logs nothing.
        LogCapture quiet;
        EXPECT_EQ(Bellhop::FindBellhop(false), "") << c.m_Name;
        EXPECT_TRUE(quiet.Empty()) << c.m_Name;
    }
}

TEST(BellhopLocate, BellhopPathNamingTheProgramSaysAFolderIsExpected)
{
    TempFolder work;
    ScopedWorkingFolder cwd(work.path());
    StandinFolder bin;
    const std::string program = bin.str() + "/bellhop.exe";
    ScopedEnv path("BELLHOP_PATH", program);
    LogCapture log;
    EXPECT_EQ(Bellhop::FindBellhop(), "");
    EXPECT_EQ(log.Texts(eLogType::Error),
              std::vector<std::string>{
                  "Bellhop - Could not locate the Bellhop executable! No bellhop.exe in the working folder " +
                  std::filesystem::current_path().string() + " or in " + program +
                  " (BELLHOP_PATH); BELLHOP_PATH names the file " + program +
                  ", but it must name the folder that holds bellhop.exe"});
}

// ---- input files ----

TEST_F(BellhopModel, RunLines)
{
    EXPECT_EQ(m_Model->CreateRunLine(eTLIncoherent, eRunTL),
              "'IG   '         ! TL, geometric hat beams in Cartesian coordinates, default x 3");
    EXPECT_EQ(m_Model->CreateRunLine(eTLSemiCoherent, eRunTL),
              "'SG   '         ! TL, geometric hat beams in Cartesian coordinates, default x 3");
    ASSERT_TRUE(m_Model->SetBeamType(eHatRayCentered));
    EXPECT_EQ(m_Model->CreateRunLine(eRunRay),
              "'Rg   '         ! Ray, geometric hat beams in ray-centered coordinates, default x 3");
    ASSERT_TRUE(m_Model->SetBeamType(eGaussianBeams));
    EXPECT_EQ(m_Model->CreateRunLine(eRunArrival),
              "'aB   '         ! Arrival, geometric Gaussian beams, default x 3");

    LogCapture log;
    EXPECT_EQ(m_Model->CreateRunLine(static_cast<eTLCalcType>(3), eRunTL), "");
    EXPECT_TRUE(log.HasError("Bellhop - Invalid TL calculation type"));
    EXPECT_EQ(m_Model->CreateRunLine(eRunTL), "");
    EXPECT_EQ(log.Count(eLogType::Error, "Bellhop - Invalid TL calculation type"), 2);
    EXPECT_EQ(m_Model->CreateRunLine(eTLCoherent, static_cast<eBellhopRunType>(3)), "");
    EXPECT_TRUE(log.HasError("Bellhop - Invalid calculation type"));
}

TEST_F(BellhopModel, TransmissionLossEnvironmentFile)
{
    // Sea-water absorption on: Francois-Garrison attenuation of 20 C, 35 ppt, pH 8 water at mid-depth.
    m_Model->SetUseAttenuation(true);
    ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(50.0)}, {1500, 1490}));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(5, 5, 10)));
    LogCapture log;
    ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 2, eTLCoherent, projector, 30));
    EXPECT_EQ(test::ReadAll("TL.env"), Fixture("bellhop_tl.env"));
    // The floor profile written by the grid beside it, and Bellhop's own output.
    EXPECT_EQ(test::ReadAll("TL.bty"), "'L'\n2\n0 100\n2 100");
    EXPECT_EQ(Lines(test::ReadAll("TL.brc")).size(), 902u);
    EXPECT_TRUE(std::filesystem::exists("TL.shd"));
    // The program ran on the short root "run" in a folder of its own beside the output, since removed.
    EXPECT_EQ(log.Count(eLogType::Normal, "Run line for Bellhop: \"" + m_Model->Executable() + "\" run (in " +
                                              (m_Work.path() / ".TL.bellhop-").string()),
              1);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Bellhop succesfully ran"));
    EXPECT_EQ(RunFoldersLeft(), 0);
    EXPECT_FALSE(Progress::GetIsBusy());
}

TEST_F(BellhopModel, RayEnvironmentFile)
{
    ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(50.0)}, {1500, 1490}));
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(1000.0), Length(1.0)));
    ASSERT_TRUE(m_Model->SetBeamType(eGaussianBeams));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 10)));
    ASSERT_TRUE(m_Model->RayTrajectory("RayTrace.txt", projector));
    EXPECT_EQ(test::ReadAll("RayTrace.env"), Fixture("bellhop_ray.env"));
    EXPECT_TRUE(std::filesystem::exists("RayTrace.bty"));
    EXPECT_TRUE(std::filesystem::exists("RayTrace.ray"));
}

TEST_F(BellhopModel, EigenrayEnvironmentFile)
{
    ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(50.0)}, {1500, 1490}));
    ASSERT_TRUE(m_Model->ComputeTargetEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                                Length(30.0), &m_Table));
    EXPECT_EQ(test::ReadAll("Bellhop-Eigenray.env"), Fixture("bellhop_eigenray.env"));
}

struct SProfileCase
{
    const char* name;
    std::vector<Length> depths;
    std::vector<double> speeds;
    std::vector<std::string> lines;
};

TEST_F(BellhopModel, ProfileIsWrittenDownToTheFloorAndClosedThere)
{
    // Bellhop reads profile points until one reaches the floor depth (100 m here) and takes the next
    // line for the bottom options, so every file ends the profile at the floor. A cast reaching deeper
    // is closed with the speed interpolated at 100 m: 1500 + 20 * 100 / 200 = 1510 m/s (the stand-in,
    // like Bellhop, fails on a point left after the floor); one stopping above it with its last speed.
    const SProfileCase cases[] = {
        {"reaching the floor", {Length(0.0), Length(100.0)}, {1500, 1500}, {"0 1500 /", "100 1500 /"}},
        {"stopping above",
         {Length(0.0), Length(50.0)},
         {1500, 1490},
         {"0 1500 /", "50 1490 /", "100 1490 /"}},
        {"reaching deeper",
         {Length(0.0), Length(200.0), Length(300.0)},
         {1500, 1520, 1530},
         {"0 1500 /", "100 1510 /"}},
    };
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 10)));
    for (const SProfileCase& c : cases)
    {
        ASSERT_TRUE(m_Grid->SetSSP(c.depths, c.speeds)) << c.name;
        ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 2, eTLCoherent, projector, 30)) << c.name;
        ASSERT_TRUE(m_Model->RayTrajectory("Ray.txt", projector)) << c.name;
        ASSERT_TRUE(m_Model->ComputeTargetEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                                    Length(30.0), &m_Table))
            << c.name;
        EXPECT_FALSE(m_Table(0, 50, 0).empty()) << c.name;
        for (const char* name : {"TL.env", "Ray.env", "Bellhop-Eigenray.env"})
        {
            const auto lines = Lines(test::ReadAll(name));
            ASSERT_GT(lines.size(), 6 + c.lines.size()) << name;
            EXPECT_EQ(lines[4], "500 0.0 100 ! 5 - sound speed profile: NMesh, sigma, Z") << name;
            const std::vector<std::string> profile(
                lines.begin() + 5, lines.begin() + 5 + static_cast<std::ptrdiff_t>(c.lines.size()));
            EXPECT_EQ(profile, c.lines) << c.name << " " << name;
            EXPECT_EQ(lines[5 + c.lines.size()].substr(0, 4), name[0] == 'B' ? "'F_'" : "'F~'")
                << c.name << " " << name;
        }
    }
}

TEST_F(BellhopModel, FloorOfTransmissionLossAndRayRunsIsTheBottomModelsTable)
{
    // A lossy sediment: the table holds the model's own reflection coefficients. Coarse silt's speed
    // ratio 1.0178 gives a critical angle of acos(1 / 1.0178) = 10.8 degrees; its loss keeps the
    // magnitude below 1 at every grazing angle but 0, where any half-space reflects totally.
    auto bottom = std::make_shared<BottomTR9407>();
    ASSERT_TRUE(bottom->SetBottomType("Coarse Silt"));
    ASSERT_TRUE(bottom->SetFreq(std::vector<double>{20000}));
    std::shared_ptr<Bottom> floor = bottom;
    ASSERT_TRUE(m_Model->Init(m_Grid, floor, m_Surface));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 10)));
    ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 1, eTLCoherent, projector, 30));
    ASSERT_TRUE(m_Model->RayTrajectory("Ray.txt", projector));
    for (const char* base : {"TL", "Ray"})
    {
        const auto lines = Lines(test::ReadAll(std::string(base) + ".brc"));
        ASSERT_EQ(lines.size(), 902u) << base;
        for (const int i : {0, 50, 100, 300, 900})
        {
            std::istringstream row(lines[static_cast<std::size_t>(i) + 1]);
            double angle = 0;
            double magnitude = 0;
            double phase = 0;
            row >> angle >> magnitude >> phase;
            const std::complex<double> r = bottom->Reflection(0, Angle(i * 0.1));
            EXPECT_NEAR(angle, i * 0.1, 1e-12) << base << " " << i;
            EXPECT_NEAR(magnitude, std::abs(r), 1e-12) << base << " " << i;
            EXPECT_NEAR(phase, std::arg(r) * 180 / std::numbers::pi, 1e-9) << base << " " << i;
            if (i > 0)
            {
                EXPECT_LT(magnitude, 0.999) << base << " " << i;
            }
        }
        const auto env = Lines(test::ReadAll(std::string(base) + ".env"));
        ASSERT_GT(env.size(), 8u);
        EXPECT_EQ(env[7], "'F~' 0.0 ! Bottom options (reflection coefficient file, bathymetry file)") << base;
        // No half-space line follows: the next line starts the source list.
        EXPECT_EQ(env[8].substr(0, 3), "1 !") << base;
    }
}

TEST_F(BellhopModel, VolumeAttenuationFollowsTheSwitchExceptForEigenrays)
{
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 10)));
    for (const bool on : {true, false})
    {
        m_Model->SetUseAttenuation(on);
        ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 1, eTLCoherent, projector, 30));
        ASSERT_TRUE(m_Model->RayTrajectory("Ray.txt", projector));
        ASSERT_TRUE(m_Model->ComputeTargetEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                                    Length(30.0), &m_Table));
        for (const char* name : {"TL.env", "Ray.env"})
        {
            const auto lines = Lines(test::ReadAll(name));
            ASSERT_GT(lines.size(), 5u);
            if (on)
            {
                EXPECT_EQ(lines[3], "'CVFF' ! Top / SSP options, Francois-Garrison volume attenuation")
                    << name;
                // Water of 20 C, 35 ppt and pH 8, mean depth half the 100 m column.
                EXPECT_EQ(lines[4], "20 35 8 50 ! T (C), S (ppt), pH, z_bar (m)") << name;
            }
            else
            {
                EXPECT_EQ(lines[3], "'CVF' ! Top / SSP options") << name;
                EXPECT_EQ(lines[4].substr(0, 4), "500 ") << name;
            }
        }
        // The eigenray amplitudes carry the absorption applied by the model itself.
        const auto lines = Lines(test::ReadAll("Bellhop-Eigenray.env"));
        ASSERT_GT(lines.size(), 4u);
        EXPECT_EQ(lines[3], "'CVF' ! Top / SSP options");
    }
}

// The floor 20 m deep to 400 m and 40 m from 401 m on, out to 2 km.
void LoadSteppedFloor(FakeGrid& grid, const TempFolder& folder)
{
    folder.Write("stepped.bty", "'L'\n4\n0 20\n0.4 20\n0.401 40\n2 40\n");
    ASSERT_TRUE(grid.ReadBottom((folder.path() / "stepped.bty").string()));
}

TEST_F(BellhopModel, EigenrayFloorFollowsTheGridsProfile)
{
    // A flat floor: 'F_', the reflection table alone.
    ASSERT_TRUE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 0, 15), &m_Table));
    EXPECT_EQ(Lines(test::ReadAll("Bellhop-Eigenray.env")).at(7),
              "'F_' 0.0 ! Bottom options (reflection coefficient file)");
    EXPECT_FALSE(std::filesystem::exists("Bellhop-Eigenray.bty"));

    // The stepped floor prepared out to 1 km: 'F~' and the profile as the grid holds it, cut at 1 km
    // and continued there at 40 m. The 100 m cast is closed at the 40 m floor.
    LoadSteppedFloor(*m_Grid, m_Work);
    ASSERT_TRUE(m_Grid->InitGrid(false, Length(1000.0), Angle(0.0)));
    ASSERT_EQ(m_Grid->ZBtmMax(), 40.0);
    ASSERT_TRUE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 0, 15), &m_Table));
    const auto lines = Lines(test::ReadAll("Bellhop-Eigenray.env"));
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[4], "500 0.0 40 ! 5 - sound speed profile: NMesh, sigma, Z");
    EXPECT_EQ(lines[5], "0 1500 /");
    EXPECT_EQ(lines[6], "40 1500 /");
    EXPECT_EQ(lines[7], "'F~' 0.0 ! Bottom options (reflection coefficient file, bathymetry file)");
    EXPECT_EQ(test::ReadAll("Bellhop-Eigenray.bty"), "'L'\n4\n0 20\n0.4 20\n0.401 40\n1 40");
    EXPECT_TRUE(std::filesystem::exists("Bellhop-Eigenray.brc"));

    // Prepared out to a range that is one of the profile's points: the cut repeats it, the file holds
    // it once (Bellhop refuses ranges that do not increase).
    LoadSteppedFloor(*m_Grid, m_Work);
    ASSERT_TRUE(m_Grid->InitGrid(false, Length(401.0), Angle(0.0)));
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(400.0), Length(10.0)));
    ASSERT_TRUE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 0, 15), &m_Table));
    EXPECT_EQ(test::ReadAll("Bellhop-Eigenray.bty"), "'L'\n3\n0 20\n0.4 20\n0.401 40");
}

// The receiver lines of a transmission-loss environment file (lines 10 to 13 with attenuation off).
struct STLGridCase
{
    const char* name;
    std::uint32_t dimension;
    double receiverDepth;
    double depthInc;
    const char* depthCount;
    const char* depths;
};

TEST_F(BellhopModel, TransmissionLossReceiversFollowTheConfiguredGrid)
{
    // A 20 m column; ranges 0 to 1005 m by 10 m: 101 ranges, the last at 1000 m (the step does not
    // divide the span, and the ranges stay 10 m apart).
    ASSERT_TRUE(m_Grid->SetDepthConst(Grid::SRangeExtent{Length(2000.0)}, Grid::SWaterDepth{Length(20.0)}));
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(1005.0), Length(10.0)));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 12.5)));
    // Dimension 2: a 3 m step spread over 20 m gives trunc(20 / 3) + 1 = 7 depths 3.33 m apart.
    const STLGridCase cases[] = {
        {"one depth", 1, 12.5, 1, "1", "12.5           "},
        {"surface", 1, 0, 1, "1", "0           "},
        {"range and depth", 2, 0, 3, "7", "0 20 /         "},
        {"fine depth step", 2, 0, 0.5, "41", "0 20 /         "},
        {"three-dimensional", 3, 0, 1, "1000", "0 20 /         "},
    };
    for (const STLGridCase& c : cases)
    {
        ASSERT_TRUE(m_Model->SetDepthInc(Length(c.depthInc)));
        LogCapture log;
        ASSERT_TRUE(m_Model->ComputeTL("TL.txt", c.dimension, eTLCoherent, projector, c.receiverDepth))
            << c.name;
        const auto lines = Lines(test::ReadAll("TL.env"));
        ASSERT_GT(lines.size(), 13u) << c.name;
        EXPECT_EQ(lines[10], std::string(c.depthCount) + "              ! Nrd The number of receiver depths")
            << c.name;
        EXPECT_EQ(lines[11], std::string(c.depths) + " ! z coordinate of receivers (m)") << c.name;
        EXPECT_EQ(lines[12], "101  ! Number of receiver ranges") << c.name;
        EXPECT_EQ(lines[13], "0 1 /  ! Receiver ranges (km)") << c.name;
        // One depth is named in the singular, at its depth.
        const std::string depths = c.dimension == 1 ? fmt::format("1 depth at {} m", c.receiverDepth)
                                                    : fmt::format("{} depths from 0 m", c.depthCount);
        EXPECT_EQ(log.Count(eLogType::Normal,
                            "Bellhop - Transmission loss at 101 ranges from 0 m to 1000 m and " + depths),
                  1)
            << c.name;
    }

    // One range.
    ASSERT_TRUE(m_Model->SetRanges(Length(250.0), Length(255.0), Length(10.0)));
    ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 1, eTLCoherent, projector, 10));
    const auto lines = Lines(test::ReadAll("TL.env"));
    ASSERT_GT(lines.size(), 13u);
    EXPECT_EQ(lines[12], "1  ! Number of receiver ranges");
    EXPECT_EQ(lines[13], "0.25 ! Receiver ranges (km)");
}

TEST_F(BellhopModel, TransmissionLossReceiversOutsideTheWaterAreRefused)
{
    ASSERT_TRUE(m_Grid->SetDepthConst(Grid::SRangeExtent{Length(2000.0)}, Grid::SWaterDepth{Length(20.0)}));
    ScopedEnv args("TALV_BELLHOP_STANDIN_ARGS", ArgsFile());
    auto projector = std::make_shared<ProjectorOmni>();
    LogCapture log;
    EXPECT_FALSE(m_Model->ComputeTL("TL.txt", 1, eTLCoherent, projector, 30));
    EXPECT_TRUE(log.HasError("Bellhop - Receiver depth 30m is outside the water column (0m to 20m)"));
    EXPECT_FALSE(m_Model->ComputeTL("TL.txt", 1, eTLCoherent, projector, std::nan("")));
    ASSERT_TRUE(m_Model->SetDepthInc(Length(25.0)));
    EXPECT_FALSE(m_Model->ComputeTL("TL.txt", 2, eTLCoherent, projector, 0));
    EXPECT_TRUE(log.HasError("Propagation depth increment is too large. Set propagation.depth_inc smaller"));
    // Nothing was written or run.
    EXPECT_FALSE(std::filesystem::exists("TL.env"));
    EXPECT_FALSE(std::filesystem::exists(ArgsFile()));
}

// ---- eigenray runs against the image-source physics of the stand-in ----

// Source at 10 m, receiver 500 m away horizontally at 50 m, floor at 100 m, c = 1500 m/s. Images of the
// receiver and their paths (vertical offset from the source, reflections):
//   direct             +40 m   L = sqrt(500² + 40²)  = 501.597  s 0 b 0  phase 0
//   surface            -60 m   L = sqrt(500² + 60²)  = 503.587  s 1 b 0  phase 180
//   floor             +140 m   L = sqrt(500² + 140²) = 519.230  s 0 b 1  phase -180
//   floor, surface    -160 m   L = sqrt(500² + 160²) = 524.976  s 1 b 1  phase 0
//   surface, floor    +240 m   L = sqrt(500² + 240²) = 554.617  s 1 b 1  phase 0
// Amplitude 1/L, delay L/c, launch angle atan2(offset, 500), arrival angle flipped per reflection.
struct SPath
{
    double offset;
    int surface;
    int bottom;
};

void ExpectPath(const SEigenray& e, const SPath& p)
{
    const double length = std::hypot(500.0, p.offset);
    SCOPED_TRACE(p.offset);
    // The file holds 32-bit values: relative errors up to 6e-8.
    EXPECT_NEAR(e.m_TravelTime, length / 1500, 1e-7 * length / 1500);
    EXPECT_NEAR(e.m_PathLength, length, 1e-7 * length);
    EXPECT_NEAR(e.m_Amplitude, 1 / length, 1e-7 / length);
    const double sign = (p.surface + p.bottom) % 2 == 0 ? 1.0 : -1.0;
    EXPECT_NEAR(e.m_ComplexAmplitude[0], sign / length, 1e-7 / length);
    EXPECT_NEAR(e.m_ComplexAmplitude[1], 0.0, 1e-12);
    EXPECT_NEAR(std::abs(e.m_Phase), sign > 0 ? 0.0 : std::numbers::pi, 1e-6);
    EXPECT_NEAR(e.m_LaunchAngle, std::atan2(p.offset, 500.0), 1e-6);
    EXPECT_NEAR(e.m_ArrivalAngle, sign * std::atan2(p.offset, 500.0), 1e-6);
    EXPECT_EQ(e.m_NumSurfaceBounces, p.surface);
    EXPECT_EQ(e.m_NumBottomBounces, p.bottom);
    EXPECT_NEAR(e.m_ReceiverRange, 500.0, 1e-9);
    EXPECT_NEAR(e.m_ReceiverDepth, 50.0, 1e-9);
    EXPECT_EQ(e.m_SoundSpeed, 1500.0);
    EXPECT_EQ(e.m_SourcePos[2], 10.0);
}

TEST_F(BellhopModel, EigenraysBetweenTwoPoints)
{
    const Eigen::Vector3d source(0, 0, 10);
    const Eigen::Vector3d receiver(300, 400, 50);
    // Limits 1 and 2: the two strongest arrivals with at most one surface and two floor reflections.
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(1));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(2));
    LogCapture log;
    ASSERT_TRUE(m_Model->ComputeEigenrays(source, receiver, &m_Table));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Bellhop succesfully ran"));
    ASSERT_EQ(m_Table.Size(), 1u);
    ASSERT_EQ(m_Table(0, 0, 0).size(), 2u);
    ExpectPath(m_Table(0, 0, 0)[0], {40, 0, 0});
    ExpectPath(m_Table(0, 0, 0)[1], {-60, 1, 0});

    // Limits 1 and 3 keep three: the single floor reflection comes next.
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(3));
    ASSERT_TRUE(m_Model->ComputeEigenrays(source, receiver, &m_Table));
    ASSERT_EQ(m_Table(0, 0, 0).size(), 3u);
    ExpectPath(m_Table(0, 0, 0)[2], {140, 0, 1});

    // Limits 5 and 1: the five strongest with at most one floor reflection.
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(5));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(1));
    ASSERT_TRUE(m_Model->ComputeEigenrays(source, receiver, &m_Table));
    ASSERT_EQ(m_Table(0, 0, 0).size(), 5u);
    ExpectPath(m_Table(0, 0, 0)[3], {-160, 1, 1});
    ExpectPath(m_Table(0, 0, 0)[4], {240, 1, 1});
}

// A floor reflecting half the amplitude with a phase of -90 degrees at every angle.
class QuarterTurnBottom : public Bottom
{
public:
    std::string Name() const override { return "QuarterTurn"; }
    using Bottom::Reflection;
    void Reflection(std::uint64_t, const Angle&, double& magnitude, double& phase) const override
    {
        magnitude = 0.5;
        phase = -std::numbers::pi / 2;
    }
    double RmsHeight() const override { return 0; }
};

TEST_F(BellhopModel, ReflectionPhasesComeThroughInDegrees)
{
    m_Bottom = std::make_shared<QuarterTurnBottom>();
    ASSERT_TRUE(m_Model->Init(m_Grid, m_Bottom, m_Surface));
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(1));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(1));
    ASSERT_TRUE(m_Model->SetMaxTgtEigenrays(10));
    ASSERT_TRUE(m_Model->ComputeTargetEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                                Length(50.0), &m_Table));
    // At 500 m (column 50), strongest first: direct 1/L at 0; surface 1/L at 180 degrees; floor 0.5/L at
    // -90 degrees; floor and surface (both orders) 0.5/L at 180 - 90 = 90 degrees.
    const auto& cell = m_Table(0, 50, 0);
    ASSERT_EQ(cell.size(), 5u);
    struct SExpected
    {
        double offset;
        double amplitude;
        double phase;
    };
    const SExpected expected[] = {{40, 1, 0},
                                  {-60, 1, std::numbers::pi},
                                  {140, 0.5, -std::numbers::pi / 2},
                                  {-160, 0.5, std::numbers::pi / 2},
                                  {240, 0.5, std::numbers::pi / 2}};
    for (std::size_t k = 0; k < cell.size(); ++k)
    {
        const double length = std::hypot(500.0, expected[k].offset);
        const double a = expected[k].amplitude / length;
        SCOPED_TRACE(k);
        EXPECT_NEAR(cell[k].m_Amplitude, a, 1e-7 * a);
        EXPECT_NEAR(std::abs(cell[k].m_Phase), std::abs(expected[k].phase), 1e-6);
        EXPECT_NEAR(cell[k].m_ComplexAmplitude[0], a * std::cos(expected[k].phase), 1e-7 * a);
        EXPECT_NEAR(cell[k].m_ComplexAmplitude[1], a * std::sin(expected[k].phase), 1e-7 * a);
        EXPECT_NEAR(cell[k].m_TravelTime, length / 1500, 1e-7 * length / 1500);
    }
}

TEST_F(BellhopModel, NoBounceAllowedStillKeepsTheDirectPath)
{
    // A limit of 0 on both boundaries: the product is 0, yet the direct path stays.
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(0));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(0));
    ASSERT_TRUE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    ASSERT_EQ(m_Table(0, 0, 0).size(), 1u);
    ExpectPath(m_Table(0, 0, 0)[0], {40, 0, 0});

    // A limit of 0 on the surface only: the strongest path without a surface reflection is the direct one.
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(4));
    ASSERT_TRUE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    ASSERT_EQ(m_Table(0, 0, 0).size(), 1u);
    ExpectPath(m_Table(0, 0, 0)[0], {40, 0, 0});
}

TEST_F(BellhopModel, TargetTableKeepsTheStrongestRaysPerRange)
{
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(5));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(5));
    ASSERT_TRUE(m_Model->SetMaxTgtEigenrays(4));
    ASSERT_TRUE(m_Model->ComputeTargetEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                                Length(50.0), &m_Table));
    ASSERT_EQ(m_Table.NumRanges(), 101u);
    ASSERT_EQ(m_Table.NumDepths(), 1u);
    Length origin;
    Length step;
    m_Table.GetRanges(origin, step);
    EXPECT_EQ(origin.m(), 0.0);
    EXPECT_EQ(step.m(), 10.0);
    // Near the source the steep paths lie outside the 45-degree fan: at 10 m even the direct path does.
    EXPECT_TRUE(m_Table(0, 1, 0).empty());
    for (std::uint64_t j = 0; j < 101; ++j)
    {
        EXPECT_LE(m_Table(0, j, 0).size(), 4u) << j;
    }
    // Column 50 is the 500 m receiver: the four strongest of the paths above.
    const auto& cell = m_Table(0, 50, 0);
    ExpectPath(cell[0], {40, 0, 0});
    ExpectPath(cell[1], {-60, 1, 0});
    ExpectPath(cell[2], {140, 0, 1});
    ExpectPath(cell[3], {-160, 1, 1});
}

TEST_F(BellhopModel, BottomAndSurfaceTables)
{
    ASSERT_TRUE(m_Model->SetMaxTgtEigenrays(1));
    Eigenrays bottom;
    Eigenrays surface;
    ASSERT_TRUE(m_Model->ComputeBtmSrfDirectEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                                      &bottom, &surface));
    ASSERT_EQ(bottom.NumRanges(), 101u);
    ASSERT_EQ(surface.NumRanges(), 101u);
    // The receivers lie 5 cm inside the water: the direct paths at 500 m.
    const SEigenray& b = bottom(0, 50, 0).at(0);
    EXPECT_NEAR(b.m_ReceiverDepth, 99.95, 1e-5);
    EXPECT_NEAR(b.m_TravelTime, std::hypot(500.0, 89.95) / 1500, 1e-8);
    const SEigenray& s = surface(0, 50, 0).at(0);
    EXPECT_NEAR(s.m_ReceiverDepth, 0.05, 1e-7);
    EXPECT_NEAR(s.m_TravelTime, std::hypot(500.0, 9.95) / 1500, 1e-8);
}

TEST_F(BellhopModel, RangeByDepthTable)
{
    // Rows every 25 m from the surface; ranges 0, 50 and 100 m.
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(100.0), Length(50.0)));
    ASSERT_TRUE(m_Model->SetDepthInc(Length(25.0)));
    ASSERT_TRUE(m_Model->Init(m_Grid, m_Bottom, m_Surface));
    ASSERT_TRUE(m_Model->SetMaxTgtEigenrays(2));
    ASSERT_TRUE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), &m_Table));
    ASSERT_EQ(m_Table.NumRanges(), 3u);
    ASSERT_EQ(m_Table.NumDepths(), 5u);
    Length origin;
    Length step;
    m_Table.GetDepths(origin, step);
    EXPECT_EQ(origin.m(), 0.0);
    EXPECT_EQ(step.m(), 25.0);
    // Receivers on the rows, the first and last 5 cm inside the water.
    const double depths[] = {0.05, 25, 50, 75, 99.95};
    for (std::uint64_t i = 0; i < 5; ++i)
    {
        ASSERT_FALSE(m_Table(0, 2, i).empty()) << i;
        EXPECT_NEAR(m_Table(0, 2, i)[0].m_ReceiverDepth, depths[i], 1e-5) << i;
        EXPECT_LE(m_Table(0, 2, i).size(), 2u);
    }
    // 100 m out at 50 m depth, 40 m below the source: the direct path first.
    EXPECT_NEAR(m_Table(0, 2, 2)[0].m_TravelTime, std::hypot(100.0, 40.0) / 1500, 1e-7);
    // The environment file lists the five receiver depths.
    const auto lines = Lines(test::ReadAll("Bellhop-Eigenray.env"));
    ASSERT_GT(lines.size(), 13u);
    EXPECT_EQ(lines[10], "5              ! Nrd The number of receiver depths");
    EXPECT_EQ(lines[11], "0.05 25 50 75 99.95 / ! z coordinate of receivers (m)");
    EXPECT_EQ(lines[12], "3  ! Number of receiver ranges");
    EXPECT_EQ(lines[13], "0 0.1 /  ! Receiver ranges (km)");
    // The depth step of the model stays as it was.
    EXPECT_EQ(m_Model->DepthInc(), 25.0);
}

TEST_F(BellhopModel, ThinWaterColumnIsRefused)
{
    ASSERT_TRUE(m_Grid->SetDepthConst(Grid::SRangeExtent{Length(2000.0)}, Grid::SWaterDepth{Length(0.1)}));
    ASSERT_TRUE(m_Model->SetDepthInc(Length(0.05)));
    ASSERT_TRUE(m_Model->Init(m_Grid, m_Bottom, m_Surface));
    LogCapture log;
    EXPECT_FALSE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 0.05), &m_Table));
    EXPECT_TRUE(log.HasError("Water depth is too shallow for Bellhop (must be >10 cm)"));
}

TEST_F(BellhopModel, AttenuationDampsTheAmplitude)
{
    m_Model->SetUseAttenuation(true);
    ASSERT_TRUE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    const SEigenray& e = m_Table(0, 0, 0).at(0);
    const double length = std::hypot(500.0, 40.0);
    // The grid's absorption at its first frequency (20 kHz) and the receiver's depth over the path.
    const double a = m_Grid->GetVlmAtn(500, 0, 50, 20000);
    ASSERT_GT(a, 0.0);
    EXPECT_NEAR(e.m_Amplitude, std::exp(-a * length) / length, 1e-7 / length);
    // The complex amplitude is the file's, not attenuated.
    EXPECT_NEAR(e.m_ComplexAmplitude[0], 1 / length, 1e-7 / length);
}

// ---- failures of the run ----

struct SFailure
{
    const char* mode;
    std::vector<std::string> errors;
};

void PrintTo(const SFailure& f, std::ostream* os)
{
    *os << f.mode;
}

class BellhopFailure : public BellhopModel, public ::testing::WithParamInterface<SFailure>
{
};

TEST_P(BellhopFailure, ReportsAndLeavesTheTableAlone)
{
    const SFailure& f = GetParam();
    ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", f.mode);
    m_Table.Resize(7, 3);
    LogCapture log;
    EXPECT_FALSE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    // Each expected error is part of one entry.
    for (const std::string& error : f.errors)
    {
        EXPECT_EQ(log.Count(eLogType::Error, error), 1) << error;
    }
    EXPECT_EQ(log.Count(eLogType::Error), static_cast<int>(f.errors.size()));
    // No result lands; the run's folder is gone.
    EXPECT_EQ(log.Count(eLogType::Normal, "Bellhop - Bellhop-Eigenray.arr of the failed run is not written"),
              1);
    EXPECT_FALSE(std::filesystem::exists(kEigenrayArr));
    EXPECT_EQ(RunFoldersLeft(), 0);
    EXPECT_FALSE(log.Has(eLogType::Normal, "Bellhop succesfully ran"));
    EXPECT_EQ(m_Table.NumRanges(), 7u);
    EXPECT_EQ(m_Table.NumDepths(), 3u);
    EXPECT_FALSE(Progress::GetIsBusy());
}

const std::string kRunError = "Bellhop - Error running Bellhop";
const std::string kReadError = "Bellhop - Error reading arrival file Bellhop-Eigenray.arr: ";

INSTANTIATE_TEST_SUITE_P(
    StandinModes, BellhopFailure,
    ::testing::Values(SFailure{"exit", {"bellhop.exe ended with exit status 3"}},
                      SFailure{"nooutput", {kRunError + ": it ended well but wrote no .arr file"}},
                      SFailure{"fatal", {"Bellhop - Run failed, check .prt output file", kRunError}},
                      SFailure{
                          "noprt",
                          {"Bellhop - Could not check print (.prt) output file: no such file or directory",
                           kRunError}},
                      SFailure{"badheader", {kReadError + "Incorrect arrival file format (not 2D)"}},
                      SFailure{"many", {kReadError + "Malformed arrivals file - Number of arrivals > 200"}},
                      SFailure{"truncated", {kReadError + "Missing arrival information"}}),
    [](const auto& info) { return std::string(info.param.mode); });

TEST_F(BellhopModel, FatalErrorAfterTheTimingLinePasses)
{
    ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", "fatal_after_cpu");
    ASSERT_TRUE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    EXPECT_EQ(m_Table(0, 0, 0).size(), 1u);
}

TEST_F(BellhopModel, StaleOutputOfAnEarlierRunDoesNotPass)
{
    ASSERT_TRUE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    ASSERT_TRUE(std::filesystem::exists(kEigenrayArr));
    const std::string earlier = test::ReadAll(kEigenrayArr);
    ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", "nooutput");
    LogCapture log;
    EXPECT_FALSE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    EXPECT_TRUE(log.HasError(kRunError + ": it ended well but wrote no .arr file"));
    // The earlier result is neither read nor replaced.
    EXPECT_EQ(test::ReadAll(kEigenrayArr), earlier);
}

TEST_F(BellhopModel, ThirtyTwoBitRangesAreReadOnTheRetry)
{
    ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", "range32");
    LogCapture log;
    ASSERT_TRUE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    ExpectPath(m_Table(0, 0, 0).at(0), {40, 0, 0});
    // The first reading stopped at the ranges; nothing of it is reported but its count entries.
    EXPECT_EQ(log.Count(eLogType::Normal, "Bellhop - 1 source depths read from arrivals file"), 2);
    EXPECT_EQ(log.Count(eLogType::Normal, "Bellhop - 1 receiver ranges read from arrivals file"), 1);
    EXPECT_EQ(log.Count(eLogType::Error), 0);
}

TEST_F(BellhopModel, RunPastTheGridWritesNothing)
{
    ASSERT_TRUE(m_Model->SetRangeMax(Length(2000.0)));
    LogCapture log;
    EXPECT_FALSE(m_Model->ComputeTargetEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                                 Length(30.0), &m_Table));
    EXPECT_TRUE(log.HasError("Bellhop - Attempt to propagate past grid: 2000m > 2000m"));
    auto projector = std::make_shared<ProjectorOmni>();
    EXPECT_FALSE(m_Model->ComputeTL("TL.txt", 2, eTLCoherent, projector, 30));
    EXPECT_FALSE(m_Model->RayTrajectory("Ray.txt", projector));
    EXPECT_EQ(log.Count(eLogType::Error, "Bellhop - Attempt to propagate past grid"), 3);
    for (const char* name : {"Bellhop-Eigenray.brc", "Bellhop-Eigenray.env", "TL.env", "TL.brc", "TL.bty",
                             "Ray.env", "Ray.brc", "Ray.bty"})
    {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
}

TEST_F(BellhopModel, TransmissionLossFailures)
{
    auto projector = std::make_shared<ProjectorOmni>();
    {
        ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", "fatal");
        LogCapture log;
        EXPECT_FALSE(m_Model->ComputeTL("TL.txt", 2, eTLCoherent, projector, 30));
        EXPECT_TRUE(log.HasError("Bellhop - Run failed, check .prt output file"));
        EXPECT_EQ(log.Count(eLogType::Error), 1);
    }
    {
        ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", "nooutput");
        LogCapture log;
        EXPECT_FALSE(m_Model->RayTrajectory("Ray.txt", projector));
        EXPECT_TRUE(log.HasError(kRunError + ": it ended well but wrote no .ray file"));
    }
    {
        // Bellhop ends well, but its field holds a value that is not a number: the shade file does
        // not stand as a result.
        ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", "nanfield");
        LogCapture log;
        EXPECT_FALSE(m_Model->ComputeTL("NaN.txt", 2, eTLCoherent, projector, 30));
        EXPECT_TRUE(log.HasError("Bellhop - NaN.shd holds pressures that are not finite numbers"));
        EXPECT_FALSE(std::filesystem::exists("NaN.shd"));
        // Bellhop's report and the inputs it read are kept for diagnosis, and named.
        EXPECT_TRUE(log.Has(eLogType::Normal,
                            "Bellhop - NaN.shd of the failed run is not written (an earlier "
                            "file of that name is left as it was); kept for diagnosis: "
                            "NaN.env, NaN.bty, NaN.brc, NaN.prt"));
        EXPECT_TRUE(std::filesystem::exists("NaN.prt"));
    }
    {
        // An unknown kind gives no run line: nothing is run.
        LogCapture log;
        EXPECT_FALSE(m_Model->ComputeTL("Bad.txt", 2, static_cast<eTLCalcType>(7), projector, 30));
        EXPECT_TRUE(log.HasError("Bellhop - Invalid TL calculation type"));
        EXPECT_FALSE(std::filesystem::exists("Bad.shd"));
    }
    {
        LogCapture log;
        EXPECT_FALSE(m_Model->ComputeTL("", 2, eTLCoherent, projector, 30));
        EXPECT_TRUE(log.HasError("Bellhop - No output file name given"));
        EXPECT_FALSE(m_Model->RayTrajectory("Ray.txt", nullptr));
        EXPECT_TRUE(log.HasError("Bellhop - No projector given"));
    }
}

TEST_F(BellhopModel, FilesThatCannotBeWrittenStopTheRun)
{
    ScopedEnv args("TALV_BELLHOP_STANDIN_ARGS", ArgsFile());
    auto projector = std::make_shared<ProjectorOmni>();
    LogCapture log;
    // The run's folder cannot be made in a missing folder: the program is not started.
    EXPECT_FALSE(m_Model->ComputeTL("no/such/TL.txt", 2, eTLCoherent, projector, 30));
    EXPECT_EQ(log.Count(eLogType::Error, "Could not make the working folder " +
                                             (m_Work.path() / "no/such/.TL.bellhop-").string()),
              1);
    EXPECT_FALSE(std::filesystem::exists(ArgsFile()));
    // The grid's writer reports a floor profile it cannot write.
    EXPECT_FALSE(Grid::WriteBellhopBottom("no/such/floor.bty", {}, {}));
    EXPECT_GE(log.Count(eLogType::Error, "no/such/floor.bty"), 1);
    // A folder stands where the reflection table goes: it is never replaced, and the result does not
    // land without it.
    std::filesystem::create_directory("Bellhop-Eigenray.brc");
    EXPECT_FALSE(
        m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 50), &m_Table));
    EXPECT_TRUE(
        log.HasError("Output files - Bellhop-Eigenray.brc is not a regular file and is not replaced"));
    EXPECT_TRUE(std::filesystem::is_directory("Bellhop-Eigenray.brc"));
    EXPECT_FALSE(std::filesystem::exists(kEigenrayArr));
    EXPECT_EQ(RunFoldersLeft(), 0);
    EXPECT_FALSE(Progress::GetIsBusy());
}

TEST_F(BellhopModel, TemporaryRunCleansUp)
{
    ScopedEnv args("TALV_BELLHOP_STANDIN_ARGS", ArgsFile());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_Model->RunBellhop("ignored"));
    const std::string printed = testing::internal::GetCapturedStdout();
    // The program ran once, on the short root in the folder it printed, and the folder is gone again.
    ASSERT_EQ(printed.rfind("Temporary folder: ", 0), 0u);
    const std::string folder = printed.substr(18, printed.find('\n') - 18);
    EXPECT_NE(folder.find("/.Bellhop.bellhop-"), std::string::npos) << folder;
    EXPECT_EQ(test::ReadAll(ArgsFile()), "run\n");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(BellhopModel, ShellCharactersInTheFileNameStayInTheBaseName)
{
    ScopedEnv args("TALV_BELLHOP_STANDIN_ARGS", ArgsFile());
    auto projector = std::make_shared<ProjectorOmni>();
    const std::string base = "x; touch pwned; echo $(touch pwned2) `touch pwned3` | tee y &";
    ASSERT_TRUE(m_Model->ComputeTL(base + ".txt", 2, eTLCoherent, projector, 30));
    // The program is given only its short root; the files land under the base name as it stands, and no
    // command of it ran.
    EXPECT_EQ(test::ReadAll(ArgsFile()), "run\n");
    for (const char* extension : {".shd", ".prt", ".env", ".brc", ".bty"})
    {
        EXPECT_TRUE(std::filesystem::exists(base + extension)) << extension;
    }
    for (const char* name : {"pwned", "pwned2", "pwned3", "y", "x"})
    {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
}

// ---- the arrivals file ----

// Fortran sequential records for hand-made arrivals files.
class ArrFile
{
public:
    template <typename... T> ArrFile& Record(const T&... values)
    {
        std::string body;
        (Append(body, values), ...);
        Frame(body);
        return *this;
    }
    ArrFile& Text(const std::string& body)
    {
        Frame(body);
        return *this;
    }
    /// Header records for one source depth, one receiver depth and the given 64-bit ranges.
    ArrFile& Header(const std::vector<double>& ranges, float frequency = 1000)
    {
        Text("'2D'").Record(frequency).Record(std::int32_t{1}, 10.0f).Record(std::int32_t{1}, 50.0f);
        std::string body;
        Append(body, static_cast<std::int32_t>(ranges.size()));
        for (double r : ranges)
        {
            Append(body, r);
        }
        Frame(body);
        return *this;
    }
    ArrFile& Arrival(float a, float phase, float delay, float s, float b)
    {
        return Record(a, phase, delay, 0.0f, 5.0f, -5.0f, s, b);
    }
    std::vector<std::uint8_t> Bytes() const { return {m_Bytes.begin(), m_Bytes.end()}; }

private:
    template <typename T> static void Append(std::string& out, const T& v)
    {
        out.append(reinterpret_cast<const char*>(&v), sizeof(T));
    }
    void Frame(const std::string& body)
    {
        const auto n = static_cast<std::int32_t>(body.size());
        Append(m_Bytes, n);
        m_Bytes += body;
        Append(m_Bytes, n);
    }
    std::string m_Bytes;
};

class BellhopArrivals : public BellhopModel
{
protected:
    bool Parse(const ArrFile& file, std::string& failure)
    {
        const auto bytes = file.Bytes();
        return m_Model->ParseArrivals(bytes, false, failure);
    }
};

TEST_F(BellhopArrivals, PhaseIsReadInDegrees)
{
    ArrFile file;
    file.Header({500.0}).Record(std::int32_t{3}).Record(std::int32_t{3});
    file.Arrival(2, 90, 0.5f, 0.9999f, 2.0001f);
    // Ten reflections at 180 degrees: a full number of turns.
    file.Arrival(0.5f, 1800, 0.25f, 5, 5);
    file.Arrival(1, -45, 0.125f, -1, 0);
    std::string failure;
    ASSERT_TRUE(Parse(file, failure)) << failure;
    EXPECT_EQ(m_Model->ArrivalFreq(), 1000.0);
    ASSERT_EQ(m_Model->NumArrivals(), std::vector<std::int32_t>{3});
    const auto& list = m_Model->Arrivals().at(0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NEAR(list[0].m_ComplexAmplitude.real(), 0.0, 1e-15);
    EXPECT_NEAR(list[0].m_ComplexAmplitude.imag(), 2.0, 1e-15);
    EXPECT_EQ(list[0].m_NumSurfaceBounces, 1);
    EXPECT_EQ(list[0].m_NumBottomBounces, 2);
    EXPECT_NEAR(list[1].m_ComplexAmplitude.real(), 0.5, 1e-14);
    EXPECT_NEAR(list[1].m_ComplexAmplitude.imag(), 0.0, 1e-14);
    EXPECT_NEAR(list[2].m_ComplexAmplitude.real(), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(list[2].m_ComplexAmplitude.imag(), -std::sqrt(0.5), 1e-15);
    EXPECT_EQ(list[2].m_NumSurfaceBounces, -1);

    // The conversion: amplitude 2 at 90 degrees, delay 0.5 s in 1500 m/s water.
    const SEigenray e = m_Model->ConvertERStruct(500, 50, 1500, list[0], Eigen::Vector3d(1, 2, 3), 1000);
    EXPECT_EQ(e.m_Amplitude, 2.0);
    EXPECT_NEAR(e.m_Phase, std::numbers::pi / 2, 1e-15);
    EXPECT_EQ(e.m_TravelTime, 0.5);
    EXPECT_EQ(e.m_PathLength, 750.0);
    EXPECT_NEAR(e.m_LaunchAngle, 5 * std::numbers::pi / 180, 1e-15);
    EXPECT_NEAR(e.m_ArrivalAngle, -5 * std::numbers::pi / 180, 1e-15);
    EXPECT_EQ(e.m_SourcePos[1], 2.0);

    // A negative count is dropped by the conversion, whatever the limits.
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(5));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(5));
    ASSERT_TRUE(m_Model->ConvertArrivalsToEigenrays(&m_Table, Eigen::Vector3d(0, 0, 10), 10, 1000));
    EXPECT_EQ(m_Table(0, 0, 0).size(), 2u);
}

TEST_F(BellhopArrivals, BracketingEntriesOfOnePathBecomeOneEigenray)
{
    // At 1000 Hz a tenth of a period is 100 us; the fan steps by 0.1 degree. One cell holds, in this
    // order: the direct path as two entries 50 us apart (amplitudes 0.6 and 0.5, phases 10 and 30
    // degrees, launch angles 1.5 and 2 degrees), a surface reflection between them in time, a later
    // direct path 10 ms on (launched at 8 degrees), and a floor reflection as two beams launched a fan
    // step apart whose delays differ by 300 us (amplitudes 0.2 and 0.1, phase 180).
    const float t1 = 0.3f;
    const float t2 = 0.30005f;
    ArrFile file;
    file.Header({500.0}).Record(std::int32_t{6}).Record(std::int32_t{6});
    file.Record(0.6f, 10.0f, t1, 0.0f, 1.5f, 1.5f, 0.0f, 0.0f);
    file.Record(0.2f, 180.0f, 0.30003f, 0.0f, -3.0f, 3.0f, 1.0f, 0.0f);
    file.Record(0.5f, 30.0f, t2, 0.0f, 2.0f, 2.0f, 0.0f, 0.0f);
    file.Record(0.1f, 0.0f, 0.31f, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f);
    file.Record(0.2f, 180.0f, 0.32f, 0.0f, 12.0f, -12.0f, 0.0f, 1.0f);
    file.Record(0.1f, 180.0f, 0.3203f, 0.0f, 12.1f, -12.1f, 0.0f, 1.0f);
    std::string failure;
    ASSERT_TRUE(Parse(file, failure)) << failure;
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(1));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(1));
    ASSERT_TRUE(m_Model->ConvertArrivalsToEigenrays(&m_Table, Eigen::Vector3d(0, 0, 10), 10, 1000));
    const auto& cell = m_Table(0, 0, 0);
    ASSERT_EQ(cell.size(), 4u);

    // The direct path: |0.6 e^(i 10 deg) + 0.5 e^(i 30 deg)| = sqrt(0.6^2 + 0.5^2 + 2 * 0.6 * 0.5 *
    // cos(20 deg)) = 1.0837, phase atan2(0.6 sin 10 + 0.5 sin 30, 0.6 cos 10 + 0.5 cos 30) = 19.09 deg;
    // delay (0.6 t1 + 0.5 t2) / 1.1, launch angle (0.6 * 1.5 + 0.5 * 2) / 1.1 = 1.7273 degrees.
    const std::complex<double> sum =
        std::polar(0.6, 10 * std::numbers::pi / 180) + std::polar(0.5, 30 * std::numbers::pi / 180);
    const SEigenray& direct = cell[0];
    EXPECT_EQ(direct.m_NumSurfaceBounces, 0);
    EXPECT_NEAR(direct.m_Amplitude, std::sqrt(0.61 + 0.6 * std::cos(20 * std::numbers::pi / 180)), 1e-6);
    EXPECT_NEAR(direct.m_Phase, std::arg(sum), 1e-6);
    EXPECT_NEAR(direct.m_TravelTime, (0.6 * t1 + 0.5 * t2) / 1.1, 1e-9);
    EXPECT_NEAR(direct.m_LaunchAngle, 1.9 / 1.1 * std::numbers::pi / 180, 1e-7);
    // The two floor beams are one path of amplitude 0.3 (their phases agree), launched at
    // (0.2 * 12 + 0.1 * 12.1) / 0.3 = 12.0333 degrees.
    const SEigenray* floor = nullptr;
    for (const SEigenray& e : cell)
    {
        if (e.m_NumBottomBounces == 1)
        {
            floor = &e;
        }
    }
    ASSERT_NE(floor, nullptr);
    EXPECT_NEAR(floor->m_Amplitude, 0.3, 1e-6);
    EXPECT_NEAR(floor->m_LaunchAngle, 12.0333333 * std::numbers::pi / 180, 1e-6);
    // The surface reflection and the later direct path stay on their own.
    int single = 0;
    for (const SEigenray& e : cell)
    {
        single += (e.m_NumSurfaceBounces == 1 && std::fabs(e.m_Amplitude - 0.2) < 1e-7) ||
                  (e.m_NumBottomBounces == 0 && std::fabs(e.m_TravelTime - 0.31) < 1e-7);
    }
    EXPECT_EQ(single, 2);

    // Without a frequency and a fan step nothing is merged.
    EXPECT_EQ(Bellhop::MergeArrivals(m_Model->Arrivals().at(0), 0, 0).size(), 6u);
}

TEST_F(BellhopModel, PathsArrivingAsBracketingBeamsKeepTheirAmplitude)
{
    // The stand-in writes each path as two beams (0.3 and 0.7 of its amplitude, 1e-6 s apart at
    // 20 kHz). Merged, the direct path to 500 m range and 40 m below the source has the amplitude 1 / L
    // with L = sqrt(500^2 + 40^2), and with bounce limits 2 and 2 (four rays kept) it stays in the
    // table once.
    ScopedEnv mode("TALV_BELLHOP_STANDIN_MODE", "bracketing");
    ASSERT_TRUE(m_Grid->SetFreqVec({20000}));
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(2));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(2));
    ASSERT_TRUE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(500, 0, 50), &m_Table));
    const auto& cell = m_Table(0, 0, 0);
    ASSERT_EQ(cell.size(), 4u);
    const double length = std::hypot(500.0, 40.0);
    int direct = 0;
    for (const SEigenray& e : cell)
    {
        if (e.m_NumSurfaceBounces == 0 && e.m_NumBottomBounces == 0)
        {
            ++direct;
            EXPECT_NEAR(e.m_Amplitude * length, 1.0, 1e-6);
            EXPECT_NEAR(e.m_TravelTime, length / 1500 + 0.4 * 0.01 / 20000, 1e-7);
        }
    }
    EXPECT_EQ(direct, 1);
}

TEST_F(BellhopArrivals, ArrivalCountLimit)
{
    for (std::int32_t n : {200, 201})
    {
        ArrFile file;
        file.Header({500.0}).Record(n).Record(n);
        for (std::int32_t i = 0; i < n; ++i)
        {
            file.Arrival(1, 0, 0.1f, 0, 0);
        }
        std::string failure;
        EXPECT_EQ(Parse(file, failure), n == 200) << n;
        if (n == 201)
        {
            EXPECT_EQ(failure, "Malformed arrivals file - Number of arrivals > 200");
        }
    }
}

TEST_F(BellhopArrivals, BadFilesGiveTheirReason)
{
    struct SCase
    {
        const char* name;
        ArrFile file;
        const char* failure;
    };
    std::vector<SCase> cases;
    cases.push_back({"empty", ArrFile(), "Invalid header marker"});
    cases.push_back({"short header", ArrFile().Text("2D"), "Invalid header marker"});
    cases.push_back({"3D", ArrFile().Text("'3D'"), "Incorrect arrival file format (not 2D)"});
    cases.push_back({"zero frequency", ArrFile().Text("'2D'").Record(0.0f), "Incorrect frequency"});
    cases.push_back({"huge frequency", ArrFile().Text("'2D'").Record(2e12f), "Incorrect frequency"});
    cases.push_back({"no sources", ArrFile().Text("'2D'").Record(1.0f).Record(std::int32_t{0}),
                     "Source depth number < 1"});
    cases.push_back({"sources missing", ArrFile().Text("'2D'").Record(1.0f).Record(std::int32_t{3}, 1.0f),
                     "Could not read source depths"});
    cases.push_back(
        {"no receivers",
         ArrFile().Text("'2D'").Record(1.0f).Record(std::int32_t{1}, 1.0f).Record(std::int32_t{0}),
         "Receiver depth number < 1"});
    cases.push_back({"no ranges",
                     ArrFile()
                         .Text("'2D'")
                         .Record(1.0f)
                         .Record(std::int32_t{1}, 1.0f)
                         .Record(std::int32_t{1}, 1.0f)
                         .Record(std::int32_t{0}),
                     "Receiver ranges < 1"});
    cases.push_back({"count missing", ArrFile().Header({1.0}).Record(std::int32_t{1}),
                     "Could not read number of arrivals"});
    cases.push_back(
        {"arrival missing",
         ArrFile().Header({1.0}).Record(std::int32_t{2}).Record(std::int32_t{2}).Arrival(1, 0, 1, 0, 0),
         "Missing arrival information"});
    cases.push_back(
        {"short arrival",
         ArrFile().Header({1.0}).Record(std::int32_t{1}).Record(std::int32_t{1}).Record(1.0f, 2.0f),
         "Missing arrival information"});
    cases.push_back(
        {"not finite",
         ArrFile().Header({1.0}).Record(std::int32_t{1}).Record(std::int32_t{1}).Arrival(1, NAN, 1, 0, 0),
         "Malformed arrivals file - Arrival value not finite"});
    for (const SCase& c : cases)
    {
        std::string failure;
        EXPECT_FALSE(Parse(c.file, failure)) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
}

TEST_F(BellhopArrivals, CountsAreBoundedByTheFileBeforeAllocation)
{
    // A thousand depths and ranges each announce a billion cells; the file holds a few kilobytes.
    std::string failure;
    ArrFile file;
    file.Text("'2D'").Record(1.0f);
    for (int list = 0; list < 2; ++list)
    {
        std::string body;
        const std::int32_t n = 1000;
        body.append(reinterpret_cast<const char*>(&n), 4);
        body.append(4000, '\0');
        file.Text(body);
    }
    std::string ranges;
    const std::int32_t n = 1000;
    ranges.append(reinterpret_cast<const char*>(&n), 4);
    ranges.append(8000, '\0');
    file.Text(ranges).Record(std::int32_t{1}).Record(std::int32_t{0});
    EXPECT_FALSE(Parse(file, failure));
    EXPECT_EQ(failure, "Could not read number of arrivals");

    // A count far beyond the record's length.
    ArrFile huge;
    huge.Text("'2D'").Record(1.0f).Record(std::int32_t{0x7fffffff}, 1.0f);
    EXPECT_FALSE(Parse(huge, failure));
    EXPECT_EQ(failure, "Could not read source depths");
    // A record length beyond the file.
    std::vector<std::uint8_t> cut = ArrFile().Text("'2D'").Bytes();
    cut[0] = 0xff;
    cut[1] = 0xff;
    EXPECT_FALSE(m_Model->ParseArrivals(cut, false, failure));
    EXPECT_EQ(failure, "Invalid header marker");
}

TEST_F(BellhopArrivals, ReadingReportsOnceAfterTheRetry)
{
    ArrFile file;
    file.Text("'2D'").Record(1000.0f).Record(std::int32_t{1}, 10.0f).Record(std::int32_t{1}, 50.0f);
    file.Record(std::int32_t{1}, 500.0f)
        .Record(std::int32_t{1})
        .Record(std::int32_t{1})
        .Arrival(1, 0, 0.5f, 0, 0);
    const auto bytes = file.Bytes();
    std::ofstream("ranges32.arr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    LogCapture log;
    ASSERT_TRUE(m_Model->ReadArrivalFile("ranges32.arr"));
    EXPECT_EQ(m_Model->ReceiverRanges(), std::vector<double>{500.0});
    EXPECT_EQ(log.Count(eLogType::Error), 0);

    m_Work.Write("bad.arr", "nonsense");
    EXPECT_FALSE(m_Model->ReadArrivalFileBinary("bad.arr"));
    EXPECT_EQ(log.Count(eLogType::Error, "Bellhop - Error reading arrival file bad.arr"), 1);
    // The model keeps what the last good file held.
    EXPECT_EQ(m_Model->ReceiverRanges(), std::vector<double>{500.0});

    EXPECT_FALSE(m_Model->ReadArrivalFile("missing.arr"));
    EXPECT_TRUE(log.HasError("Bellhop - Could not open arrival file missing.arr: no such file or directory"));
    EXPECT_FALSE(m_Model->ReadArrivalFileASCII("any.arr"));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Bellhop ASCII arrival files not supported"));
}

} // namespace
} // namespace talv::prop

namespace talv::prop
{
namespace
{

// A shade file of 21-word records: one bearing and source depth, 2 receiver depths and 3 ranges, the
// field 1 + 0i everywhere; `words` and the counts may be changed for the refused layouts.
std::vector<std::uint8_t> SmallShade(std::int32_t words = 21, std::int32_t depths = 2,
                                     std::int32_t ranges = 3)
{
    const std::size_t record = 84;
    std::vector<std::uint8_t> file((10 + 2) * record, 0);
    std::memcpy(file.data(), &words, 4);
    const std::int32_t counts[7] = {1, 1, 1, 1, 1, depths, ranges};
    std::memcpy(file.data() + 2 * record, counts, sizeof(counts));
    const float one = 1.0f;
    for (std::size_t d = 0; d < 2; ++d)
        for (std::size_t k = 0; k < 3; ++k)
            std::memcpy(file.data() + (10 + d) * record + 8 * k, &one, 4);
    return file;
}

} // namespace

TEST(BellhopShade, FieldCheckFindsValuesThatAreNotNumbersAndRefusesOtherLayouts)
{
    EXPECT_EQ(ShadeFieldFinite(SmallShade()), std::optional<bool>(true));
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // The imaginary part of the last range of the second depth: the last value of the field.
        std::vector<std::uint8_t> file = SmallShade();
        std::memcpy(file.data() + 11 * 84 + 8 * 2 + 4, &bad, 4);
        EXPECT_EQ(ShadeFieldFinite(file), std::optional<bool>(false));
        // A value past the announced ranges is not part of the field.
        file = SmallShade();
        std::memcpy(file.data() + 11 * 84 + 8 * 3, &bad, 4);
        EXPECT_EQ(ShadeFieldFinite(file), std::optional<bool>(true));
    }
    // Records shorter than a title, depths beyond the file, ranges beyond a record, negative counts,
    // and a file that ends inside the counts.
    EXPECT_EQ(ShadeFieldFinite(SmallShade(20)), std::nullopt);
    EXPECT_EQ(ShadeFieldFinite(SmallShade(21, 3)), std::nullopt);
    EXPECT_EQ(ShadeFieldFinite(SmallShade(21, 2, 11)), std::nullopt);
    EXPECT_EQ(ShadeFieldFinite(SmallShade(21, -1)), std::nullopt);
    const std::vector<std::uint8_t> whole = SmallShade();
    EXPECT_EQ(ShadeFieldFinite(std::span(whole.data(), 2 * 84 + 10)), std::nullopt);
}

// The length a shade file's header announces: ten records and one a bearing, source depth and receiver
// depth (12 x 84 bytes for the small file); known once the counts are read, however short the rest.
TEST(BellhopShade, LengthIsWhatTheHeaderAnnounces)
{
    const std::vector<std::uint8_t> whole = SmallShade();
    ASSERT_EQ(whole.size(), 12u * 84u);
    EXPECT_EQ(ShadeFileLength(whole), std::optional<std::uint64_t>(12 * 84));
    EXPECT_EQ(ShadeFileLength(std::span(whole.data(), 2 * 84 + 28)), std::optional<std::uint64_t>(12 * 84));
    EXPECT_EQ(ShadeFileLength(SmallShade(21, 5)), std::optional<std::uint64_t>(15 * 84));
    // Cut inside the counts, records shorter than a title, ranges beyond a record, a negative count: no
    // header.
    EXPECT_EQ(ShadeFileLength(std::span(whole.data(), 2 * 84 + 27)), std::nullopt);
    EXPECT_EQ(ShadeFileLength(SmallShade(20)), std::nullopt);
    EXPECT_EQ(ShadeFileLength(SmallShade(21, 2, 11)), std::nullopt);
    EXPECT_EQ(ShadeFileLength(SmallShade(21, -1)), std::nullopt);
}

TEST(BellhopShade, FieldOfZerosEverywhereIsFoundAndOneNonZeroValueClearsIt)
{
    struct SCase
    {
        const char* m_Name;
        std::size_t m_Offset; // where a value is written into a field of zeros (0: nowhere)
        float m_Value;
        bool m_bAllZero;
    };
    // The field is records 10 and 11 (two depths) of 84 bytes, three complex values each.
    const std::vector<SCase> cases = {
        {"zeros everywhere", 0, 0.0f, true},
        {"one real part", 10 * 84 + 8 * 1, 1e-30f, false},
        {"the last imaginary part", 11 * 84 + 8 * 2 + 4, -2.0f, false},
        {"a value past the announced ranges", 11 * 84 + 8 * 3, 5.0f, true},
        {"negative zero", 10 * 84, -0.0f, true},
    };
    for (const SCase& c : cases)
    {
        std::vector<std::uint8_t> file = SmallShade();
        for (std::size_t d = 0; d < 2; ++d)
            std::memset(file.data() + (10 + d) * 84, 0, 84);
        if (c.m_Offset != 0)
            std::memcpy(file.data() + c.m_Offset, &c.m_Value, 4);
        const std::optional<SShadeFieldSummary> summary = ShadeFieldSummary(file);
        ASSERT_TRUE(summary) << c.m_Name;
        EXPECT_TRUE(summary->m_bFinite) << c.m_Name;
        EXPECT_EQ(summary->m_bAllZero, c.m_bAllZero) << c.m_Name;
    }
    // A field of ones is not zero; one that is not finite is neither.
    EXPECT_FALSE(ShadeFieldSummary(SmallShade())->m_bAllZero);
    std::vector<std::uint8_t> file = SmallShade();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(file.data() + 10 * 84, &nan, 4);
    EXPECT_FALSE(ShadeFieldSummary(file)->m_bFinite);
    EXPECT_FALSE(ShadeFieldSummary(file)->m_bAllZero);
}

} // namespace talv::prop
