// Sea-surface model interface and the dead and mirror surfaces.

#include "environment/Surface.h"
#include "environment/Surface9407.h"
#include "environment/SurfaceDead.h"
#include "environment/SurfaceMirror.h"
#include "environment/SurfacePelm.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;

TEST(Surface, NewObjectHoldsTenKilohertzAndThreeMetresPerSecond)
{
    SurfaceDead s;
    EXPECT_EQ(s.Freq(), std::vector<double>{10000.0});
    EXPECT_EQ(s.NumFreqs(), 1u);
    EXPECT_EQ(s.WindSpeed(), 3.0);
    EXPECT_FALSE(s.IsInit());
    EXPECT_TRUE(s.Init());
    EXPECT_TRUE(s.IsInit());
    // This kind takes a null parameter pointer as valid and hands null back; SurfaceMirror is held
    // to the same below.
    EXPECT_TRUE(s.SetParams(nullptr));
    EXPECT_EQ(s.GetParams(), nullptr);
}

TEST(Surface, FrequencyListRefusesZeroAndNegativeAcceptsNanAndEmpty)
{
    SurfaceMirror s;
    for (double bad : {0.0, -2.5})
    {
        LogCapture log;
        // The valid 20000 comes first, so the unchanged list afterwards shows that one bad entry
        // refuses the list as a whole and nothing is stored in part.
        EXPECT_FALSE(s.SetFreq(std::vector<double>{20000.0, bad}));
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0],
                  fmt::format("Surface - Frequency must be positive ({} passed)", bad));
        EXPECT_EQ(s.Freq(), std::vector<double>{10000.0});
    }
    EXPECT_TRUE(s.SetFreq(std::vector<double>{std::numeric_limits<double>::quiet_NaN()}));
    // NaN is unequal to itself, so comparing the vectors would fail even when the value was
    // stored. Code that uses the list has to expect NaN and, as below, no entries at all.
    EXPECT_TRUE(std::isnan(s.Freq()[0]));
    EXPECT_TRUE(s.SetFreq(std::vector<double>{}));
    EXPECT_EQ(s.NumFreqs(), 0u);
    EXPECT_TRUE(s.SetFreq(25000.0));
    EXPECT_EQ(s.Freq(), std::vector<double>{25000.0});
}

TEST(Surface, SingleFrequencyBehavesAsTheOneElementListOnEveryKind)
{
    const std::vector<std::shared_ptr<Surface>> kinds = {
        std::make_shared<SurfaceDead>(), std::make_shared<SurfaceMirror>(), std::make_shared<Surface9407>(),
        std::make_shared<SurfacePelm>()};
    for (const auto& s : kinds)
    {
        SCOPED_TRACE(s->Name());
        LogCapture single;
        ASSERT_TRUE(s->SetFreq(5000.0));
        // Copied out before the second LogCapture opens, as the first is still alive then. The
        // second call sets a value the object already holds, so the notes must not depend on the
        // frequency having changed.
        const auto singleNotes = single.Texts(eLogType::Note);
        LogCapture list;
        ASSERT_TRUE(s->SetFreq(std::vector<double>{5000.0}));
        EXPECT_EQ(list.Texts(eLogType::Note), singleNotes);
        EXPECT_EQ(s->Freq(), std::vector<double>{5000.0});
    }
}

// Zero is the lowest valid wind speed. A refused value leaves the default of 3 in place.
TEST(Surface, WindSpeedAcceptsZeroAndRefusesNegative)
{
    SurfaceDead s;
    LogCapture log;
    EXPECT_FALSE(s.SetWindSpeed(Speed(-0.1)));
    ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
    EXPECT_EQ(log.Texts(eLogType::Error)[0], "Wind speed must be >= 0 (-0.1 given)");
    EXPECT_EQ(s.WindSpeed(), 3.0);
    EXPECT_TRUE(s.SetWindSpeed(Speed(0.0)));
    EXPECT_EQ(s.WindSpeed(), 0.0);
}

TEST(Surface, FreqSpreadingForwardHoldsTheSineAtOneDegree)
{
    SurfaceDead s;
    // |0.128 a b sin| / 1000 with a = 2, b = 3: 0.768e-3 sin.
    const double sin1 = std::sin(std::numbers::pi / 180.0);
    // Below one degree the sine is held at sin 1 degree = 0.01745, so 0.5 degrees gives about
    // 1.34e-5 and the spreading does not shrink to 0 at grazing.
    EXPECT_DOUBLE_EQ(s.FreqSpreadingForward(2.0, 3.0, Angle(0.5)), 0.768e-3 * sin1);
    EXPECT_DOUBLE_EQ(s.FreqSpreadingForward(2.0, 3.0, Angle(-0.5)), 0.768e-3 * sin1);
    // sin(-30 degrees) is -0.5 and the next line makes a factor negative instead; both must come
    // out positive because the magnitude of the whole product is taken.
    EXPECT_DOUBLE_EQ(s.FreqSpreadingForward(2.0, 3.0, Angle(-30.0)), 0.768e-3 * 0.5);
    EXPECT_DOUBLE_EQ(s.FreqSpreadingForward(-2.0, 3.0, Angle(30.0)), 0.768e-3 * 0.5);
}

TEST(SurfaceDead, NeitherReflectsNorScatters)
{
    SurfaceDead s;
    EXPECT_EQ(s.Name(), "Dead");
    // This overload returns the coefficient as one complex number; a magnitude of 0 gives 0
    // whatever the phase.
    EXPECT_EQ(s.Reflection(20000.0, Angle(30.0)), std::complex<double>(0.0, 0.0));
    EXPECT_EQ(s.ScatterStrength(20000.0, Angle(30.0), Angle(60.0), HorAngle(180.0)), 0.0);
    EXPECT_EQ(s.RmsHeight(), 0.0);
}

TEST(SurfaceMirror, ReflectsMinusOneAndScattersOne)
{
    SurfaceMirror s;
    EXPECT_EQ(s.Name(), "Mirror");
    double m = 0, p = 0;
    s.Reflection(20000.0, Angle(30.0), m, p);
    EXPECT_EQ(m, 1.0);
    EXPECT_EQ(p, -std::numbers::pi);
    const auto r = s.Reflection(20000.0, Angle(30.0));
    // The cosine of -pi rounds to exactly -1, but the sine of the rounded pi is about 1.2e-16 in
    // size, so just the imaginary part needs a tolerance.
    EXPECT_EQ(r.real(), -1.0);
    EXPECT_NEAR(r.imag(), 0.0, 1e-15);
    // Unlike angles at both ends of the range and a frequency of 1 Hz: the scattering stays 1 for
    // these as well.
    EXPECT_EQ(s.ScatterStrength(1.0, Angle(0.0), Angle(90.0), HorAngle(0.0)), 1.0);
    EXPECT_EQ(s.RmsHeight(), 0.0);
    EXPECT_TRUE(s.SetParams(nullptr));
    EXPECT_EQ(s.GetParams(), nullptr);
}

} // namespace
} // namespace talv
