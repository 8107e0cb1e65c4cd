// Sea-floor look-up table over a wrapped model.

#include "environment/BottomLUT.h"
#include "environment/BottomTR9407.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;

// A wrapped model with known closed forms: magnitude and scattering linear in the angle (so linear
// interpolation reproduces them exactly), phase 10 theta wrapped into (-pi, pi] (so the table must
// be unwrapped), and each frequency row offset by its index.
class RampBottom : public Bottom
{
public:
    std::string Name() const override { return "Ramp"; }
    using Bottom::Reflection;
    void Reflection(std::uint64_t i, const Angle& grazing, double& magnitude, double& phase) const override
    {
        magnitude = grazing.rad() / std::numbers::pi + static_cast<double>(i);
        phase = std::remainder(10.0 * grazing.rad(), 2.0 * std::numbers::pi);
    }
    double RmsHeight() const override { return 0.25; }
    double ScatterStrength(std::uint64_t i, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override
    {
        if (azimuth.deg() != 180.0)
        {
            ++otherAzimuths;
        }
        return incident.rad() + scattered.rad() + 10.0 * static_cast<double>(i);
    }
    bool Init() override
    {
        ++initCalls;
        return Bottom::Init();
    }
    mutable std::atomic<int> otherAzimuths{0};
    int initCalls = 0;
};

struct SRampLut
{
    std::shared_ptr<RampBottom> ramp = std::make_shared<RampBottom>();
    BottomLUT lut{ramp};
};

TEST(BottomLUT, InitHandsTypeAndFrequenciesToTheWrappedModel)
{
    SRampLut t;
    ASSERT_TRUE(t.lut.SetBottomType(Bottom::eClay));
    ASSERT_TRUE(t.lut.SetFreq(std::vector<double>{15000.0, 30000.0}));
    EXPECT_EQ(t.ramp->Freq(), std::vector<double>{10000.0}); // only at Init
    ASSERT_TRUE(t.lut.Init());
    EXPECT_TRUE(t.lut.IsInit());
    EXPECT_EQ(t.ramp->initCalls, 1);
    EXPECT_EQ(t.ramp->BottomType(), Bottom::eClay);
    EXPECT_EQ(t.ramp->Freq(), (std::vector<double>{15000.0, 30000.0}));
    EXPECT_EQ(t.ramp->otherAzimuths.load(), 0); // monostatic backscatter
    EXPECT_EQ(t.lut.Name(), "LUT");
    EXPECT_EQ(t.lut.RmsHeight(), 0.25);
    EXPECT_EQ(t.lut.NumAngles(), 3601u);
    EXPECT_DOUBLE_EQ(t.lut.AngleStep(), 0.025);
    EXPECT_NEAR(t.lut.AngleStepRad(), 0.0004363323129985824, 1e-19);
}

TEST(BottomLUT, LookupsInterpolateLinearlyAndClampAtNinetyDegrees)
{
    SRampLut t;
    ASSERT_TRUE(t.lut.SetFreq(std::vector<double>{15000.0, 30000.0}));
    ASSERT_TRUE(t.lut.Init());
    double m = 0, p = 0;
    // Entries 0 and 1 are at 0 and 0.025 deg: halfway is their mean.
    t.lut.Reflection(0, Angle(0.0125), m, p);
    EXPECT_NEAR(m, Angle(0.0125).rad() / std::numbers::pi, 1e-15);
    t.lut.Reflection(0, Angle(0.0), m, p);
    EXPECT_EQ(m, 0.0);
    // Off-grid angle: exact for a linear function.
    t.lut.Reflection(0, Angle(33.3337), m, p);
    EXPECT_NEAR(m, Angle(33.3337).rad() / std::numbers::pi, 1e-12);
    t.lut.Reflection(0, Angle(-33.3337), m, p);
    EXPECT_NEAR(m, Angle(33.3337).rad() / std::numbers::pi, 1e-12);
    // 90 degrees and beyond: the last entry, no extrapolation.
    for (double deg : {90.0, 95.0, 1e300})
    {
        t.lut.Reflection(0, Angle(deg), m, p);
        EXPECT_NEAR(m, 0.5, 1e-12) << deg;
    }
    // Frequency index 1 reads the second row (offset 1 in magnitude).
    t.lut.Reflection(1, Angle(45.0), m, p);
    EXPECT_NEAR(m, 1.25, 1e-12);
}

TEST(BottomLUT, PhasesAreStoredUnwrappedSoInterpolationNeverCrossesAJump)
{
    SRampLut t;
    ASSERT_TRUE(t.lut.Init());
    // The wrapped phase 10 theta jumps by 2 pi at theta = pi/10 (18 deg). Unwrapped, the table holds
    // 10 theta itself: an angle just past the jump reads 10 theta, not a value between +pi and -pi.
    double m = 0, p = 0;
    for (double deg : {17.99, 18.0, 18.0125, 18.01, 60.0})
    {
        t.lut.Reflection(0, Angle(deg), m, p);
        EXPECT_NEAR(p, 10.0 * Angle(deg).rad(), 1e-9) << deg;
    }
}

TEST(BottomLUT, ScatterStrengthUsesMeanAngleAndIsZeroOutsideZeroToNinety)
{
    SRampLut t;
    ASSERT_TRUE(t.lut.SetFreq(std::vector<double>{15000.0, 30000.0}));
    ASSERT_TRUE(t.lut.Init());
    // The table holds the backscatter 2 theta; (20 + 40)/2 = 30 deg gives 2 x 30 deg in radians.
    EXPECT_NEAR(t.lut.ScatterStrength(0, Angle(20.0), Angle(40.0), HorAngle(0.0)), 2.0 * Angle(30.0).rad(),
                1e-12);
    EXPECT_NEAR(t.lut.ScatterStrength(1, Angle(20.0), Angle(40.0), HorAngle(0.0)),
                10.0 + 2.0 * Angle(30.0).rad(), 1e-12);
    EXPECT_NEAR(t.lut.ScatterStrength(0, Angle(90.0), Angle(90.0), HorAngle(0.0)), std::numbers::pi, 1e-12);
    for (const auto& [inc, sca] : {std::pair{-1.0, 30.0}, {30.0, -0.001}, {90.5, 30.0}, {30.0, 120.0}})
    {
        EXPECT_EQ(t.lut.ScatterStrength(0, Angle(inc), Angle(sca), HorAngle(180.0)), 0.0)
            << inc << " " << sca;
    }
}

TEST(BottomLUT, FollowsTheSedimentTypeForDensitySpeedAndParams)
{
    // A look-up table reports the numbers of the sediment it was set to, also through the name form.
    auto lut = std::make_shared<BottomLUT>(std::make_shared<BottomTR9407>());
    EXPECT_EQ(lut->Density(), 1.451); // Fine Sand at construction
    ASSERT_TRUE(lut->SetBottomType(std::string("rough rock")));
    EXPECT_EQ(lut->BottomType(), Bottom::eRoughRock);
    EXPECT_EQ(lut->Density(), 2.5);
    EXPECT_EQ(lut->SedimentSpeed(), 3750.0);
    EXPECT_EQ(lut->Params().name, "Rough Rock");
    ASSERT_TRUE(lut->SetBottomType(Bottom::eClay));
    EXPECT_EQ(lut->Density(), 1.145);
    EXPECT_DOUBLE_EQ(lut->SedimentSpeed(), 1470.0);
    EXPECT_EQ(lut->Params().name, "Clay");
}

TEST(BottomLUT, RefusedTypeLeavesTheRecordedTypeUnchanged)
{
    SRampLut t;
    ASSERT_TRUE(t.lut.SetBottomType(Bottom::eCobble));
    LogCapture log;
    EXPECT_FALSE(t.lut.SetBottomType(std::string("Granite")));
    EXPECT_FALSE(t.lut.SetBottomType(static_cast<Bottom::eBottomType>(40)));
    EXPECT_EQ(log.Texts(eLogType::Error).size(), 2u);
    EXPECT_EQ(t.lut.BottomType(), Bottom::eCobble);
    EXPECT_EQ(t.lut.Density(), 2.5);
    std::vector<std::string> names;
    ASSERT_TRUE(t.lut.BottomNames(names));
    EXPECT_EQ(names.size(), 23u);
}

TEST(BottomLUT, InitRefusesAnEmptyFrequencyListAndForwardsRefusals)
{
    SRampLut t;
    ASSERT_TRUE(t.lut.SetFreq(std::vector<double>{}));
    {
        LogCapture log;
        EXPECT_FALSE(t.lut.Init());
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0], "Bottom look-up table - No frequencies to tabulate");
        EXPECT_FALSE(t.lut.IsInit());
        EXPECT_EQ(t.ramp->initCalls, 0);
    }
    // Lookups before a successful Init answer 0 instead of reading empty tables.
    double m = 1, p = 1;
    t.lut.Reflection(0, Angle(30.0), m, p);
    EXPECT_EQ(m, 0.0);
    EXPECT_EQ(t.lut.ScatterStrength(0, Angle(30.0), Angle(30.0), HorAngle(180.0)), 0.0);
}

TEST(BottomLUT, FrequencyIndexBeyondTheTableAnswersZero)
{
    SRampLut t;
    ASSERT_TRUE(t.lut.Init()); // one row at 10 kHz
    // A longer list set after Init does not reach the tables until the next Init.
    ASSERT_TRUE(t.lut.SetFreq(std::vector<double>{10000.0, 20000.0, 30000.0}));
    double m = 1, p = 1;
    t.lut.Reflection(2, Angle(30.0), m, p);
    EXPECT_EQ(m, 0.0);
    EXPECT_EQ(t.lut.ScatterStrength(1, Angle(30.0), Angle(30.0), HorAngle(180.0)), 0.0);
    t.lut.Reflection(0, Angle(45.0), m, p);
    EXPECT_NEAR(m, 0.25, 1e-12);
}

TEST(BottomLUT, SetNumAnglesRefusesFewerThanTwoAndRebuildsAtInit)
{
    SRampLut t;
    LogCapture log;
    EXPECT_FALSE(t.lut.SetNumAngles(1));
    ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
    EXPECT_EQ(log.Texts(eLogType::Error)[0], "Bottom look-up table must have at least two entries");
    ASSERT_TRUE(t.lut.SetNumAngles(2)); // 0 and 90 degrees
    EXPECT_EQ(t.lut.AngleStep(), 90.0);
    ASSERT_TRUE(t.lut.Init());
    double m = 0, p = 0;
    t.lut.Reflection(0, Angle(45.0), m, p);
    EXPECT_NEAR(m, 0.25, 1e-15);
}

TEST(BottomLUT, TabulatedTR9407AgreesWithTheDirectModel)
{
    auto direct = std::make_shared<BottomTR9407>();
    BottomLUT lut(std::make_shared<BottomTR9407>());
    ASSERT_TRUE(lut.SetBottomType(Bottom::eMediumSand));
    ASSERT_TRUE(lut.SetFreq(std::vector<double>{20000.0, 60000.0}));
    ASSERT_TRUE(lut.Init());
    ASSERT_TRUE(direct->SetBottomType(Bottom::eMediumSand));
    ASSERT_TRUE(direct->SetFreq(std::vector<double>{20000.0, 60000.0}));
    for (std::uint64_t i = 0; i < 2; ++i)
    {
        for (double deg : {0.0, 5.0, 12.5, 30.0, 45.0, 70.0, 89.99})
        {
            // On a table angle the look-up is the direct value.
            const double s = direct->ScatterStrength(i, Angle(deg), Angle(deg), HorAngle(180.0));
            EXPECT_NEAR(lut.ScatterStrength(i, Angle(deg), Angle(deg), HorAngle(180.0)), s,
                        std::fabs(s) * 1e-3)
                << i << " " << deg;
            double m1 = 0, p1 = 0, m2 = 0, p2 = 0;
            direct->Reflection(i, Angle(deg), m1, p1);
            lut.Reflection(i, Angle(deg), m2, p2);
            EXPECT_NEAR(m2, m1, 1e-4) << deg;
            EXPECT_NEAR(std::remainder(p2 - p1, 2.0 * std::numbers::pi), 0.0, 1e-3) << deg;
        }
    }
}

} // namespace
} // namespace talv
