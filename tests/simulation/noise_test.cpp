// Ambient and thermal noise: the level formulas against hand values, the spectra, and the per-ping
// noise series (empty band, seeds).
#include "simulation/AmbientNoise.h"
#include "simulation/Noise.h"

#include "simulation/NoiseRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <numbers>

#include <cmath>

namespace talv
{
namespace
{

using test::LogCapture;
using test::SNoiseRig;

double Lin(double level)
{
    return std::pow(10.0, level / 10.0);
}

TEST(AmbientLevels, ThermalNoise)
{
    // 20 log10(max(1, f/1000)) - 15: -15 dB at and below 1 kHz, +5 dB at 10 kHz, +11.02 dB at 20 kHz.
    EXPECT_NEAR(ambient::ThermalNoise(200.0), 0.031622776601683794, 1e-15);
    EXPECT_NEAR(ambient::ThermalNoise(1000.0), 0.031622776601683794, 1e-15);
    EXPECT_NEAR(ambient::ThermalNoise(10000.0), 3.1622776601683795, 1e-13);
    EXPECT_NEAR(ambient::ThermalNoise(20000.0), 12.649110640673518, 1e-12);
}

TEST(AmbientLevels, Wenz)
{
    // f = 100 Hz (d = 2), wind 0.5 -> 1, shipping 10 -> 7:
    // shipping 76 - 20 (2 - 1.4771213)^2 + 15 = 85.5319564; wind 17 * 1 * 0 + sqrt(42) + 44 = 50.4807407;
    // turbulence 107 - 60 = 47; thermal 40 - 75 = -35.
    const double expected =
        (Lin(85.5319564) + Lin(50.4807407) + Lin(47.0) + Lin(-35.0)) / (4 * std::numbers::pi);
    EXPECT_NEAR(ambient::AmbientWenz(100.0, 0.5, 10.0) / expected, 1.0, 1e-6);
    // f = 10 kHz (d = 4), wind 8, shipping 0 -> 1: shipping 76 - 20 (2.5228787)^2 - 15 = -66.2983433; wind
    // sqrt(336) + 95 - 68 = 45.3303028; turbulence -13; thermal 5.
    const double high = (Lin(-66.2983433) + Lin(45.3303028) + Lin(-13.0) + Lin(5.0)) / (4 * std::numbers::pi);
    EXPECT_NEAR(ambient::AmbientWenz(10000.0, 8.0, 0.0) / high, 1.0, 1e-6);
}

TEST(AmbientLevels, Iso9407AndSurfaceSources)
{
    // 20 kHz (fk = 20), wind 10 m/s, temperature difference 3, rain 5:
    // thermal 26.0206 - 15 = 11.0206; WL = 22.4 + 20.5 - 0.26 * 4 = 41.86; WL' = 41.86 + 20.7 - 15.9 *
    // 1.30103 = 41.873622; rain (5, 50): 5 log10 5 + 50 = 53.494850, unchanged for 16 <= fk < 24.
    const double wl = Lin(41.873622), rl = Lin(53.494850);
    EXPECT_NEAR(ambient::AmbientIso9407(20000, 10, 3, 5) /
                    (Lin(11.020600) / (4 * std::numbers::pi) + 0.25 * (wl + rl)),
                1.0, 1e-6);
    EXPECT_NEAR(ambient::SurfaceSourceNormal(20000, 10, 3, 5) / (wl + rl), 1.0, 1e-6);
    // Wind below 1 m/s counts as 1; rain at 0.01 leaves the -100 dB floor: 1 kHz gives WL' = 20.5 + 20.7.
    EXPECT_NEAR(ambient::SurfaceSourceNormal(500, 0.2, 0, 0.01) / (Lin(41.2) + 1e-10), 1.0, 1e-12);
    // Rain at 2 kHz (fk < 10) with wind 3 m/s: (5.7 * 2 + 5, 50 - 4.8) = (16.4, 45.2);
    // RL = 16.4 log10 4 + 45.2 - 10 log10 2 = 52.263; WL' = 22.4 log10 3 + 20.5 + 20.7 - 15.9 log10 2.
    const double wl3 = 22.4 * std::log10(3.0) + 41.2 - 15.9 * std::log10(2.0);
    const double rl3 = 16.4 * std::log10(4.0) + 45.2 - 10.0 * std::log10(2.0);
    EXPECT_NEAR(ambient::SurfaceSourceNormal(2000, 3, 0, 4) / (Lin(wl3) + Lin(rl3)), 1.0, 1e-12);
    // Surf zone below 3 m/s: 50 + 5 log10 3 at 1 kHz, that is 1e5 sqrt(3), and no rain term at 0.01.
    EXPECT_NEAR(ambient::SurfaceSourceSurfZone(1000, 2, 0.01), 1e5 * std::sqrt(3.0), 1e-6);
    // ... with rain 1: 10^(45.2 / 10) more.
    EXPECT_NEAR(ambient::SurfaceSourceSurfZone(1000, 2, 1.0), 1e5 * std::sqrt(3.0) + Lin(45.2), 1e-6);
    // Surf zone at 4 m/s and 2 kHz: 5 log10 4 + 50 - 15.9 log10 2.
    EXPECT_NEAR(ambient::SurfaceSourceSurfZone(2000, 4, 0.0),
                Lin(5 * std::log10(4.0) + 50 - 15.9 * std::log10(2.0)), 1e-6);
}

TEST(AmbientLevels, WaveHeight)
{
    EXPECT_DOUBLE_EQ(ambient::ComputeWaveHeight(5.0), 0.05 + 0.114);
    EXPECT_EQ(ambient::ComputeWaveHeight(1.0), 0.0);
    EXPECT_EQ(ambient::ComputeWaveHeight(0.3), 0.0);
}

TEST(Noise, ThermalSpectrumThroughTheBeamSolidAngle)
{
    // Beam 0.2 x 0.5 rad: solid angle 0.1 / 0.88^2 = 0.129132 sr, the share 0.129132 / (4 pi) of the
    // sphere. At 10 kHz the thermal intensity is 10^0.5.
    SNoiseRig rig(1, 1000, 100000.0, 10000.0, 2000.0);
    Noise noise(nullptr, rig.grid, rig.receivers, rig.signals);
    std::vector<double> out;
    ASSERT_TRUE(noise.SpectrumThermal(2, 10000.0, 10000.0, rig.receivers->GetReceiver(0), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0], std::sqrt(std::sqrt(10.0) * 0.12913223140495869 / (4 * std::numbers::pi)), 1e-12);
    EXPECT_NEAR(out[1], std::sqrt(12.649110640673518 * 0.12913223140495869 / (4 * std::numbers::pi)), 1e-12);
    // A beam wider than the sphere counts as the whole sphere: the thermal amplitude itself.
    SNoiseRig wide(1, 1000, 100000.0, 10000.0, 2000.0, 4.0, 4.0);
    ASSERT_TRUE(noise.SpectrumThermal(1, 10000.0, 1.0, wide.receivers->GetReceiver(0), out));
    EXPECT_NEAR(out[0], std::pow(10.0, 0.25), 1e-12);
}

TEST(Noise, SurfaceSpectrumSumsIntensities)
{
    // Same wind, geometry and band: the surface noise grows with the square root of the source
    // intensity. Surf zone at 2 m/s and 1 kHz: 1e5 sqrt(3) without rain, plus 10^4.52 with 1 mm/h.
    SNoiseRig rig(1, 1024, 10000.0, 1000.0, 10.0);
    Noise dry(nullptr, rig.grid, rig.receivers, rig.signals);
    Noise wet(nullptr, rig.grid, rig.receivers, rig.signals);
    for (Noise* n : {&dry, &wet})
    {
        n->SetSurfZone(true);
        n->SetWind(2.0);
    }
    wet.SetRainRate(1.0);
    std::vector<std::complex<double>> a, b;
    ASSERT_TRUE(dry.SpectrumAmbient(rig.receivers->GetReceiver(0), 1, a));
    ASSERT_TRUE(wet.SpectrumAmbient(rig.receivers->GetReceiver(0), 1, b));
    ASSERT_GT(a[0].real(), 0.0);
    EXPECT_EQ(a[0].imag(), 0.0);
    const double sa = 1e5 * std::sqrt(3.0);
    EXPECT_NEAR(b[0].real() / a[0].real(), std::sqrt((sa + Lin(45.2)) / sa), 1e-12);
}

TEST(Noise, SurfaceSpectrumFromTheDeepImages)
{
    // A receiver at the surface (zr = 0, 0.390625 m rings) over deep water, wind 1 m/s (bubble loss
    // at most 0.021 * 1^0.85 * exp(-6) / sin(g), far below 0.01 dB) and a horizontal beam of
    // 0.88 * 60 deg (fan pi, step pi/11). The surface image (dz = 0, g = 0) is silenced by sin^2 g;
    // the others lie at dz = 2H, 4H, 6H, 8H (images A, j = 2 .. 8) and 2H, 4H, 6H, 8H, 10H (images B,
    // (j + 1) H + H) with H = 10000 m, so sin g ~ 1 and R ~ dz for rings out to 100 m. Every ring then
    // adds 11 x r (pi/11) dr Sa / 4 / dz^2 per image: the sum is
    // pi dr^2 Sa / (4 H^2) x (1 + 2 + ... + 256) x (2 (1/4 + 1/16 + 1/36 + 1/64) + 1/100).
    auto grid = std::make_shared<Grid>();
    ASSERT_TRUE(grid->SetDepthConst(Length(10000.0)));
    SNoiseRig rig(1, 1024, 10000.0, 1000.0, 10.0, 60.0 * 0.88 * std::numbers::pi / 180.0, 0.5);
    rig.receivers->GetTransducer(0)->SetPosition(Eigen::Vector3d(0, 0, 0));
    Noise noise(nullptr, grid, rig.receivers, rig.signals);
    noise.SetWind(1.0);
    std::vector<std::complex<double>> out;
    ASSERT_TRUE(noise.SpectrumAmbient(rig.receivers->GetReceiver(0), 1, out));
    const double sa = ambient::SurfaceSourceNormal(995.0, 1.0, 0.0, 0.0);
    const double dr = 0.390625, h = 10000.0;
    const double images = 2.0 * (1.0 / 4 + 1.0 / 16 + 1.0 / 36 + 1.0 / 64) + 1.0 / 100;
    const double rings = 256.0 * 257.0 / 2.0;
    const double expected = 0.5 * std::sqrt(std::numbers::pi * dr * dr * sa / (4 * h * h) * rings * images);
    EXPECT_NEAR(out[0].real() / expected, 1.0, 1e-3);
}

TEST(Noise, BandNarrowerThanABinAddsNothing)
{
    // 1000 samples at 1 kHz: 1024-point transform, bins of 0.977 Hz; a band of 0.5 Hz holds none.
    SNoiseRig rig(2, 1000, 1000.0, 100.0, 0.5);
    Noise noise(nullptr, rig.grid, rig.receivers, rig.signals);
    ASSERT_TRUE(noise.Init());
    EXPECT_EQ(noise.NumBins(), 0);
    ASSERT_TRUE(noise.CreateNoise());
    for (std::uint64_t e = 0; e < 2; ++e)
        for (const auto& v : rig.signals->GetSignal(e))
            EXPECT_EQ(v, std::complex<double>());
}

TEST(Noise, SeedMakesTheNoiseRepeatable)
{
    // 1000 samples at 10 kHz around 2 kHz with 1 kHz of band: 1024-point transform, 102 bins.
    auto run = [](unsigned seed)
    {
        SNoiseRig rig(2, 1000, 10000.0, 2000.0, 1000.0);
        Noise noise(nullptr, rig.grid, rig.receivers, rig.signals);
        noise.SetRandomSeed(seed);
        EXPECT_TRUE(noise.Init());
        EXPECT_EQ(noise.NumBins(), 102);
        EXPECT_TRUE(noise.CreateNoise());
        return std::make_pair(rig.signals->GetSignal(0), rig.signals->GetSignal(1));
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.first, c.first);
    // The two elements get different draws.
    EXPECT_NE(a.first, a.second);
    double power = 0.0;
    for (const auto& v : a.first)
        power += std::norm(v);
    EXPECT_GT(power, 0.0);
}

TEST(Noise, SettersRefuseBadValues)
{
    SNoiseRig rig(1, 100, 1000.0, 100.0, 10.0);
    Noise noise(nullptr, rig.grid, rig.receivers, rig.signals);
    LogCapture log;
    EXPECT_FALSE(noise.SetWind(-1.0));
    EXPECT_FALSE(noise.SetRainRate(-0.5));
    EXPECT_FALSE(noise.SetRNG(nullptr));
    EXPECT_TRUE(noise.SetdTemp(-3.0));
    EXPECT_DOUBLE_EQ(noise.Wind(), 3.0);
    EXPECT_DOUBLE_EQ(noise.RainRate(), 0.0);
    std::vector<std::complex<double>> out;
    EXPECT_FALSE(noise.SpectrumPaths(rig.receivers->GetReceiver(0), 1, out));
    const std::vector<std::string> expected{"Wind speed cannot be < 0", "Rain rate cannot be < 0",
                                            "Noise - Attempted to set random number generator to null",
                                            "Noise::SpectrumPaths not yet implemented"};
    EXPECT_EQ(log.Texts(eLogType::Error), expected);
}

} // namespace
} // namespace talv
