#include "propagation/Geometric.h"

#include "core/Progress.h"
#include "environment/BottomDead.h"
#include "environment/FakeGrid.h"
#include "environment/PhysicalParams.h"
#include "environment/SurfaceMirror.h"
#include "platform/TransducerKinds.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace talv::prop
{
namespace
{

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

class GeometricModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Grid->SetDepthConst(Length(20.0)));
        m_Model.SetUseAttenuation(false);
    }
    bool Init() { return m_Model.Init(m_Grid, m_Bottom, m_Surface); }
    void SetSpeed(double c) { ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(200.0)}, {c, c})); }

    Geometric m_Model;
    Eigenrays m_Table;
    std::shared_ptr<FakeGrid> m_Grid = std::make_shared<FakeGrid>();
    std::shared_ptr<Bottom> m_Bottom = std::make_shared<BottomDead>();
    std::shared_ptr<Surface> m_Surface = std::make_shared<SurfaceMirror>();
};

TEST_F(GeometricModel, NameAndRayTracing)
{
    EXPECT_EQ(m_Model.Name(), "Geometric");
    EXPECT_TRUE(m_Model.SupportsRayTracing());
}

TEST_F(GeometricModel, DirectPathBetweenTwoPoints)
{
    ASSERT_TRUE(Init());
    // Source (0, 0, 0), receiver (30, 40, 50): 50 m across, 50 m down, √5000 m along a 45-degree path.
    ASSERT_TRUE(m_Model.ComputeEigenrays(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(30, 40, 50), &m_Table));
    ASSERT_EQ(m_Table.Size(), 1u);
    ASSERT_EQ(m_Table(0, 0, 0).size(), 1u);
    const SEigenray& e = m_Table(0, 0, 0)[0];
    EXPECT_DOUBLE_EQ(e.m_PathLength, 70.71067811865476);
    EXPECT_DOUBLE_EQ(e.m_TravelTime, 0.04714045207910317);
    EXPECT_DOUBLE_EQ(e.m_Amplitude, 0.01414213562373095);
    EXPECT_DOUBLE_EQ(e.m_LaunchAngle, 0.7853981633974483);
    EXPECT_DOUBLE_EQ(e.m_ArrivalAngle, 0.7853981633974483);
    EXPECT_EQ(e.m_ReceiverRange, 50.0);
    EXPECT_EQ(e.m_ReceiverDepth, 50.0);
    EXPECT_EQ(e.m_SoundSpeed, 1500.0);
    EXPECT_EQ(e.m_NumBottomBounces, 0);
    EXPECT_EQ(e.m_NumSurfaceBounces, 0);
    EXPECT_EQ(e.m_Phase, 0.0);
    Length origin;
    Length step;
    m_Table.GetRanges(origin, step);
    EXPECT_EQ(origin.m(), 0.0);
    EXPECT_EQ(step.m(), 1.0);

    // A fan reaching only 40 degrees leaves one empty cell, and says why.
    ASSERT_TRUE(m_Model.SetAngMax(Angle(40.0)));
    test::LogCapture log;
    EXPECT_FALSE(m_Model.ComputeEigenrays(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(30, 40, 50), &m_Table));
    EXPECT_EQ(m_Table.Size(), 1u);
    EXPECT_TRUE(m_Table(0, 0, 0).empty());
    EXPECT_EQ(log.Count(eLogType::Error, "leaves at 45°, outside the launch fan of -45° to 40° "
                                         "(propagation.angle_min, propagation.angle_max)"),
              1);
}

TEST_F(GeometricModel, ReceiverStraightBelowTheProjectorIsOutsideTheFan)
{
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_Model.SetAngMin(Angle(-30.0)));
    ASSERT_TRUE(m_Model.SetAngMax(Angle(30.0)));
    test::LogCapture log;
    // 15 m straight down: a launch angle of 90°.
    EXPECT_FALSE(m_Model.ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(0, 0, 25), &m_Table));
    EXPECT_EQ(log.Count(eLogType::Error, "the direct path from (0, 0, 10) m to (0, 0, 25) m leaves at 90°, "
                                         "outside the launch fan of -30° to 30°"),
              1);
}

TEST_F(GeometricModel, SourceAndReceiverAtOnePointFail)
{
    ASSERT_TRUE(Init());
    const Eigen::Vector3d p(3, 4, 5);
    test::LogCapture log;
    EXPECT_FALSE(m_Model.ComputeEigenrays(p, p, &m_Table));
    ASSERT_EQ(m_Table(0, 0, 0).size(), 1u);
    EXPECT_TRUE(std::isfinite(m_Table(0, 0, 0)[0].m_Amplitude));
    EXPECT_EQ(log.Count(eLogType::Error, "Geometric - the receiver at (3, 4, 5) m is at the projector"), 1);
}

TEST_F(GeometricModel, TablesTakeTheGridsSoundSpeed)
{
    SetSpeed(1480);
    ASSERT_TRUE(Init());
    // A 500 m direct arrival in 1480 m/s water comes at 500 / 1480 s, not 500 / 1500.
    ASSERT_TRUE(m_Model.ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(300, 400, 10), &m_Table));
    EXPECT_EQ(m_Table.SoundSpeed(), 1480.0);
    EXPECT_DOUBLE_EQ(m_Table(0, 0, 0)[0].m_TravelTime, 500.0 / 1480);

    Eigenrays row;
    ASSERT_TRUE(m_Model.ComputeTargetEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d::Zero(),
                                               Length(10.0), &row));
    EXPECT_EQ(row.SoundSpeed(), 1480.0);
    EXPECT_DOUBLE_EQ(row(0, 50, 0)[0].m_TravelTime, 50.0 / 1480);

    Eigenrays table2d;
    ASSERT_TRUE(m_Model.ComputeEigenrays(Eigen::Vector3d(0, 0, 10), &table2d));
    EXPECT_EQ(table2d.SoundSpeed(), 1480.0);
}

TEST_F(GeometricModel, AttenuationDampsTheAmplitude)
{
    ASSERT_TRUE(m_Grid->SetFreqVec({10000}));
    m_Model.SetUseAttenuation(true);
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_Model.ComputeEigenrays(Eigen::Vector3d(0, 0, 10), Eigen::Vector3d(600, 800, 10), &m_Table));
    // 1000 m at the volume absorption of 10 kHz water at 10 m depth.
    const double a = AbsorptionTR9407(10000, 20, 35, 8, 1500, 10);
    EXPECT_DOUBLE_EQ(m_Table(0, 0, 0)[0].m_Amplitude, std::exp(-a * 1000) / 1000);
    EXPECT_LT(m_Table(0, 0, 0)[0].m_Amplitude, 1e-3);
}

TEST_F(GeometricModel, RangeByDepthTable)
{
    ASSERT_TRUE(m_Grid->SetDepthConst(Length(10.0)));
    ASSERT_TRUE(Init());
    ASSERT_EQ(m_Model.NumDepths(), 11u);
    const Eigen::Vector3d source(0, 0, 2);
    Progress::SetIsVerbose(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(m_Model.ComputeEigenrays(source, &m_Table));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_Table.Size(), 101u * 11u);
    EXPECT_EQ(m_Table.NumRanges(), 101u);
    EXPECT_EQ(m_Table.NumDepths(), 11u);

    // Cell (range 30 m, depth 6 m): 30 m across and 4 m down from the source.
    const auto& cell = m_Table(0, 30, 6);
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_DOUBLE_EQ(cell[0].m_PathLength, std::sqrt(916.0));
    EXPECT_DOUBLE_EQ(cell[0].m_TravelTime, std::sqrt(916.0) / 1500);
    EXPECT_DOUBLE_EQ(cell[0].m_Amplitude, 1 / std::sqrt(916.0));
    EXPECT_DOUBLE_EQ(cell[0].m_LaunchAngle, std::atan2(4.0, 30.0));
    EXPECT_EQ(cell[0].m_ReceiverRange, 30.0);
    EXPECT_EQ(cell[0].m_ReceiverDepth, 6.0);
    // 45 degrees up lies on the fan's edge and is kept; steeper paths are not.
    EXPECT_EQ(m_Table(0, 2, 0).size(), 1u);
    EXPECT_TRUE(m_Table(0, 1, 0).empty());
    EXPECT_TRUE(m_Table(0, 0, 5).empty());

    Length origin;
    Length step;
    m_Table.GetDepths(origin, step);
    EXPECT_EQ(origin.m(), 0.0);
    EXPECT_EQ(step.m(), 1.0);
    m_Table.GetRanges(origin, step);
    EXPECT_EQ(origin.m(), 0.0);

    // Progress is reported every 100 cells of 1111, through the process-wide progress state: the
    // last report was cell 1100. Quiet (not verbose), it printed nothing.
    EXPECT_DOUBLE_EQ(Progress::GetProgress(), 1100.0 / 1111.0);
    EXPECT_EQ(console, "");
}

TEST_F(GeometricModel, RangeByDepthTableBeforeInitIsAnError)
{
    test::LogCapture log;
    EXPECT_FALSE(m_Model.ComputeEigenrays(Eigen::Vector3d::Zero(), &m_Table));
    EXPECT_FALSE(m_Model.ComputeEigenrays(Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0), &m_Table));
    EXPECT_EQ(log.Count(eLogType::Error, "Geometric - Model used before initialization"), 2);
    ASSERT_TRUE(Init());
    EXPECT_FALSE(m_Model.ComputeEigenrays(Eigen::Vector3d::Zero(), nullptr));
    EXPECT_TRUE(log.HasError("Geometric - No eigenray table given"));
}

TEST_F(GeometricModel, OneRowTableFollowsTheProfile)
{
    // 1480 m/s at the surface to 1520 m/s at 200 m: 1490 m/s at 50 m.
    ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(200.0)}, {1480, 1520}));
    m_Model.SetRanges(Length(10.0), Length(20.0), Length(5.0));
    ASSERT_TRUE(Init());
    const Eigen::Vector3d source(0, 0, 20);
    ASSERT_TRUE(m_Model.ComputeEigenraysInternal(source, 50, &m_Table));
    ASSERT_EQ(m_Table.Size(), 3u);
    EXPECT_EQ(m_Table.NumDepths(), 1u);
    EXPECT_EQ(m_Table.SoundSpeed(), 1490.0);
    // Ranges 10, 15, 20 m to a point 30 m deeper: every path is steeper than the default 45 degrees.
    for (std::uint64_t column = 0; column < 3; ++column)
    {
        EXPECT_TRUE(m_Table(0, column, 0).empty()) << column;
    }

    // Widen the fan: all three columns hold their direct path.
    ASSERT_TRUE(m_Model.SetAngles(Angle(-90.0), Angle(90.0), Angle(1.0)));
    ASSERT_TRUE(m_Model.ComputeTargetEigenrays(source, Eigen::Vector3d(99, 99, 99), Length(50.0), &m_Table));
    // The 15 m column is √(15² + 30²) m away.
    ASSERT_EQ(m_Table(0, 1, 0).size(), 1u);
    EXPECT_DOUBLE_EQ(m_Table(0, 1, 0)[0].m_PathLength, std::sqrt(1125.0));
    EXPECT_DOUBLE_EQ(m_Table(0, 1, 0)[0].m_TravelTime, std::sqrt(1125.0) / 1490);
    EXPECT_EQ(m_Table(0, 1, 0)[0].m_ReceiverRange, 15.0);
    Length origin;
    Length step;
    m_Table.GetRanges(origin, step);
    EXPECT_EQ(origin.m(), 10.0);
    EXPECT_EQ(step.m(), 5.0);
}

TEST_F(GeometricModel, OneRowTableRefusesAnEmptyRangeGrid)
{
    ASSERT_TRUE(Init());
    // Ranges changed after Init so that the maximum lies below the minimum.
    m_Model.SetRanges(Length(30.0), Length(20.0), Length(1.0));
    test::LogCapture log;
    EXPECT_FALSE(m_Model.ComputeTargetEigenrays(Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Length(5.0),
                                                &m_Table));
    EXPECT_TRUE(log.HasError("Propagation - Range maximum (20 m) is below the minimum (30 m)"));
    EXPECT_EQ(m_Table.Size(), 0u);
    EXPECT_FALSE(m_Model.ComputeEigenraysInternal(Eigen::Vector3d::Zero(), 5, &m_Table));
}

TEST_F(GeometricModel, BottomAndSurfaceTables)
{
    ASSERT_TRUE(m_Model.SetAngles(Angle(-90.0), Angle(90.0), Angle(1.0)));
    m_Model.SetRanges(Length(0.0), Length(40.0), Length(10.0));
    ASSERT_TRUE(Init());
    Eigenrays bottom;
    Eigenrays surface;
    const Eigen::Vector3d source(0, 0, 5);
    ASSERT_TRUE(m_Model.ComputeBtmSrfDirectEigenrays(source, Eigen::Vector3d::Zero(), &bottom, &surface));
    ASSERT_EQ(bottom.Size(), 5u);
    ASSERT_EQ(surface.Size(), 5u);
    // Floor at 20 m, surface at 0 m: at 20 m range the paths are 15 m down and 5 m up.
    EXPECT_EQ(bottom(0, 2, 0)[0].m_ReceiverDepth, 20.0);
    EXPECT_DOUBLE_EQ(bottom(0, 2, 0)[0].m_PathLength, 25.0);
    EXPECT_EQ(surface(0, 2, 0)[0].m_ReceiverDepth, 0.0);
    EXPECT_DOUBLE_EQ(surface(0, 2, 0)[0].m_PathLength, std::sqrt(425.0));
    EXPECT_DOUBLE_EQ(surface(0, 2, 0)[0].m_LaunchAngle, std::atan2(-5.0, 20.0));
}

TEST_F(GeometricModel, FanAnglesStepInBothForms)
{
    ASSERT_TRUE(m_Model.SetAngles(Angle(10.0), Angle(-10.0), Angle(2.5)));
    test::LogCapture log;
    const auto angles = m_Model.FanAngles();
    EXPECT_TRUE(log.HasWarning("Propagation - Minimum and maximum angles swapped"));
    ASSERT_EQ(angles.size(), 9u);
    EXPECT_EQ(angles.front().deg(), -10.0);
    EXPECT_EQ(angles.back().deg(), 10.0);
    EXPECT_DOUBLE_EQ(angles[3].rad(), Angle(-10.0).rad() + 3 * Angle(2.5).rad());

    ASSERT_TRUE(m_Model.SetAngles(Angle(-90.0), Angle(90.0), Angle(1e-6)));
    EXPECT_TRUE(m_Model.FanAngles().empty());
    EXPECT_EQ(log.Count(eLogType::Error, "Geometric - Too many rays in the fan"), 1);
}

// A ray launched at 30 degrees from 10 m over a flat floor at 20 m, ranges to 50 m in 10 m steps.
class GeometricRays : public GeometricModel
{
protected:
    void SetUp() override
    {
        GeometricModel::SetUp();
        ASSERT_TRUE(m_Model.SetAngles(Angle(30.0), Angle(30.0), Angle(1.0)));
        m_Model.SetRanges(Length(0.0), Length(50.0), Length(10.0));
    }
    test::TempFolder m_Dir;
    std::string m_Path = m_Dir / "rays.txt";
};

TEST_F(GeometricRays, WorkedExampleReflectsAtTheFloor)
{
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_Model.WriteRays(m_Path, 10.0, m_Model.FanAngles()));
    // Depth grows by 10 tan 30° = 5.7735 m per step; the floor is met at 10 / tan 30° = 17.3205 m after
    // 20 m of path; after it the vertical slowness turns negative.
    const std::string expected = "0 10 0 0 0.000666667 0.00057735 0.000333333 0 0\n"
                                 "10 15.7735 0 0 0.000666667 0.00057735 0.000333333 0.007698 11.547\n"
                                 "17.3205 20 0 1 0.000666667 0.00057735 0.000333333 0.0133333 20\n"
                                 "30 12.6795 0 1 0.000666667 0.00057735 -0.000333333 0.023094 34.641\n"
                                 "40 6.90599 0 1 0.000666667 0.00057735 -0.000333333 0.030792 46.188\n"
                                 "50 1.13249 0 1 0.000666667 0.00057735 -0.000333333 0.03849 57.735\n";
    EXPECT_EQ(ReadAll(m_Path), expected);

    // Without any reflection allowed the ray ends with the line of its first reflection.
    ASSERT_TRUE(m_Model.SetMaxBtmBounce(0));
    ASSERT_TRUE(m_Model.SetMaxSrfBounce(0));
    ASSERT_TRUE(m_Model.WriteRays(m_Path, 10.0, m_Model.FanAngles()));
    EXPECT_EQ(TextLines(ReadAll(m_Path)).size(), 3u);
}

TEST_F(GeometricRays, TracesFromTheProjectorsDepth)
{
    ASSERT_TRUE(Init());
    auto projector = std::make_shared<ProjectorOmni>();
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(250, -40, 10)));
    ASSERT_TRUE(m_Model.RayTrajectory(m_Path, projector));
    // The horizontal position plays no part: the worked example again, from range 0.
    const auto lines = TextLines(ReadAll(m_Path));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "17.3205 20 0 1 0.000666667 0.00057735 0.000333333 0.0133333 20");
    EXPECT_FALSE(Progress::GetIsBusy());
    EXPECT_EQ(Progress::GetTitle(), "Ray Trace calculation");

    // From 5 m the floor is met later: 15 / tan 30° = 25.9808 m.
    ASSERT_TRUE(projector->SetPosition(Eigen::Vector3d(0, 0, 5)));
    ASSERT_TRUE(m_Model.RayTrajectory(m_Path, projector));
    EXPECT_EQ(TextLines(ReadAll(m_Path))[3].rfind("25.9808 20 0 1 ", 0), 0u);

    test::LogCapture log;
    EXPECT_FALSE(m_Model.RayTrajectory(m_Path, nullptr));
    EXPECT_TRUE(log.HasError("Geometric propagation - No projector to trace rays from"));
}

TEST_F(GeometricRays, SurfaceReflectionAndSeveralRays)
{
    ASSERT_TRUE(m_Model.SetAngles(Angle(-30.0), Angle(30.0), Angle(60.0)));
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_Model.WriteRays(m_Path, 10.0, m_Model.FanAngles()));
    const auto lines = TextLines(ReadAll(m_Path));
    // Two rays of six lines each, one after the other, each starting at range 0.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "0 10 0 0 0.000666667 0.00057735 -0.000333333 0 0");
    // The upward ray meets the surface at 17.3205 m, mirrored from the downward one.
    EXPECT_EQ(lines[2], "17.3205 0 1 0 0.000666667 0.00057735 -0.000333333 0.0133333 20");
    EXPECT_EQ(lines[3], "30 7.32051 1 0 0.000666667 0.00057735 0.000333333 0.023094 34.641");
    EXPECT_EQ(lines[6], "0 10 0 0 0.000666667 0.00057735 0.000333333 0 0");
}

TEST_F(GeometricRays, SlopingFloorReflectsAtItsOwnDepth)
{
    // Floor 20 m at range 0 to 70 m at 100 m, 70 m beyond: the ray (10 m + r tan 30°) reaches 70 m at
    // r = 60 / tan 30° = 103.923 m, far past the 20 m a flat first-depth floor would give.
    ASSERT_TRUE(m_Grid->ReadBottom(m_Dir.Write("b.txt", "1D 2 100 0 20 100 70")));
    m_Model.SetRanges(Length(0.0), Length(150.0), Length(10.0));
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_Model.WriteRays(m_Path, 10.0, m_Model.FanAngles()));
    const auto lines = TextLines(ReadAll(m_Path));
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[10].rfind("100 67.735 0 0 ", 0), 0u) << lines[10];
    EXPECT_EQ(lines[11].rfind("103.923 70 0 1 ", 0), 0u) << lines[11];
}

TEST_F(GeometricRays, UnopenableFileAndNegativeRange)
{
    ASSERT_TRUE(Init());
    test::LogCapture log;
    const std::string bad = m_Dir / "no-folder/rays.txt";
    EXPECT_FALSE(m_Model.WriteRays(bad, 10.0, m_Model.FanAngles()));
    EXPECT_TRUE(log.HasError("Geometric propagation - Could not open ray trajectory file " + bad +
                             ": no such file or directory"));

    m_Model.SetRanges(Length(-20.0), Length(-10.0), Length(1.0));
    ASSERT_TRUE(m_Model.WriteRays(m_Path, 10.0, m_Model.FanAngles()));
    EXPECT_EQ(ReadAll(m_Path), "");
}

TEST_F(GeometricModel, TransmissionLossIsRefused)
{
    ASSERT_TRUE(Init());
    test::LogCapture log;
    EXPECT_FALSE(m_Model.ComputeTL("tl", 1, eTLCoherent, nullptr, 10));
    EXPECT_TRUE(log.HasError("Geometric - Compute TL not yet implemented - the geometric model computes no "
                             "transmission loss (tl.dimension = 1); Bellhop does (propagation.model, "
                             "simulation.type)"));
    // A valid dimension is not what is wrong: the model is, in every dimension.
    EXPECT_FALSE(m_Model.ComputeTL("tl", 2, eTLIncoherent, nullptr, 10));
    EXPECT_TRUE(log.HasError("Geometric - Compute TL not yet implemented - the geometric model computes no "
                             "transmission loss (tl.dimension = 2); Bellhop does (propagation.model, "
                             "simulation.type)"));

    // A range grid reaching the grid's edge (10 km here).
    m_Model.SetRanges(Length(0.0), Length(10000.0), Length(100.0));
    EXPECT_FALSE(m_Model.ComputeTL("tl", 1, eTLCoherent, nullptr, 10));
    EXPECT_TRUE(log.HasError("Propagation - Attempt to propagate past grid: 10000m > 10000m"));
    EXPECT_FALSE(m_Model.ComputeTL1D("tl", nullptr, 10));
    EXPECT_FALSE(m_Model.ComputeTL2D("tl", nullptr));
    EXPECT_TRUE(log.HasError("Geometric - Compute TL not yet implemented - the geometric model computes no "
                             "transmission loss; Bellhop does (propagation.model, simulation.type)"));
    EXPECT_TRUE(log.HasError("Geometric - ComputeTL2D not yet implemented - the geometric model computes no "
                             "transmission loss; Bellhop does (propagation.model, simulation.type)"));
}

} // namespace
} // namespace talv::prop
