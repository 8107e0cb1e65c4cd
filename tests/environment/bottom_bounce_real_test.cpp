// The BOUNCE sea floor against the real BOUNCE program (built for tests by scripts/build-outside.sh):
// its reflection coefficient is that of the lossy half-space the model describes. Skipped with a message
// where the program is absent.

#include "environment/BottomBounce.h"
#include "support/OutsidePrograms.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>

namespace talv
{
namespace
{

using test::ScopedEnv;
using test::ScopedWorkingFolder;
using test::TempFolder;

// Rayleigh coefficient of water (1500 m/s, 1 g/cm^3) over a fluid half-space of speed ratio nu, density
// ratio rho and attenuation a in dB per wavelength, at grazing angle t (radians). The attenuation makes
// the sediment's speed complex, c (1 + i delta) with delta = a / (2 pi 20 log10(e)) (a of dB per
// wavelength as nepers per wavelength over 2 pi); with P = sqrt((1 / (nu (1 + i delta)))^2 - cos^2 t),
// R = (rho sin t - P) / (rho sin t + P), the root of P taken that keeps |R| at most 1.
double RayleighMagnitude(double nu, double rho, double a, double t)
{
    const double delta = a / (2 * std::numbers::pi * 8.6858896380650365);
    const std::complex<double> ratio = 1.0 / (nu * std::complex<double>(1.0, delta));
    const std::complex<double> p = std::sqrt(ratio * ratio - std::cos(t) * std::cos(t));
    const double z = rho * std::sin(t);
    const double r1 = std::abs((z - p) / (z + p));
    const double r2 = std::abs((z + p) / (z - p));
    return std::min(r1, r2);
}

TEST(BottomBounceReal, CoefficientIsRayleighsOfTheLossyHalfSpace)
{
    TALV_REQUIRE_OUTSIDE_PROGRAM(bin, "bounce");
    TempFolder folder;
    ScopedWorkingFolder cwd(folder.path());
    const char* path = std::getenv("PATH");
    ScopedEnv searchPath("PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));

    // Coarse silt: speed ratio 1.0178, density ratio 1.195; the model writes an attenuation of 0.1 dB
    // per wavelength and computes at 1 kHz.
    BottomBOUNCE bottom;
    ASSERT_TRUE(bottom.SetFreq(std::vector<double>{1000}));
    ASSERT_TRUE(bottom.SetBottomType("Coarse Silt"));
    ASSERT_TRUE(bottom.Init());
    for (double deg = 1; deg < 90; deg += 2)
    {
        double magnitude = 0;
        double phase = 0;
        bottom.Reflection(0, Angle(deg), magnitude, phase);
        EXPECT_NEAR(magnitude, RayleighMagnitude(1.0178, 1.195, 0.1, deg * std::numbers::pi / 180), 0.01)
            << deg;
    }
}

} // namespace
} // namespace talv
