// The ray-trace, eigenray and transmission-loss engines in process: their set-up sequence, the values
// they write back into the run's configuration, the transmission-loss keys and their result files.

#include "config/Config.h"
#include "simulation/SimEigenray.h"
#include "simulation/SimRay.h"
#include "simulation/SimTL.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using talv::test::LogCapture;
using talv::test::SharedConfigFromText;
using talv::test::TempFolder;

namespace
{

// A run in isovelocity water 40 m deep; `extra` adds groups or keys after it.
std::string EngineRunText(const std::string& type, const std::string& extra)
{
    // The simulation and environment groups are closed before `extra` is added, so it has to hold
    // complete top-level entries and can't add keys to those two groups.
    return "simulation = { config_version = 1; type = \"" + type +
           "\"; simulation = \"TALVORIN\"; };\n"
           "environment = { bottom = { model = \"Mirror\"; depth = 40.0; }; ssp = { ssp = 1500.0; }; };\n" +
           extra;
}

// Three angles, -5, 0 and 5 degrees, out to 100 m in steps of 10 m, with no bounces allowed. Over
// 100 m a straight 5 degree ray changes depth by about 8.7 m, so from a projector at 12.5 m it
// stays between about 3.8 m and 21.2 m and meets neither the surface nor the 40 m bottom.
const char* const SMALL_FAN =
    "propagation = { model = \"Geometric\"; angle_min = -5.0; angle_max = 5.0; angle_inc = 5.0;"
    " range_min = 0.0; range_max = 100.0; range_inc = 10.0; bounce_surf_max = 0;"
    " bounce_btm_max = 0; };";

class RayEngines : public ::testing::Test
{
protected:
    TempFolder m_Tmp;
    // Initialised from m_Tmp, so it has to stay below it. It makes relative names, such as the
    // engines' default result files, land in the temporary folder.
    talv::test::ScopedWorkingFolder m_Cwd{m_Tmp.path()};
};

} // namespace

TEST_F(RayEngines, DefaultsAreWrittenBackIntoTheRunConfiguration)
{
    // The bottom model, the whole propagation group and the projector position are left out on
    // purpose, so that the run has to supply them. The pointer is kept so that the values written
    // back can be read afterwards.
    const auto cfg = SharedConfigFromText(
        "simulation = { config_version = 1; type = \"Ray Trace\"; simulation = \"TALVORIN\"; };"
        "environment = { bottom = { depth = 30.0; }; ssp = { ssp = 1500.0; }; };"
        "sonars = { projector = { model = \"Omni\"; }; };");
    talv::SimRay sim(cfg);
    // The capture starts after construction, so the warning count below covers Run() alone.
    LogCapture log;
    ASSERT_TRUE(sim.Run());
    EXPECT_EQ(cfg->GetKeyString("environment.bottom.model"), std::string("TR9407"));
    EXPECT_EQ(cfg->GetKeyString("environment.bottom.type"), std::string("Fine Sand"));
    // The default is written in lower case, unlike the "Geometric" that the other tests configure.
    EXPECT_EQ(cfg->GetKeyString("propagation.model"), std::string("geometric"));
    EXPECT_EQ(cfg->GetKeyFloat("propagation.angle_inc"), 0.1);
    EXPECT_EQ(cfg->GetKeyFloat("propagation.range_max"), 100.0);
    EXPECT_EQ(cfg->GetKeyInt("propagation.bounce_btm_max"), 0);
    EXPECT_EQ(cfg->GetKeyVector3D("sonars.projector.position"), Eigen::Vector3d::Zero().eval());
    // The surface model is chosen and logged, as the check on TR9407 below shows, but unlike the
    // bottom model it leaves no key behind.
    EXPECT_FALSE(cfg->KeyExists("environment.surface.model")) << "the surface default is not written";
    EXPECT_FALSE(cfg->KeyExists("sonars.projector.source_level"));
    // An exact count: a default that starts or stops warning changes this number, even if the
    // value itself is still right.
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 6);
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Using surface model TR9407"));
    // With no output.file given, the results go to RayTrace.txt in the working folder.
    EXPECT_TRUE(std::filesystem::exists("RayTrace.txt"));
}

TEST_F(RayEngines, OutputNamedNoneIsAPlainFileName)
{
    talv::SimRay sim(SharedConfigFromText(EngineRunText(
        "Ray Trace", std::string(SMALL_FAN) + "output = { file = \"none\"; };"
                                              "sonars = { projector = { model = \"Omni\"; }; };")));
    ASSERT_TRUE(sim.Run());
    // DetermineOutputFile reads "none" as no output, but the ray-trace engine doesn't: it writes a
    // file with that name.
    EXPECT_TRUE(std::filesystem::is_regular_file("none"));
}

TEST_F(RayEngines, OutputFolderIsCreated)
{
    // The receiver is 50 m out and 2 m below the projector. The direct path leaves at about 2.3
    // degrees, inside the 5 degree fan and the 100 m range.
    talv::SimEigenray sim(SharedConfigFromText(EngineRunText(
        "Eigenray",
        std::string(SMALL_FAN) +
            "output = { file = \"out/run1/rays.txt\"; };"
            "sonars = { projector = { model = \"Omni\"; position = [0.0, 0.0, 10.0]; sl = 200.0;"
            " frequency = 20000.0; bandwidth = 1000.0; }; receiver = { position = [50.0, 0.0, 12.0]; "
            "}; };")));
    ASSERT_TRUE(sim.Run());
    // Neither folder exists beforehand, so the file can only be there if the run made both levels.
    EXPECT_TRUE(std::filesystem::is_regular_file("out/run1/rays.txt"));
}

TEST_F(RayEngines, BathymetryFileKeysOfTheRangeDependentBottom)
{
    // An empty file name leaves the grid's own bottom profile; a named file is read.
    m_Tmp.Write("bottom.txt", "1D 2 500\n0 35\n500 45\n");
    for (const char* bottom :
         {"bathymetryfile = \"\";", "bathymetry = \"grid\";", "bathymetryfile = \"bottom.txt\";"})
    {
        // The fragment is placed inside the bottom group. The file name in the last fragment is
        // relative and is found through the working folder.
        talv::SimRay sim(SharedConfigFromText(
            "simulation = { config_version = 1; type = \"Ray Trace\"; simulation = \"TALVORIN\"; };"
            "environment = { bottom = { model = \"Mirror\"; dimension = 1; " +
            std::string(bottom) + " }; ssp = { ssp = 1500.0; depth = 60.0; }; };" + SMALL_FAN +
            "sonars = { projector = { model = \"Omni\"; }; };"));
        EXPECT_TRUE(sim.Run()) << bottom;
    }
    talv::SimRay sim(SharedConfigFromText(
        "simulation = { config_version = 1; type = \"Ray Trace\"; simulation = \"TALVORIN\"; };"
        "environment = { bottom = { model = \"Mirror\"; dimension = 1; bathymetryfile = \"absent.txt\"; };"
        " ssp = { ssp = 1500.0; depth = 60.0; }; };" +
        std::string(SMALL_FAN) + "sonars = { projector = { model = \"Omni\"; }; };"));
    // A named file that doesn't exist ends the run. There is no fallback to the grid's own
    // profile, which is kept for an empty or absent name.
    EXPECT_FALSE(sim.Run());
}

TEST_F(RayEngines, RayTraceStretchesTheBottomButTransmissionLossDoesNot)
{
    // The grid's own bottom reaches 10 km; a 20 km propagation range fits only when the flat bottom is
    // laid out to 1.05 times the range.
    const std::string far =
        "propagation = { angle_min = -1.0; angle_max = 1.0; angle_inc = 1.0; range_min = 0.0;"
        " range_max = 20000.0; range_inc = 5000.0; bounce_surf_max = 0; bounce_btm_max = 0; };"
        "sonars = { projector = { model = \"Omni\"; position = [0.0, 0.0, 20.0];"
        " frequency = 20000.0; }; };"
        "tl = { type = \"coherent\"; dimension = 1; recv_depth = 20; };";
    // Both engines get the same text apart from the type, so the different outcomes come from the
    // engines themselves. For 20 km the ray trace lays its bottom out to 21 km.
    talv::SimRay ray(SharedConfigFromText(EngineRunText("Ray Trace", far)));
    EXPECT_TRUE(ray.Run());
    talv::SimTL tl(SharedConfigFromText(EngineRunText("TL", far)));
    LogCapture log;
    // Setup() alone already refuses the range, so no propagation has to be started to see the
    // failure.
    EXPECT_FALSE(tl.Setup());
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Simulation - Attempt to propagate past grid: 20"), 1);
}

TEST_F(RayEngines, TransmissionLossKeys)
{
    struct SCase
    {
        const char* m_TL;
        talv::eTLCalcType m_Kind;
        // For the rows with m_Error, this value, the kind and the depth are placeholders: the loop
        // moves on before comparing them.
        std::uint32_t m_Dimension;
        double m_RecvDepth;
        // A null pointer doesn't mean "not checked": it demands that no transmission-loss warning
        // is logged at all.
        const char* m_Warning;
        const char* m_Error = nullptr; // a refused value: the set-up ends with this error
    };
    // Two rows together show a difference in the depth. When recv_depth is missing, the
    // projector's 12.5 m is taken over with its fraction, but the same 12.5 given under the key is
    // refused because the key takes whole numbers only. The dimension may be given as "dimension"
    // or "dim", and an error names the one the file used.
    const SCase cases[] = {
        {"type = \"coherent\"; dimension = 1; recv_depth = 30;", talv::eTLCoherent, 1, 30.0, nullptr},
        {"type = \"semi-coherent\"; dim = 3;", talv::eTLSemiCoherent, 3, 0.0, nullptr},
        {"type = \"semicoherent\"; dimension = 3;", talv::eTLSemiCoherent, 3, 0.0, nullptr},
        {"type = \"incoherent\"; dimension = 1; recv_depth = 0;", talv::eTLIncoherent, 1, 0.0, nullptr},
        {"dimension = 1; recv_depth = 30;", talv::eTLIncoherent, 1, 30.0,
         "TL run type not specified - using default of incoherent"},
        {"type = \"coherent\"; recv_depth = 30;", talv::eTLCoherent, 1, 30.0,
         "Transmission Loss: Dimension not specified - using default of 1D"},
        {"type = \"coherent\"; dimension = 1;", talv::eTLCoherent, 1, 12.5,
         "Transmission Loss: Receiver depth must be specified. Using projector depth as default."},
        // Given values that are not accepted: the run type is matched exactly as written.
        {"type = \"Coherent\"; dimension = 1; recv_depth = 0;", talv::eTLIncoherent, 1, 0.0, nullptr,
         "Transmission Loss - \"Coherent\" is not one of the types (tl.type); the types are \"coherent\", "
         "\"incoherent\", \"semicoherent\", \"semi-coherent\", written exactly so; did you mean "
         "\"coherent\"?"},
        {"type = \"semicoherentx\"; dimension = 1;", talv::eTLIncoherent, 1, 0.0, nullptr, "(tl.type)"},
        {"type = \"semicoherent\"; dimension = 7;", talv::eTLIncoherent, 1, 0.0, nullptr,
         "Transmission Loss - Dimension of 7 is above 3 (tl.dimension)"},
        {"type = \"incoherent\"; dimension = 0; recv_depth = 5;", talv::eTLIncoherent, 1, 0.0, nullptr,
         "Transmission Loss - Dimension of 0 is below 1 (tl.dimension)"},
        {"type = \"incoherent\"; dim = -2;", talv::eTLIncoherent, 1, 0.0, nullptr,
         "Transmission Loss - Dimension of -2 is below 1 (tl.dim)"},
        {"type = \"incoherent\"; dimension = 1.5;", talv::eTLIncoherent, 1, 0.0, nullptr,
         "Configuration file - tl.dimension = 1.5 is not a whole number"},
        {"type = \"coherent\"; dimension = 1; recv_depth = -4;", talv::eTLIncoherent, 1, 0.0, nullptr,
         "Transmission Loss - Receiver depth of -4 is below 0 (tl.recv_depth)"},
        {"type = \"coherent\"; dimension = 1; recv_depth = 12.5;", talv::eTLIncoherent, 1, 0.0, nullptr,
         "Configuration file - tl.recv_depth = 12.5 is not a whole number"},
    };
    for (const SCase& c : cases)
    {
        talv::SimTL sim(SharedConfigFromText(
            EngineRunText("TL", std::string(SMALL_FAN) +
                                    "sonars = { projector = { model = \"Omni\"; position = [0.0, "
                                    "0.0, 12.5]; frequency = 20000.0; "
                                    "}; };"
                                    "tl = { " +
                                    c.m_TL + " };")));
        // Made after the engine, so only entries from Setup() are counted.
        LogCapture log;
        if (c.m_Error != nullptr)
        {
            EXPECT_FALSE(sim.Setup()) << c.m_TL;
            // At least one matching entry is enough, because some rows give just a fragment such
            // as "(tl.type)".
            EXPECT_GT(log.Count(talv::eLogType::Error, c.m_Error), 0) << c.m_TL;
            continue;
        }
        ASSERT_TRUE(sim.Setup()) << c.m_TL;
        EXPECT_EQ(sim.CalcType(), c.m_Kind) << c.m_TL;
        EXPECT_EQ(sim.Dimension(), c.m_Dimension) << c.m_TL;
        // The single receiver depth is compared for one-dimensional runs only; the 0.0 in the
        // three-dimensional rows is not an expected value.
        if (c.m_Dimension == 1)
        {
            EXPECT_EQ(sim.RecvDepth(), c.m_RecvDepth) << c.m_TL;
        }
        // The warnings start in two ways, "TL run" for the type and "Transmission Loss" for the
        // dimension and depth. No expected text holds both, so the sum counts each of them once.
        EXPECT_EQ(log.Count(talv::eLogType::Warning, "Transmission Loss") +
                      log.Count(talv::eLogType::Warning, "TL run"),
                  c.m_Warning != nullptr ? 1 : 0)
            << c.m_TL;
        if (c.m_Warning != nullptr)
        {
            EXPECT_TRUE(log.HasWarning(c.m_Warning)) << c.m_TL;
        }
    }
}

TEST_F(RayEngines, TwoDimensionalTransmissionLossTakesTheDepthStep)
{
    const auto cfg = SharedConfigFromText(
        EngineRunText("TL", std::string(SMALL_FAN) + "sonars = { projector = { model = \"Omni\"; position "
                                                     "= [0.0, 0.0, 12.5]; frequency = 20000.0; }; };"
                                                     "tl = { type = \"coherent\"; dimension = 2; };"));
    // The engine works on the same configuration object that the test holds, which is how the
    // written-back step becomes visible below.
    talv::SimTL sim(cfg);
    LogCapture log;
    ASSERT_TRUE(sim.Setup());
    EXPECT_EQ(cfg->GetKeyFloat("propagation.depth_inc"), 1.0) << "the default step is written back";
    // The 10 m comes from range_inc of the small fan. The fan has no depth_inc, so the 1 m is the
    // default.
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Δrange = 10 m, Δdepth = 1 m"));
}

TEST_F(RayEngines, GeometricTransmissionLossFailsWithItsMessage)
{
    // The small fan selects the geometric model. The key table above shows that Setup() accepts
    // this combination, so the refusal only comes with Run().
    talv::SimTL sim(SharedConfigFromText(EngineRunText(
        "TL", std::string(SMALL_FAN) + "sonars = { projector = { model = \"Omni\"; position = [0.0, 0.0, "
                                       "12.5]; frequency = 20000.0; }; };"
                                       "tl = { type = \"coherent\"; dimension = 1; recv_depth = 10; };")));
    LogCapture log;
    EXPECT_FALSE(sim.Run());
    EXPECT_TRUE(log.HasError("Geometric - Compute TL not yet implemented - the geometric model computes no "
                             "transmission loss (tl.dimension = 1); Bellhop does (propagation.model, "
                             "simulation.type)"));
    // The default output name is reported even though the run ends in failure, so this line in a
    // log is no proof of a result.
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Simulation - Output to file TL.txt"));
}
