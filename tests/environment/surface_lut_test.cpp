// Sea-surface look-up table over a wrapped model.

#include "environment/Surface9407.h"
#include "environment/SurfaceLUT.h"
#include "environment/SurfaceMirror.h"
#include "environment/SurfacePelm.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;

// Wrapped model with closed forms: magnitude theta/pi, scattering 2 theta + f/1e6 (linear in the
// angle, so interpolation is exact, and showing which frequency was tabulated).
class RampSurface : public Surface
{
public:
    std::string Name() const override { return "Ramp"; }
    using Surface::Reflection;
    // Declaring this overload hides the others inherited from Surface, which the using line above
    // brings back. The magnitude rises from 0 at 0 degrees to 0.5 at 90.
    void Reflection(double, const Angle& grazing, double& magnitude, double& phase) const override
    {
        magnitude = grazing.rad() / std::numbers::pi;
        phase = 0.5;
    }
    // Tied to the wind speed so that a test can see which one reached the wrapped model: 3 m/s
    // gives 0.3.
    double RmsHeight() const override { return m_WindSpeed / 10.0; }
    double ScatterStrength(double f, const Angle& incident, const Angle& scattered,
                           const HorAngle&) const override
    {
        return incident.rad() + scattered.rad() + f / 1e6;
    }
};

// The model is given 7 m/s first and holds 3 after Init, so Init writes the table's own settings
// over those of the model. Settings have to be made on the table, not on the model it wraps.
TEST(SurfaceLUT, DefaultsReachTheWrappedModelAtInit)
{
    auto ramp = std::make_shared<RampSurface>();
    ASSERT_TRUE(ramp->SetWindSpeed(Speed(7.0)));
    SurfaceLUT lut(ramp);
    EXPECT_EQ(lut.Name(), "LUT");
    ASSERT_TRUE(lut.Init());
    EXPECT_TRUE(lut.IsInit());
    EXPECT_TRUE(ramp->IsInit());
    EXPECT_EQ(ramp->WindSpeed(), 3.0);
    EXPECT_EQ(ramp->Freq(), std::vector<double>{10000.0});
    EXPECT_DOUBLE_EQ(lut.RmsHeight(), 0.3);
    // With both angles 0 just the frequency part is left: 10000 / 1e6 = 0.01. The frequency of 0
    // passed here does not enter.
    EXPECT_NEAR(lut.ScatterStrength(0.0, Angle(0.0), Angle(0.0), HorAngle(0.0)), 0.01, 1e-15);
}

TEST(SurfaceLUT, TablesHoldTheFirstFrequencyOnly)
{
    auto ramp = std::make_shared<RampSurface>();
    SurfaceLUT lut(ramp);
    ASSERT_TRUE(lut.SetFreq(std::vector<double>{20000.0, 40000.0}));
    ASSERT_TRUE(lut.Init());
    EXPECT_EQ(ramp->Freq(), (std::vector<double>{20000.0, 40000.0}));
    // The model is handed both frequencies, but the look-up at 40 kHz still carries the 0.02 of 20
    // kHz, where the model itself would add 0.04.
    const double at20 = 2.0 * Angle(30.0).rad() + 0.02;
    EXPECT_NEAR(lut.ScatterStrength(20000.0, Angle(30.0), Angle(30.0), HorAngle(180.0)), at20, 1e-12);
    EXPECT_NEAR(lut.ScatterStrength(40000.0, Angle(30.0), Angle(30.0), HorAngle(180.0)), at20, 1e-12);
}

TEST(SurfaceLUT, LookupsInterpolateAndClamp)
{
    SurfaceLUT lut(std::make_shared<RampSurface>());
    ASSERT_TRUE(lut.Init());
    double m = 0, p = 0;
    lut.Reflection(10000.0, Angle(0.0125), m, p); // halfway between the first two entries
    EXPECT_NEAR(m, Angle(0.0125).rad() / std::numbers::pi, 1e-15);
    // 47.123 / 0.025 = 1884.92, so this angle falls between entries 1884 and 1885 and needs
    // interpolation.
    lut.Reflection(10000.0, Angle(47.123), m, p);
    EXPECT_NEAR(m, Angle(47.123).rad() / std::numbers::pi, 1e-12);
    EXPECT_EQ(p, 0.5);
    double mn = 0, pn = 0;
    lut.Reflection(10000.0, Angle(-47.123), mn, pn);
    EXPECT_EQ(mn, m);
    // 90 degrees gives the last entry; 95 degrees the same.
    lut.Reflection(10000.0, Angle(90.0), m, p);
    EXPECT_NEAR(m, 0.5, 1e-12);
    lut.Reflection(10000.0, Angle(95.0), mn, pn);
    EXPECT_EQ(mn, m);
    // Scattering beyond 90 degrees is clamped (not 0 as in the sea-floor table), signs are ignored.
    EXPECT_NEAR(lut.ScatterStrength(0.0, Angle(100.0), Angle(120.0), HorAngle(0.0)), std::numbers::pi + 0.01,
                1e-12);
    // With signs ignored, -20 and 40 add up to 60 degrees, twice 30; keeping the sign would give
    // 20.
    EXPECT_NEAR(lut.ScatterStrength(0.0, Angle(-20.0), Angle(40.0), HorAngle(0.0)),
                2.0 * Angle(30.0).rad() + 0.01, 1e-12);
}

TEST(SurfaceLUT, InterpolationIsContinuousAcrossTableAngles)
{
    auto model = std::make_shared<Surface9407>();
    SurfaceLUT lut(model);
    ASSERT_TRUE(lut.SetWindSpeed(Speed(8.0)));
    ASSERT_TRUE(lut.SetFreq(20000.0));
    // Init also passes the 8 m/s on to the model. The direct evaluations below must come after it,
    // or the model would still use its own wind speed.
    ASSERT_TRUE(lut.Init());
    // On a table angle (30 deg = entry 1200) the look-up equals the wrapped model.
    const double direct = model->ScatterStrength(20000.0, Angle(30.0), Angle(30.0), HorAngle(180.0));
    EXPECT_NEAR(lut.ScatterStrength(20000.0, Angle(30.0), Angle(30.0), HorAngle(180.0)), direct,
                direct * 1e-12);
    // The two angles lie in neighbouring table intervals, 1199 to 1200 and 1200 to 1201. A wrong
    // index or weight on either side would show as a jump at 30 degrees.
    const double below =
        lut.ScatterStrength(20000.0, Angle(30.0 - 1e-9), Angle(30.0 - 1e-9), HorAngle(180.0));
    const double above =
        lut.ScatterStrength(20000.0, Angle(30.0 + 1e-9), Angle(30.0 + 1e-9), HorAngle(180.0));
    EXPECT_NEAR(below, direct, direct * 1e-6);
    EXPECT_NEAR(above, direct, direct * 1e-6);
    double m1 = 0, p1 = 0, m2 = 0, p2 = 0;
    model->Reflection(20000.0, Angle(30.0), m1, p1);
    lut.Reflection(20000.0, Angle(30.0), m2, p2);
    EXPECT_NEAR(m2, m1, 1e-12);
}

TEST(SurfaceLUT, MirrorPhaseStaysAtMinusPi)
{
    SurfaceLUT lut(std::make_shared<SurfaceMirror>());
    ASSERT_TRUE(lut.Init());
    // These are table angles, entries 0, 400, 1800 and 3600; the last has no entry after it to
    // interpolate towards. The phase is compared exactly because +pi describes the same
    // reflection, and a look-up that wrapped the phase could flip its sign.
    for (double deg : {0.0, 10.0, 45.0, 90.0})
    {
        double m = 0, p = 0;
        lut.Reflection(10000.0, Angle(deg), m, p);
        EXPECT_EQ(m, 1.0);
        EXPECT_EQ(p, -std::numbers::pi);
    }
    EXPECT_EQ(lut.ScatterStrength(10000.0, Angle(20.0), Angle(20.0), HorAngle(180.0)), 1.0);
}

// The reference value is the total of the 70 degree, 12 m/s row in the geometry table of
// surface_pelm_test.cpp, so the two have to change together.
TEST(SurfaceLUT, PelmTableHoldsItsMonostaticBackscatter)
{
    auto pelm = std::make_shared<SurfacePelm>();
    SurfaceLUT lut(pelm);
    ASSERT_TRUE(lut.SetFreq(30000.0));
    ASSERT_TRUE(lut.SetWindSpeed(Speed(12.0)));
    ASSERT_TRUE(lut.Init());
    // 70 degrees is a table angle; independent evaluation of the backscatter there: 0.045459300506772403.
    EXPECT_NEAR(lut.ScatterStrength(30000.0, Angle(70.0), Angle(70.0), HorAngle(180.0)), 0.045459300506772403,
                0.045459300506772403 * 1e-9);
}

TEST(SurfaceLUT, InitRefusesAnEmptyListAndForwardsRefusals)
{
    auto ramp = std::make_shared<RampSurface>();
    SurfaceLUT lut(ramp);
    // The setter accepts an empty list; the refusal comes at Init.
    ASSERT_TRUE(lut.SetFreq(std::vector<double>{}));
    {
        LogCapture log;
        EXPECT_FALSE(lut.Init());
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0], "Surface look-up table - No frequencies to tabulate");
        EXPECT_FALSE(lut.IsInit());
        // The refusal must come without initialising the wrapped model.
        EXPECT_FALSE(ramp->IsInit());
    }
    // Lookups before a successful Init answer 0.
    double m = 1, p = 1;
    // The magnitude starts at 1, so reading 0 afterwards shows that the look-up wrote it.
    lut.Reflection(10000.0, Angle(10.0), m, p);
    EXPECT_EQ(m, 0.0);
    EXPECT_EQ(lut.ScatterStrength(10000.0, Angle(10.0), Angle(10.0), HorAngle(180.0)), 0.0);

    // A refused Init leaves the previous tables in place.
    ASSERT_TRUE(lut.SetFreq(20000.0));
    ASSERT_TRUE(lut.Init());
    // Twice 10 degrees in radians plus 0.02 for 20 kHz, about 0.369. The failed Init below must
    // leave exactly this value.
    const double before = lut.ScatterStrength(0.0, Angle(10.0), Angle(10.0), HorAngle(0.0));
    ASSERT_TRUE(lut.SetFreq(std::vector<double>{}));
    EXPECT_FALSE(lut.Init());
    EXPECT_EQ(lut.ScatterStrength(0.0, Angle(10.0), Angle(10.0), HorAngle(0.0)), before);
}

TEST(SurfaceLUT, SetNumAngles)
{
    SurfaceLUT lut(std::make_shared<RampSurface>());
    EXPECT_EQ(lut.NumAngles(), 3601u);
    // The angles run from 0 to 90 degrees with both ends included, so the step is 90 / (3601 - 1)
    // = 0.025. A single entry would make the divisor 0, hence the minimum of two.
    EXPECT_DOUBLE_EQ(lut.AngleStep(), 0.025);
    EXPECT_NEAR(lut.AngleStepRad(), 0.0004363323129985824, 1e-19);
    {
        LogCapture log;
        EXPECT_FALSE(lut.SetNumAngles(1));
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0], "Surface look-up table must have at least two entries");
        EXPECT_EQ(lut.NumAngles(), 3601u);
    }
    ASSERT_TRUE(lut.SetNumAngles(2));
    EXPECT_EQ(lut.AngleStep(), 90.0);
    ASSERT_TRUE(lut.Init());
    double m = 0, p = 0;
    // Halfway between 0 at 0 degrees and 0.5 at 90 gives 0.25. The ramp is linear, so even two
    // entries reproduce it.
    lut.Reflection(10000.0, Angle(45.0), m, p); // two points at 0 and 90 degrees
    EXPECT_NEAR(m, 0.25, 1e-15);
}

} // namespace
} // namespace talv
