#include "environment/PhysicalParams.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talv
{
namespace
{

constexpr double kDbPerKmToNpPerM = 0.11512925464970228 / 1000.0; // ln(10)/20 per 1000 m

TEST(AbsorptionTR9407, MatchesReferenceValueAt10kHz)
{
    // 10 kHz, 20 C, S 35, pH 8, c 1500, surface: boric acid 0.15801, magnesium sulphate 0.56545,
    // pure water 0.02201 dB/km, together 0.7455 dB/km = 8.582e-5 Np/m.
    const double a = AbsorptionTR9407(10000, 20, 35, 8, 1500, 0);
    EXPECT_NEAR(a / kDbPerKmToNpPerM, 0.7455, 5e-5);
    EXPECT_NEAR(a, 8.582e-5, 1e-8);
}

TEST(AbsorptionTR9407, PressureTermsReduceAbsorptionWithDepth)
{
    // At 1000 m the magnesium sulphate term is scaled by 1 - 0.137 + 0.0062 = 0.8692 and the pure-water
    // term by 1 - 0.0383 + 0.00049 = 0.96219; the boric acid term does not change:
    // 0.15801 + 0.56545 * 0.8692 + 0.02201 * 0.96219 = 0.67067 dB/km.
    const double a = AbsorptionTR9407(10000, 20, 35, 8, 1500, 1000);
    EXPECT_NEAR(a / kDbPerKmToNpPerM, 0.67067, 5e-5);
}

TEST(AbsorptionTR9407, WarmWaterUsesSecondPureWaterFit)
{
    // 100 kHz, 25 C: pure-water coefficient 3.964e-4 - 2.865e-4 + 9.0625e-5 - 1.015625e-5 = 1.90369e-4,
    // times f^2 = 1e4 gives 1.90369 dB/km; boric acid 0.19076 and magnesium sulphate 35.37006 dB/km:
    // 37.46451 dB/km in total.
    const double a = AbsorptionTR9407(100000, 25, 35, 8, 1500, 0);
    EXPECT_NEAR(a / kDbPerKmToNpPerM, 37.46451, 1e-4);
}

TEST(OceanFormulas, GravityAndPressureToDepth)
{
    // UNESCO 1983 check value: 10000 dbar at 30 degrees is 9712.653 m.
    EXPECT_NEAR(PressureToDepth(10000, 30), 9712.653, 1e-3);
    EXPECT_NEAR(PressureToDepth(1000, 30), 990.81, 5e-3);
    // Equator at zero pressure: 9.780318 m/s^2; pole: 9.780318 * (1 + 5.2788e-3 + 2.36e-5).
    EXPECT_DOUBLE_EQ(Gravity(0, 0), 9.780318);
    EXPECT_NEAR(Gravity(0, 90), 9.780318 * 1.0053024, 1e-12);

    test::LogCapture log;
    EXPECT_EQ(PressureToDepth(-1, 45), 0.0);
    EXPECT_EQ(log.Count(eLogType::Warning, "Pressure cannot be < 0"), 1);
}

TEST(OceanFormulas, MackenzieSoundSpeed)
{
    test::LogCapture log;
    // Published check value of the nine-term equation: 25 C, S 35, 1000 m gives 1550.744 m/s.
    EXPECT_NEAR(SoundSpeedMackenzie(1000, 25, 35), 1550.744, 1e-3);
    EXPECT_NEAR(SoundSpeedMackenzie(1000, 10, 35), 1506.264, 1e-3);
    EXPECT_DOUBLE_EQ(SoundSpeedMackenzie(0, 0, 35), 1448.96);
    EXPECT_EQ(log.Size(), 0u);

    // Out of range: warns, still computes 1448.96 - 1.34 * 15.
    EXPECT_NEAR(SoundSpeedMackenzie(0, 0, 20), 1428.86, 1e-9);
    EXPECT_EQ(log.Count(eLogType::Warning, "Mackenzie sound speed - Parameters out of valid bounds"), 1);
}

TEST(OceanFormulas, ChenMilleroSoundSpeed)
{
    test::LogCapture log;
    // Coefficients of the ITS-90 revision of the equation.
    EXPECT_NEAR(SoundSpeedChenMillero(0, 0, 35), 1449.139, 1e-3);
    EXPECT_NEAR(SoundSpeedChenMillero(100, 10, 35), 1506.348, 1e-3);
    // Fresh water at 0 C and no pressure is C00 exactly.
    EXPECT_DOUBLE_EQ(SoundSpeedChenMillero(0, 0, 0), 1402.388);
    EXPECT_EQ(log.Size(), 0u);

    SoundSpeedChenMillero(1001, 10, 35);
    EXPECT_EQ(log.Count(eLogType::Warning, "Chen-Millero sound speed - Parameters out of valid bounds"), 1);
}

TEST(OceanFormulas, LeroyRobinsonGoldsmithSoundSpeed)
{
    test::LogCapture log;
    EXPECT_NEAR(SoundSpeedLRG(1000, 10, 35, 30), 1506.170, 1e-3);
    EXPECT_DOUBLE_EQ(SoundSpeedLRG(1000, 10, 35, -30), SoundSpeedLRG(1000, 10, 35, 30));
    // At the surface: 1402.5 + 1.33 * 35 = 1449.05.
    EXPECT_NEAR(SoundSpeedLRG(0, 0, 35, 0), 1449.05, 1e-9);
    EXPECT_EQ(log.Size(), 0u);

    SoundSpeedLRG(100, 10, 35, 95);
    EXPECT_EQ(
        log.Count(eLogType::Warning, "Leroy-Robinson-Goldsmith sound speed - Parameters out of valid bounds"),
        1);
}

TEST(OceanFormulas, WaveHeightToSeaState)
{
    struct Case
    {
        double height;
        std::uint32_t state;
    };
    const Case cases[] = {{0, 0},   {0.3, 1}, {0.31, 2}, {0.6, 2},  {1.2, 3},   {2.4, 4},
                          {4.0, 5}, {-5, 6},  {9.1, 7},  {13.7, 8}, {13.71, 9}, {20, 9}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(WaveHeightToSeaState(c.height), c.state) << "height " << c.height;
    }
}

TEST(OceanFormulas, SeaStateTable)
{
    double wind = -1;
    double wave = -1;
    double rms = -1;
    ASSERT_TRUE(SeaState(4, wind, wave, rms));
    EXPECT_DOUBLE_EQ(wind, 9.8);
    EXPECT_DOUBLE_EQ(wave, 1.8);
    EXPECT_DOUBLE_EQ(rms, 0.46);
    ASSERT_TRUE(SeaState(9, wind, wave, rms));
    EXPECT_DOUBLE_EQ(wind, 32.9);
    EXPECT_DOUBLE_EQ(wave, 13.7);
    EXPECT_DOUBLE_EQ(rms, 3.4);

    test::LogCapture log;
    EXPECT_FALSE(SeaState(10, wind, wave, rms));
    EXPECT_EQ(log.Count(eLogType::Warning, "Sea state cannot be greater than 9"), 1);
    EXPECT_DOUBLE_EQ(wind, 32.9); // untouched
}

TEST(OceanFormulas, OctaveBands)
{
    const auto bands = Octaves(1, 1000, 1, 1);
    ASSERT_EQ(bands.size(), 3u);
    const double centres[] = {500, 1000, 2000};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(bands[i].centre, centres[i]);
        EXPECT_NEAR(bands[i].lower, centres[i] / std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(bands[i].upper, centres[i] * std::sqrt(2.0), 1e-9);
        // (sqrt(2) - 1/sqrt(2)) * 100 = 70.7107 %.
        EXPECT_NEAR(bands[i].bandwidthPercent, 70.7107, 1e-4);
    }

    // Third-octave bands: centres step by 2^(1/3).
    const auto third = Octaves(1.0 / 3.0, 1000, 0, 3);
    ASSERT_EQ(third.size(), 4u);
    EXPECT_NEAR(third[3].centre, 2000.0, 1e-9);
}

} // namespace
} // namespace talv
