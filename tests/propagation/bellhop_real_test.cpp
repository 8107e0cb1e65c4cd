// The Bellhop model against the real Bellhop program (built for tests by scripts/build-outside.sh):
// what the stand-in cannot show, checked against closed forms and a hand-written environment file.
// Skipped with a message where the program is absent.

#include "propagation/Bellhop.h"

#include "core/os/OS.h"
#include "environment/BottomDead.h"
#include "environment/BottomMirror.h"
#include "environment/BottomTR9407.h"
#include "environment/FakeGrid.h"
#include "environment/SurfaceMirror.h"
#include "platform/TransducerKinds.h"
#include "support/MachineSkip.h"
#include "support/OutsidePrograms.h"
#include "support/RealShade.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace talv::prop
{
namespace
{

using test::ScopedEnv;
using test::ScopedWorkingFolder;
using test::TempFolder;

constexpr double kPiReal = std::numbers::pi;

using test::ReadRealShade;
using test::SShade;

// Transmission loss (dB) of the mean intensity over the ranges [from, to] of one receiver row.
double MeanLossDb(const SShade& shade, std::size_t row, double from, double to)
{
    double sum = 0;
    int n = 0;
    for (std::size_t k = 0; k < shade.ranges.size(); ++k)
    {
        if (shade.ranges[k] >= from && shade.ranges[k] <= to)
        {
            sum += std::norm(std::complex<double>(shade.pressure[row][k]));
            ++n;
        }
    }
    return n > 0 ? -10 * std::log10(sum / n) : 0.0;
}

// The model in a fresh working folder, the real program found through BELLHOP_PATH, over isovelocity
// water (1500 m/s) of the given depth out to 20 km.
class BellhopReal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Bin = test::OutsideProgramFolder("bellhop.exe");
        if (m_Bin.empty())
            TALV_SKIP_FOR_THIS_MACHINE()
                << "the real bellhop.exe is not built (scripts/build-outside.sh BUILD_DIR, or "
                   "TALV_OUTSIDE_BIN naming its folder)";
        m_Path.emplace("BELLHOP_PATH", m_Bin.string());
    }

    void MakeModel(double depth, double frequency, const std::shared_ptr<Bottom>& bottom)
    {
        ASSERT_TRUE(
            m_Grid->SetDepthConst(Grid::SRangeExtent{Length(20000.0)}, Grid::SWaterDepth{Length(depth)}));
        ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(depth)}, {1500, 1500}));
        ASSERT_TRUE(m_Grid->SetFreqVec({frequency}));
        m_Bottom = bottom;
        m_Model = std::make_unique<Bellhop>();
        m_Model->SetUseAttenuation(false);
        ASSERT_TRUE(m_Model->Init(m_Grid, m_Bottom, m_Surface));
    }

    std::filesystem::path m_Bin;
    std::optional<ScopedEnv> m_Path;
    TempFolder m_Work;
    ScopedWorkingFolder m_Cwd{m_Work.path()};
    std::shared_ptr<FakeGrid> m_Grid = std::make_shared<FakeGrid>();
    std::shared_ptr<Bottom> m_Bottom;
    std::shared_ptr<Surface> m_Surface = std::make_shared<SurfaceMirror>();
    std::unique_ptr<Bellhop> m_Model;
    Eigenrays m_Table;
};

TEST_F(BellhopReal, LloydsMirrorTransmissionLoss)
{
    // Source at 25 m, receiver at 50 m in 500 m of water over a floor that reflects nothing, 1 kHz:
    // the direct path and the one reflected by the pressure-release surface,
    // p = e^(ikR1) / R1 - e^(ikR2) / R2 with R1 = sqrt(r^2 + 25^2) and R2 = sqrt(r^2 + 75^2).
    MakeModel(500, 1000, std::make_shared<BottomDead>());
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(3005.0), Length(10.0)));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 25)));
    ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 1, eTLCoherent, projector, 50));

    SShade shade;
    ASSERT_TRUE(ReadRealShade("TL.shd", shade));
    // The axes Bellhop wrote are the configured ones: 301 ranges 10 m apart from 0 to 3000 m, and the
    // one receiver depth.
    ASSERT_EQ(shade.depths.size(), 1u);
    EXPECT_EQ(shade.depths[0], 50.0f);
    ASSERT_EQ(shade.ranges.size(), 301u);
    for (std::size_t k = 0; k < shade.ranges.size(); ++k)
        EXPECT_NEAR(shade.ranges[k], 10.0 * static_cast<double>(k), 1e-9) << k;

    const double wavenumber = 2 * kPiReal * 1000 / 1500;
    for (std::size_t k = 20; k < shade.ranges.size(); ++k)
    {
        const double r = shade.ranges[k];
        const double r1 = std::hypot(r, 25.0);
        const double r2 = std::hypot(r, 75.0);
        const std::complex<double> closed =
            std::polar(1 / r1, wavenumber * r1) - std::polar(1 / r2, wavenumber * r2);
        EXPECT_NEAR(std::abs(std::complex<double>(shade.pressure[0][k])), std::abs(closed), 0.01 / r1) << r;
    }
}

TEST_F(BellhopReal, ShadeAxesFollowTheRangeAndDepthSteps)
{
    // 50 m of water, ranges 0 to 1005 m by 10 m, depth step 3 m: 101 ranges 10 m apart, and
    // trunc(50 / 3) + 1 = 17 depths spread evenly, 50 / 16 = 3.125 m apart.
    MakeModel(50, 1000, std::make_shared<BottomMirror>());
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(1005.0), Length(10.0)));
    ASSERT_TRUE(m_Model->SetDepthInc(Length(3.0)));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 20)));
    ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 2, eTLIncoherent, projector, 0));
    SShade shade;
    ASSERT_TRUE(ReadRealShade("TL.shd", shade));
    ASSERT_EQ(shade.ranges.size(), 101u);
    for (std::size_t k = 0; k < shade.ranges.size(); ++k)
        EXPECT_NEAR(shade.ranges[k], 10.0 * static_cast<double>(k), 1e-9) << k;
    ASSERT_EQ(shade.depths.size(), 17u);
    for (std::size_t k = 0; k < shade.depths.size(); ++k)
        EXPECT_NEAR(shade.depths[k], 3.125 * static_cast<double>(k), 1e-4) << k;
}

TEST_F(BellhopReal, TheFanReachesBellhopWithItsStep)
{
    // A fan from -30 to 30 degrees by 0.2 is 301 beams: Bellhop spreads the count it is given evenly
    // over the fan's ends, so its report lists the second take-off angle at -29.8 (300 beams would put
    // it at -30 + 60 / 299 = -29.7993). The ray file's fourth line holds the beam counts.
    MakeModel(100, 1000, std::make_shared<BottomMirror>());
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(1005.0), Length(10.0)));
    ASSERT_TRUE(m_Model->SetAngles(Angle(-30.0), Angle(30.0), Angle(0.2)));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 20)));
    EXPECT_EQ(m_Model->FanRayCount(), 301.0);

    ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 1, eTLCoherent, projector, 50));
    EXPECT_EQ(m_Model->ResultFile("TL.txt", false), "TL.shd");
    EXPECT_TRUE(std::filesystem::exists("TL.shd"));
    EXPECT_FALSE(std::filesystem::exists("TL.txt"));
    std::ifstream report("TL.prt");
    const std::string prt((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_NE(prt.find("Number of beams in elevation   =          301"), std::string::npos) << prt;
    EXPECT_NE(prt.find("-29.8000 "), std::string::npos) << prt;

    ASSERT_TRUE(m_Model->RayTrajectory("Rays.txt", projector));
    EXPECT_EQ(m_Model->ResultFile("Rays.txt", true), "Rays.ray");
    std::ifstream rays("Rays.ray");
    std::string line;
    for (int i = 0; i < 4; ++i)
        std::getline(rays, line);
    std::istringstream counts(line);
    int beams = 0;
    counts >> beams;
    EXPECT_EQ(beams, 301) << line;
}

TEST_F(BellhopReal, OnceReflectedEigenrayOverASlopingFloor)
{
    // A floor rising 1 in 20 from 30 m at range 0 (z = 30 + 0.05 x), given as points every 100 m and
    // prepared out to 1 km; source at 10 m, receiver 600 m away at 20 m. The floor-reflected path runs
    // from the source's image in the floor's line: with the unit normal n = (0.05, -1) / sqrt(1.0025)
    // and the source's distance to the line d = (0.05 * 0 - 10 + 30) / sqrt(1.0025), the image is
    // S' = S - 2 d n, and the path takes |S' - R| / 1500 s.
    std::string profile = "'L'\n21\n";
    for (int i = 0; i <= 20; ++i)
        profile += fmt::format("{} {}\n", i * 0.1, 30 + 5 * i);
    m_Work.Write("slope.bty", profile);
    MakeModel(200, 2000, std::make_shared<BottomMirror>());
    ASSERT_TRUE(m_Grid->ReadBottom((m_Work.path() / "slope.bty").string()));
    ASSERT_TRUE(m_Grid->InitGrid(false, Length(1000.0), Angle(0.0)));
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(1000.0), Length(10.0)));
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(1));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(1));
    ASSERT_TRUE(m_Model->ComputeEigenraysInternal(Eigen::Vector3d(0, 0, 10), {600.0}, {20.0}, 10, &m_Table));

    const double norm = std::sqrt(1.0025);
    const double d = 20 / norm;
    const double imageX = 0 - 2 * d * 0.05 / norm;
    const double imageZ = 10 + 2 * d / norm;
    const double expected = std::hypot(600 - imageX, 20 - imageZ) / 1500;
    int found = 0;
    for (const SEigenray& e : m_Table(0, 0, 0))
    {
        if (e.m_NumSurfaceBounces == 0 && e.m_NumBottomBounces == 1)
        {
            ++found;
            EXPECT_NEAR(e.m_TravelTime, expected, 1e-5);
        }
        if (e.m_NumSurfaceBounces == 0 && e.m_NumBottomBounces == 0)
        {
            EXPECT_NEAR(e.m_TravelTime, std::hypot(600.0, 10.0) / 1500, 1e-5);
        }
    }
    EXPECT_EQ(found, 1);
}

TEST_F(BellhopReal, LossyFloorMatchesTheSedimentsOwnHalfSpace)
{
    // Coarse silt (density ratio 1.195, speed ratio 1.0178, loss parameter 0.02158) under 50 m of
    // water at 2 kHz, source and receiver at 25 m. Through the model the floor is the TR 9407 model's
    // reflection table; by hand it is Bellhop's own acousto-elastic half-space of the same sediment
    // (1526.7 m/s, 1.195 g/cm^3, loss parameter units 'L'). The mean incoherent loss over 3.5 to 4 km
    // agrees within 2 dB.
    auto silt = std::make_shared<BottomTR9407>();
    ASSERT_TRUE(silt->SetBottomType("Coarse Silt"));
    ASSERT_TRUE(silt->SetFreq(std::vector<double>{2000}));
    MakeModel(50, 2000, silt);
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(4000.0), Length(10.0)));
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 25)));
    ASSERT_TRUE(m_Model->ComputeTL("TL.txt", 1, eTLIncoherent, projector, 25));

    m_Work.Write("HalfSpace.env", "'coarse silt half-space'\n"
                                  "2000\n"
                                  "1\n"
                                  "'CVL'\n"
                                  "500 0.0 50\n"
                                  "0 1500 /\n"
                                  "50 1500 /\n"
                                  "'A' 0.0\n"
                                  "50 1526.7 0.0 1.195 0.02158 0.0 /\n"
                                  "1\n"
                                  "25 /\n"
                                  "1\n"
                                  "25 /\n"
                                  "401\n"
                                  "0 4 /\n"
                                  "'IG'\n"
                                  "900\n"
                                  "-45 45 /\n"
                                  "10 50.5 4.04\n");
    std::string output;
    ASSERT_TRUE(os::RunExternal({(m_Bin / "bellhop.exe").string(), "HalfSpace"}, output, true));

    SShade model;
    SShade reference;
    ASSERT_TRUE(ReadRealShade("TL.shd", model));
    ASSERT_TRUE(ReadRealShade("HalfSpace.shd", reference));
    ASSERT_EQ(model.ranges.size(), 401u);
    ASSERT_EQ(reference.ranges.size(), 401u);
    const double modelLoss = MeanLossDb(model, 0, 3500, 4000);
    const double referenceLoss = MeanLossDb(reference, 0, 3500, 4000);
    EXPECT_NEAR(modelLoss, referenceLoss, 2.0);
    // A loss-free floor would leave the loss near cylindrical spreading; the sediment's loss is there.
    EXPECT_GT(referenceLoss, 55.0);
}

TEST_F(BellhopReal, MergedDirectPathKeepsItsAmplitude)
{
    // The eigenray example with Bellhop: 40 m of water over fine sand, source at 10 m, receiver 500 m
    // away at 25 m, 100 kHz, a fan of 0.5 degree steps, no reflections allowed. The direct path's
    // amplitude is 1 / R with R = sqrt(500^2 + 15^2), within 0.5 dB once its bracketing beams are one.
    auto sand = std::make_shared<BottomTR9407>();
    ASSERT_TRUE(sand->SetBottomType("Fine Sand"));
    ASSERT_TRUE(sand->SetFreq(std::vector<double>{100000}));
    MakeModel(40, 100000, sand);
    ASSERT_TRUE(m_Model->SetAngles(Angle(-30.0), Angle(30.0), Angle(0.5)));
    ASSERT_TRUE(m_Model->SetRanges(Length(0.0), Length(1000.0), Length(5.0)));
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(0));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(0));
    ASSERT_TRUE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(500, 0, 25), &m_Table));
    const auto& cell = m_Table(0, 0, 0);
    ASSERT_EQ(cell.size(), 1u);
    const double r = std::hypot(500.0, 15.0);
    EXPECT_EQ(cell[0].m_NumBottomBounces, 0);
    EXPECT_NEAR(20 * std::log10(cell[0].m_Amplitude * r), 0.0, 0.5);
    // Bellhop takes each beam's delay at the beam's centre: a few microseconds early.
    EXPECT_NEAR(cell[0].m_TravelTime, r / 1500, 1e-5);
    EXPECT_NEAR(cell[0].m_LaunchAngle, std::atan2(15.0, 500.0), 0.25 * kPiReal / 180);

    // With bounce limits 2 and 2 (four rays kept) the direct path stays among them, once, whole.
    ASSERT_TRUE(m_Model->SetMaxSrfBounce(2));
    ASSERT_TRUE(m_Model->SetMaxBtmBounce(2));
    ASSERT_TRUE(m_Model->ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(500, 0, 25), &m_Table));
    int direct = 0;
    for (const SEigenray& e : m_Table(0, 0, 0))
    {
        if (e.m_NumSurfaceBounces == 0 && e.m_NumBottomBounces == 0)
        {
            ++direct;
            EXPECT_NEAR(20 * std::log10(e.m_Amplitude * r), 0.0, 0.5);
        }
    }
    EXPECT_EQ(direct, 1);
}

} // namespace
} // namespace talv::prop
