// BOUNCE sea floor: the input file, runs against the stand-in program (tests/standins/bounce.cpp),
// table reading and resampling, and every failure path.
//
// The stand-in tabulates the lossless Rayleigh coefficient of the half-space named in the input
// file; the expected values below are the same closed form written out here:
// R = (rho sin t - P) / (rho sin t + P), P = sqrt(1/nu^2 - cos^2 t).

#include "environment/BottomBounce.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <string>

namespace talv
{
namespace
{

using test::LogCapture;
using test::ReadAll;
using test::ScopedEnv;
using test::ScopedWorkingFolder;
using test::TempFolder;

std::complex<double> RayleighFineSand(double deg)
{
    // Fine Sand: density ratio 1.451, speed ratio 1.1072.
    const double t = deg * std::numbers::pi / 180.0;
    const std::complex<double> p =
        std::sqrt(std::complex<double>(1.0 / (1.1072 * 1.1072) - std::cos(t) * std::cos(t)));
    const double z = 1.451 * std::sin(t);
    return (z - p) / (z + p);
}

std::string StandinPath()
{
    const char* old = std::getenv("PATH");
    return std::string(TALV_STANDIN_DIR) + ":" + (old != nullptr ? old : "/usr/bin:/bin");
}

// A fresh working folder with the stand-in first on PATH and a chosen behaviour.
class BottomBounceRun : public ::testing::Test
{
protected:
    TempFolder m_Folder;
    ScopedWorkingFolder m_Cwd{m_Folder.path()};
    ScopedEnv m_Path{"PATH", StandinPath()};
    ScopedEnv m_Mode{"TALV_BOUNCE_STANDIN_MODE", std::nullopt};
    ScopedEnv m_Rows{"TALV_BOUNCE_STANDIN_ROWS", std::nullopt};

    static void SetMode(const std::string& mode, int rows)
    {
        setenv("TALV_BOUNCE_STANDIN_MODE", mode.c_str(), 1);
        setenv("TALV_BOUNCE_STANDIN_ROWS", std::to_string(rows).c_str(), 1);
    }
};

TEST(BottomBounce, ConstructionGivesFineSandHalfSpaceAndNoTable)
{
    BottomBOUNCE b;
    EXPECT_EQ(b.Name(), "BOUNCE");
    EXPECT_EQ(b.BottomType(), Bottom::eFineSand);
    EXPECT_DOUBLE_EQ(b.CompSpeed(), 1500.0 * 1.1072);
    EXPECT_DOUBLE_EQ(b.CompAtten(), 0.1);
    EXPECT_EQ(b.ShearSpeed(), 0.0);
    EXPECT_EQ(b.RmsHeight(), 0.0);
    EXPECT_EQ(b.ScatterStrength(0, Angle(10.0), Angle(20.0), HorAngle(180.0)), 1.0);
    ASSERT_EQ(b.Freq().size(), 1u);
    EXPECT_EQ(b.Freq()[0], 10000.0);
    EXPECT_TRUE(b.Angles().empty());
}

TEST(BottomBounce, ReflectionWithoutTableWarnsAndIsPerfect)
{
    BottomBOUNCE b;
    LogCapture log;
    double mag = 0.0;
    double phase = 1.0;
    b.Reflection(0, Angle(30.0), mag, phase);
    EXPECT_EQ(mag, 1.0);
    EXPECT_EQ(phase, 0.0);
    EXPECT_EQ(log.Count(eLogType::Warning, "Bounce - No reflection coefficients computed"), 1);
}

TEST_F(BottomBounceRun, InputFileForFineSandIsTheExactTwelveLines)
{
    BottomBOUNCE b;
    ASSERT_TRUE(b.CreateEnv("BOUNCE-Bottom.env"));
    // 10 kHz is limited to 1000 Hz; 1500 x 1.1072 = 1660.8 m/s; density ratio 1.451.
    const std::string expected =
        "' bottom'\n"
        "1000\n"
        "1\n"
        "'NAW'\n"
        "0.0  1500.0  0.0  1.0 0.0 0.0/        ! Z(m) CP CS (m/s) RHO (g/cm3) AP AS\n"
        "100000 0.0 20.0\n"
        "    0.0 1660.8 0 1.451 0.1 0\n"
        "   20.0 /\n"
        "'A' 0.0\n"
        "   20.0 1660.8 0 1.451 0.1 0\n"
        "1000.0 200000.0\n"
        "10.0    ! RMAX(km)\n";
    EXPECT_EQ(ReadAll(m_Folder.path() / "BOUNCE-Bottom.env"), expected);
}

TEST_F(BottomBounceRun, FrequencyLineIsLimitedTo1000HzAndParamsReachTheHalfSpaceLines)
{
    struct SCase
    {
        double freq;
        const char* line2;
    };
    for (const SCase& c :
         {SCase{20000.0, "1000"}, SCase{500.0, "500"}, SCase{1000.0, "1000"}, SCase{123.25, "123.25"}})
    {
        BottomBOUNCE b;
        ASSERT_TRUE(b.SetFreq(c.freq));
        ASSERT_TRUE(b.CreateEnv("in.env"));
        const std::string text = ReadAll(m_Folder.path() / "in.env");
        EXPECT_EQ(text.substr(text.find('\n') + 1, std::string(c.line2).size() + 1),
                  std::string(c.line2) + "\n")
            << c.freq;
    }
    BottomBOUNCE b;
    ASSERT_TRUE(b.SetParams(99.0, 2.0, 0.5, 1200.0, 0.25));
    ASSERT_TRUE(b.CreateEnv("p.env"));
    const std::string text = ReadAll(m_Folder.path() / "p.env");
    EXPECT_NE(text.find("\n    0.0 3000 1200 1.451 0.5 0.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   20.0 3000 1200 1.451 0.5 0.25\n"), std::string::npos) << text;
}

TEST_F(BottomBounceRun, GoodTableIsReadResampledAndServesTheRayleighCoefficient)
{
    SetMode("good", 179); // rows every 0.5 degrees from 0.5 to 89.5
    BottomBOUNCE b;
    LogCapture log;
    ASSERT_TRUE(b.Init());
    EXPECT_FALSE(b.IsInit()); // the BOUNCE path returns the read result only
    // It says that it runs BOUNCE, then that BOUNCE ran; nothing is a warning.
    EXPECT_EQ(
        log.Texts(eLogType::Normal),
        (std::vector<std::string>{
            "BOUNCE - runs BOUNCE for the reflection table of a half-space of 1660.8 m/s",
            "BOUNCE - ran; its reflection table of 180 grazing angles is read from BOUNCE-Bottom.brc"}));
    EXPECT_EQ(log.Count(eLogType::Warning), 0);
    EXPECT_EQ(b.ReflFile(), "BOUNCE-Bottom.brc");
    // Its input, report and table landed beside the input's name; its own folder is gone.
    for (const char* name : {"BOUNCE-Bottom.env", "BOUNCE-Bottom.prt", "BOUNCE-Bottom.brc"})
        EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".bounce-"), std::string::npos) << entry.path();
    ASSERT_EQ(b.Angles().size(), 180u); // 179 rows and the closing entry at 90 degrees
    EXPECT_DOUBLE_EQ(b.Angles().back(), std::numbers::pi / 2.0);
    EXPECT_EQ(b.NumGridPoints(), 1000u);
    EXPECT_TRUE(b.Init());
    EXPECT_TRUE(b.IsInit());

    // Above the critical angle acos(1/1.1072) = 25.4 degrees the coefficient is real and smooth.
    for (double deg : {30.0, 45.0, 60.0, 75.0, 89.0})
    {
        double mag = 0.0;
        double phase = 0.0;
        b.Reflection(0, Angle(deg), mag, phase);
        EXPECT_NEAR(mag, std::abs(RayleighFineSand(deg)), 2e-4) << deg;
        EXPECT_NEAR(phase, 0.0, 1e-9) << deg;
    }
    // Below it |R| = 1 and the phase runs from -180 degrees at grazing up to 0.
    for (double deg : {5.0, 10.0, 20.0})
    {
        double mag = 0.0;
        double phase = 0.0;
        b.Reflection(0, Angle(deg), mag, phase);
        EXPECT_NEAR(mag, 1.0, 1e-9) << deg;
        EXPECT_NEAR(phase, std::arg(RayleighFineSand(deg)), 2e-3) << deg;
    }
    // Normal incidence holds the last row: (rho nu - 1) / (rho nu + 1) at 89.5 degrees is 0.23260.
    double mag90 = 0.0;
    double phase90 = 1.0;
    b.Reflection(0, Angle(90.0), mag90, phase90);
    EXPECT_NEAR(mag90, std::abs(RayleighFineSand(89.5)), 1e-9);
    EXPECT_NEAR(mag90, 0.2326, 1e-3);
    EXPECT_NEAR(phase90, 0.0, 1e-12);
    b.Reflection(0, Angle::FromRad(std::numbers::pi / 2.0), mag90, phase90);
    EXPECT_NEAR(mag90, std::abs(RayleighFineSand(89.5)), 1e-9);

    // Between 0 and the first row (0.5 degrees) the first row's values hold; outside [0, 90] gives 0.
    double mag = 0.0;
    double phase = 0.0;
    b.Reflection(0, Angle(0.0), mag, phase);
    EXPECT_NEAR(mag, 1.0, 1e-9);
    EXPECT_NEAR(phase, std::arg(RayleighFineSand(0.5)), 1e-9);
    EXPECT_LT(phase, -3.0); // close to -pi
    for (double deg : {-0.5, 90.5, 180.0})
    {
        b.Reflection(0, Angle(deg), mag, phase);
        EXPECT_EQ(mag, 0.0) << deg;
        EXPECT_EQ(phase, 0.0) << deg;
    }
    // The complex form joins magnitude and phase.
    const auto r = b.Reflection(0u, Angle(45.0));
    EXPECT_NEAR(r.real(), RayleighFineSand(45.0).real(), 2e-4);
}

TEST_F(BottomBounceRun, TableEndingAtNormalIncidenceGetsNoSecondEntry)
{
    SetMode("end90", 90); // rows every degree, the last exactly 90
    BottomBOUNCE b;
    ASSERT_TRUE(b.Init());
    ASSERT_EQ(b.Angles().size(), 90u);
    EXPECT_DOUBLE_EQ(b.Angles().back(), std::numbers::pi / 2.0);
    EXPECT_EQ(b.NumGridPoints(), 1000u);
    double mag = 0.0;
    double phase = 1.0;
    b.Reflection(0, Angle(90.0), mag, phase);
    // (1.451 x 1.1072 - 1) / (1.451 x 1.1072 + 1) = 0.6065472 / 2.6065472 = 0.2327014
    EXPECT_NEAR(mag, 0.2327014, 1e-7);
    EXPECT_NEAR(phase, 0.0, 1e-12);
}

TEST_F(BottomBounceRun, GridHasOnePointPerEntryBeyondAThousand)
{
    struct SCase
    {
        int rows;
        std::size_t points;
    };
    for (const SCase& c : {SCase{10, 1000}, SCase{998, 1000}, SCase{999, 1000}, SCase{1200, 1201}})
    {
        SetMode("good", c.rows);
        BottomBOUNCE b;
        ASSERT_TRUE(b.Init()) << c.rows;
        EXPECT_EQ(b.Angles().size(), static_cast<std::size_t>(c.rows) + 1) << c.rows;
        EXPECT_EQ(b.NumGridPoints(), c.points) << c.rows;
    }
}

TEST_F(BottomBounceRun, RepeatedAnglesKeepTheFirstRow)
{
    SetMode("dup", 10);
    BottomBOUNCE b;
    ASSERT_TRUE(b.Init());
    ASSERT_EQ(b.Angles().size(), 11u);
    // The repeated rows carry magnitude 0.5; the kept first rows the Rayleigh value (1 below critical).
    EXPECT_NEAR(b.Mags()[0], 1.0, 1e-9);
    EXPECT_NEAR(b.Mags()[9], std::abs(RayleighFineSand(89.5)), 1e-9);
}

TEST_F(BottomBounceRun, EveryFailureIsReportedAndLeavesNoTable)
{
    struct SCase
    {
        const char* mode;
        std::vector<const char*> errors;
    };
    const std::vector<SCase> cases = {
        {"exit", {"BOUNCE - Error running BOUNCE"}},
        {"nobrc", {"BOUNCE - Error running BOUNCE"}},
        {"nothing", {"BOUNCE - Error running BOUNCE"}},
        {"fatal", {"Bellhop - Run failed, check .prt output file", "BOUNCE - Error running BOUNCE"}},
        {"noprt",
         {"Bellhop - Could not check print (.prt) output file: no such file or directory",
          "BOUNCE - Error running BOUNCE"}},
        {"short", {"BOUNCE - Hit end of file BOUNCE-Bottom.brc early"}},
        {"badmag", {"BOUNCE - File BOUNCE-Bottom.brc has invalid values"}},
        {"badphase", {"BOUNCE - File BOUNCE-Bottom.brc has invalid values"}},
        {"zero", {"BOUNCE - Bad reflection coefficient file BOUNCE-Bottom.brc"}},
    };
    for (const SCase& c : cases)
    {
        SetMode(c.mode, 10);
        BottomBOUNCE b;
        LogCapture log;
        EXPECT_FALSE(b.Init()) << c.mode;
        EXPECT_EQ(log.Texts(eLogType::Error).size(), c.errors.size()) << c.mode;
        for (const char* e : c.errors)
        {
            EXPECT_EQ(log.Count(eLogType::Error, e), 1) << c.mode << ": " << e;
        }
        EXPECT_TRUE(b.Angles().empty()) << c.mode;
        EXPECT_FALSE(b.IsInit()) << c.mode;
        // A second Init runs BOUNCE again rather than taking a partial table for a finished one.
        EXPECT_FALSE(b.Init()) << c.mode;
        double mag = 0.0;
        double phase = 1.0;
        b.Reflection(0, Angle(45.0), mag, phase);
        EXPECT_EQ(mag, 1.0) << c.mode;
        EXPECT_EQ(phase, 0.0) << c.mode;
    }
}

TEST_F(BottomBounceRun, MissingProgramIsNamedWithTheFoldersSearched)
{
    // Two folders without the program; the relative and empty entries are not searched, nor named.
    TempFolder first;
    TempFolder second;
    ScopedEnv path("PATH", first.str() + ":relative::" + second.str());
    BottomBOUNCE b;
    LogCapture log;
    EXPECT_FALSE(b.Init());
    EXPECT_EQ(
        log.Texts(eLogType::Error),
        std::vector<std::string>{"BOUNCE - Error running BOUNCE: the program bounce was not found in the "
                                 "folders of PATH (" +
                                 first.str() + ":" + second.str() + ")"});
    EXPECT_FALSE(std::filesystem::exists("BOUNCE-Bottom.brc"));
}

TEST_F(BottomBounceRun, OutputsOfAnEarlierRunAreNeverRead)
{
    SetMode("good", 10);
    {
        BottomBOUNCE first;
        ASSERT_TRUE(first.Init());
    }
    ASSERT_TRUE(std::filesystem::exists("BOUNCE-Bottom.brc"));
    const std::string table = ReadAll(m_Folder.path() / "BOUNCE-Bottom.brc");
    const std::string report = ReadAll(m_Folder.path() / "BOUNCE-Bottom.prt");
    SetMode("nothing", 10); // BOUNCE "succeeds" but writes nothing
    BottomBOUNCE b;
    LogCapture log;
    EXPECT_FALSE(b.Init());
    EXPECT_EQ(log.Count(eLogType::Error, "BOUNCE - Error running BOUNCE"), 1);
    EXPECT_TRUE(b.Angles().empty());
    // The earlier run's table and report are neither read nor replaced.
    EXPECT_EQ(ReadAll(m_Folder.path() / "BOUNCE-Bottom.brc"), table);
    EXPECT_EQ(ReadAll(m_Folder.path() / "BOUNCE-Bottom.prt"), report);
}

TEST_F(BottomBounceRun, MissingProgramFails)
{
    const TempFolder emptyBin;
    ScopedEnv path("PATH", emptyBin.str());
    BottomBOUNCE b;
    LogCapture log;
    EXPECT_FALSE(b.Init());
    EXPECT_EQ(log.Count(eLogType::Error, "BOUNCE - Error running BOUNCE"), 1);
}

TEST_F(BottomBounceRun, InputNamedThroughALinkIsWrittenWhereItPointsAndTheLinkStays)
{
    // As every output: the program never writes through the link; the finished input is moved to where
    // the link points.
    const std::string target = m_Folder / "kept/input.env";
    std::filesystem::create_directory(m_Folder.path() / "kept");
    m_Folder.Write("kept/input.env", "old\n");
    std::filesystem::create_symlink(target, m_Folder.path() / "BOUNCE-Bottom.env");
    SetMode("good", 10);
    BottomBOUNCE b;
    ASSERT_TRUE(b.Init());
    EXPECT_TRUE(std::filesystem::is_symlink(m_Folder.path() / "BOUNCE-Bottom.env"));
    EXPECT_EQ(ReadAll(target).rfind("' bottom'\n1000\n", 0), 0u) << ReadAll(target);
}

TEST_F(BottomBounceRun, EmptyFrequencyListIsRefusedByInit)
{
    BottomBOUNCE b;
    ASSERT_TRUE(b.SetFreq(std::vector<double>{}));
    LogCapture log;
    EXPECT_FALSE(b.Init());
    EXPECT_EQ(log.Texts(eLogType::Error).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("BOUNCE-Bottom.env"));
    EXPECT_FALSE(b.CreateEnv("x.env"));
}

TEST_F(BottomBounceRun, SedimentChangeDropsTheTableAndTheNextInitRunsAgain)
{
    SetMode("good", 10);
    BottomBOUNCE b;
    ASSERT_TRUE(b.Init());
    ASSERT_TRUE(b.Init());
    ASSERT_TRUE(b.SetBottomType(Bottom::eRock));
    EXPECT_TRUE(b.Angles().empty());
    EXPECT_DOUBLE_EQ(b.CompSpeed(), 3750.0);
    LogCapture log;
    ASSERT_TRUE(b.Init());
    EXPECT_EQ(log.Count(eLogType::Normal,
                        "BOUNCE - runs BOUNCE for the reflection table of a half-space of 3750 m/s"),
              1);
    const std::string text = ReadAll(m_Folder.path() / "BOUNCE-Bottom.env");
    EXPECT_NE(text.find("\n    0.0 3750 0 2.5 0.1 0\n"), std::string::npos) << text;
    // Rock at normal incidence: (2.5 x 2.5 - 1) / (2.5 x 2.5 + 1) = 5.25 / 7.25 = 0.724138.
    double mag = 0.0;
    double phase = 0.0;
    b.Reflection(0, Angle(90.0), mag, phase);
    EXPECT_NEAR(mag, 0.724138, 1e-4);
}

TEST_F(BottomBounceRun, UnreadableOrMissingTableFiles)
{
    BottomBOUNCE b;
    LogCapture log;
    EXPECT_FALSE(b.SetReflFile("none.brc"));
    EXPECT_EQ(log.Count(eLogType::Error, "BOUNCE - Reflection coefficient file none.brc does not exist"), 1);
    m_Folder.Write("junk.brc", "abc\n");
    EXPECT_FALSE(b.ParseReflFile("junk.brc"));
    EXPECT_EQ(log.Count(eLogType::Error, "BOUNCE - Bad reflection coefficient file junk.brc"), 1);
    // Rows out of order cannot make an interpolant.
    m_Folder.Write("order.brc", "3\n10 0.5 0\n40 0.4 0\n20 0.3 0\n");
    EXPECT_FALSE(b.ParseReflFile("order.brc"));
    EXPECT_TRUE(b.Angles().empty());
    // A single row at 90 degrees is no table.
    m_Folder.Write("one.brc", "1\n90 0.5 0\n");
    EXPECT_FALSE(b.ParseReflFile("one.brc"));
    // A single row below 90 degrees is closed at 90 degrees and serves every angle.
    m_Folder.Write("flat.brc", "1\n45 0.5 -90\n");
    ASSERT_TRUE(b.ParseReflFile("flat.brc"));
    double mag = 0.0;
    double phase = 0.0;
    b.Reflection(0, Angle(10.0), mag, phase);
    EXPECT_DOUBLE_EQ(mag, 0.5);
    EXPECT_NEAR(phase, -std::numbers::pi / 2.0, 1e-12);
}

TEST_F(BottomBounceRun, WriteTableListsTheStoredEntries)
{
    BottomBOUNCE b;
    m_Folder.Write("t.brc", "2\n30 0.5 30\n60 0.25 -30\n");
    ASSERT_TRUE(b.ParseReflFile("t.brc"));
    ASSERT_TRUE(b.WriteTable("out.txt"));
    // 30 and 60 degrees in radians, then the closing entry at pi/2.
    EXPECT_EQ(ReadAll(m_Folder.path() / "out.txt"),
              "0.523599 0.5 0.523599\n1.0472 0.25 -0.523599\n1.5708 0.25 -0.523599\n");
}

} // namespace
} // namespace talv
