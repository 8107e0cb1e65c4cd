// Element base, projector and receiver roles, orientation arithmetic and the Taylor patterns.
#include "platform/Transducer.h"
#include "platform/TransducerKinds.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
using namespace talv;
using talv::test::LogCapture;

TEST(Transducer, NewElementHasDefaults)
{
    // Nothing is set and Init is not called, so the values come from construction alone. Bandwidth
    // is a full width: 10000 Hz with 1000 Hz gives limits 500 Hz either side.
    ReceiverRectangular r;
    EXPECT_EQ(r.Frequency(), 10000.0);
    EXPECT_EQ(r.Bandwidth(), 1000.0);
    EXPECT_EQ(r.Position(), Eigen::Vector3d(0.0, 0.0, 10.0));
    EXPECT_EQ(r.Width().m(), 0.01);
    EXPECT_EQ(r.Height().m(), 0.01);
    EXPECT_EQ(r.SoundSpeed(), 1500.0);

    // The two overloads order their results differently: the returned pair holds the upper limit
    // first, while the out-parameter form below fills the lower one first. Swapping one for the
    // other without swapping the variables would invert the band.
    const auto [upper, lower] = r.FreqLimits();
    EXPECT_EQ(upper, 10500.0);
    EXPECT_EQ(lower, 9500.0);
    double first = 0.0;
    double second = 0.0;
    EXPECT_TRUE(r.FreqLimits(first, second));
    EXPECT_EQ(first, 9500.0);
    EXPECT_EQ(second, 10500.0);
}

TEST(Transducer, RolesAreFoundByDowncast)
{
    // Both elements are held through the base pointer, so a caller can tell the roles apart only
    // by SrcRcvType (0 for a projector, 1 for a receiver) or by a cast that yields null for the
    // wrong role.
    std::shared_ptr<Transducer> p = std::make_shared<ProjectorOmni>();
    std::shared_ptr<Transducer> r = std::make_shared<ReceiverUser>();
    EXPECT_EQ(p->SrcRcvType(), 0u);
    EXPECT_EQ(r->SrcRcvType(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<Projector>(p), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Receiver>(p), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Receiver>(r), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Projector>(r), nullptr);
}

TEST(Transducer, SettersRefuseBadValuesAndKeepTheOld)
{
    LogCapture log;
    ProjectorRectangular e;
    // Zero is an accepted size and only negative values are refused. The width then goes back to
    // 0.01 so that the check after the refused -1 has a known value to find.
    EXPECT_TRUE(e.SetWidth(Length(0.0)));
    EXPECT_EQ(e.Width().m(), 0.0);
    EXPECT_TRUE(e.SetWidth(Length(0.01)));
    EXPECT_FALSE(e.SetWidth(Length(-1.0)));
    EXPECT_EQ(e.Width().m(), 0.01);
    EXPECT_EQ(log.Count(eLogType::Error, "Transducer - Element width -1"), 1);
    EXPECT_FALSE(e.SetHeight(Length(-0.5)));
    EXPECT_EQ(e.Height().m(), 0.01);
    EXPECT_EQ(log.Count(eLogType::Error, "Transducer - Element height"), 1);

    // Unlike a size, a beam width of exactly zero is refused. The width rule 0.88 c / (f * beam
    // width) divides by it.
    EXPECT_FALSE(e.SetHorBeamWidth(HorAngle(0.0)));
    EXPECT_TRUE(log.HasError("Transducer - Attempted to set horizontal beamwidth of 0 degrees"));
    EXPECT_FALSE(e.SetVerBeamWidth(VerAngle(-2.0)));
    EXPECT_TRUE(log.HasError("Transducer - Attempted to set vertical beamwidth of -2 degrees"));

    EXPECT_FALSE(e.SetFrequency(0.0));
    EXPECT_TRUE(log.HasError("Source - Frequency out of bounds"));
    EXPECT_FALSE(e.SetBandwidth(-1.0));
    EXPECT_TRUE(log.HasError("Source - Bandwidth out of bounds"));
    EXPECT_FALSE(e.SetSoundSpeed(0.0));
    EXPECT_TRUE(log.HasError("Transducer - Sound speed of 0 is invalid"));
    // NaN compares false with everything, so a plain "not above zero" test written as f <= 0 would
    // let it through. The checks below confirm that this and the earlier refusals left the
    // defaults in place.
    EXPECT_FALSE(e.SetFrequency(std::nan("")));
    EXPECT_EQ(e.Frequency(), 10000.0);
    EXPECT_EQ(e.Bandwidth(), 1000.0);
    EXPECT_EQ(e.SoundSpeed(), 1500.0);
}

TEST(Transducer, LastOfSizeAndBeamWidthDecides)
{
    // A 10 degree beam width at 1500 m/s and 10 kHz needs 0.88 * 1500 / (10000 * 0.174533) = 0.75630 m.
    ProjectorRectangular e;
    // Setting the beam width makes it the governing value, and the matching element width is read
    // after Init.
    ASSERT_TRUE(e.SetHorBeamWidth(HorAngle(10.0)));
    ASSERT_TRUE(e.Init());
    EXPECT_NEAR(e.Width().m(), 0.756304, 1e-6);
    EXPECT_DOUBLE_EQ(e.HorBeamWidth().deg(), 10.0);

    // A later size takes over again: 0.88 * 1500 / (10000 * 0.5) = 0.264 rad.
    ASSERT_TRUE(e.SetWidth(Length(0.5)));
    ASSERT_TRUE(e.Init());
    EXPECT_DOUBLE_EQ(e.Width().m(), 0.5);
    EXPECT_NEAR(e.HorBeamWidth().rad(), 0.264, 1e-12);
}

TEST(Transducer, SourceLevelInDecibels)
{
    LogCapture log;
    ProjectorOmni p;
    // The linear level relates to decibels by 10^(dB / 20), so the default of 1e6 is 120 dB, and
    // 200 dB further down is 1e10.
    EXPECT_DOUBLE_EQ(p.GetSL(), 1e6);
    ASSERT_TRUE(p.SetSLdB(120.0));
    EXPECT_NEAR(p.GetSL(), 1e6, 1e-6);
    EXPECT_NEAR(p.GetSLdB(), 120.0, 1e-12);
    ASSERT_TRUE(p.SetSLdB(200.0));
    EXPECT_NEAR(p.GetSL(), 1e10, 1e-2);

    // 0 dB would be a linear level of 1, which is positive, yet it is refused like the linear
    // values 0 and -5. Each of the four refused calls logs one error, and the 200 dB level set
    // before them stays.
    EXPECT_FALSE(p.SetSLdB(0.0));
    EXPECT_FALSE(p.SetSL(0.0));
    EXPECT_FALSE(p.SetSL(-5.0));
    EXPECT_FALSE(p.SetSLdB(1e6)); // 10^50000 is not a number the element can hold
    EXPECT_EQ(log.Count(eLogType::Error, "Source - SL out of bounds"), 4);
    EXPECT_NEAR(p.GetSL(), 1e10, 1e-2);
}

TEST(Transducer, DepressedElementNormalsAndLocalAngles)
{
    ReceiverOmni e;
    ASSERT_TRUE(e.SetAngles(VerAngle(30.0), HorAngle(0.0)));
    const double c30 = std::cos(30.0 * (std::numbers::pi / 180.0));
    // World z points down, so a depression of 30 degrees gives z = sin 30 = +0.5. The local normal
    // has the same x but the opposite sign of z.
    EXPECT_TRUE(e.NormalWorld().isApprox(Eigen::Vector3d(c30, 0.0, 0.5), 1e-14));
    EXPECT_TRUE(e.NormalLocal().isApprox(Eigen::Vector3d(c30, 0.0, -0.5), 1e-14));

    // ConvertAngles takes bearing first and depression second, but returns depression first. The
    // element's own axis direction must come out as (0, 0).
    const auto [dep, bear] = e.Conversion().ConvertAngles(HorAngle(0.0), VerAngle(30.0));
    EXPECT_NEAR(dep.deg(), 0.0, 1e-12);
    EXPECT_NEAR(bear.deg(), 0.0, 1e-12);

    // Straight down in the world is 60 degrees below this element's axis.
    const auto [dep2, bear2] = e.Conversion().ConvertAngles(HorAngle(0.0), VerAngle(90.0));
    EXPECT_NEAR(dep2.deg(), 60.0, 1e-12);
    EXPECT_NEAR(bear2.deg(), 0.0, 1e-12);
}

TEST(Transducer, LocalAnglesFollowBearingAndPlatformYaw)
{
    ReceiverOmni e;
    // The arguments run depression, bearing, roll, pitch, yaw. With no roll or pitch the yaw
    // simply adds to the mounting bearing: 10 + 20 = 30 degrees.
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(10.0), Angle(0.0), Angle(0.0), Angle(20.0)));
    EXPECT_DOUBLE_EQ(e.BearingWorld().deg(), 30.0);
    EXPECT_NEAR(e.BearingWorld().rad(), 30.0 * (std::numbers::pi / 180.0), 1e-15);
    // A world direction at bearing 45 is 15 degrees to the element's left.
    const auto [dep, bear] = e.Conversion().ConvertAngles(HorAngle(45.0), VerAngle(0.0));
    EXPECT_NEAR(bear.deg(), 15.0, 1e-12);
    EXPECT_NEAR(dep.deg(), 0.0, 1e-12);
    EXPECT_TRUE(e.NormalWorld().isApprox(Eigen::Vector3d(std::cos(30 * (std::numbers::pi / 180.0)),
                                                         std::sin(30 * (std::numbers::pi / 180.0)), 0.0),
                                         1e-14));

    // The two-argument form clears roll, pitch and yaw instead of keeping the earlier attitude, so
    // the world bearing drops from 30 back to 10 degrees.
    ASSERT_TRUE(e.SetAngles(VerAngle(5.0), HorAngle(10.0)));
    EXPECT_EQ(e.Yaw().deg(), 0.0);
    EXPECT_EQ(e.Roll().deg(), 0.0);
    EXPECT_EQ(e.Pitch().deg(), 0.0);
    EXPECT_DOUBLE_EQ(e.BearingWorld().deg(), 10.0);
    VerAngle d;
    HorAngle b;
    // The out-parameter form fills depression then bearing, whereas the returned pair holds
    // bearing then depression.
    e.Angles(d, b);
    EXPECT_EQ(d.deg(), 5.0);
    EXPECT_EQ(b.deg(), 10.0);
    EXPECT_EQ(e.Angles().first.deg(), 10.0);
    EXPECT_EQ(e.Angles().second.deg(), 5.0);
}

TEST(Transducer, PitchedPlatformTiltsForwardElementDown)
{
    // The same positive pitch that tilts a forward-looking element down (world z positive down) is the
    // rotation that carries platform offsets: a nose offset (1, 0, 0) moves down too.
    ReceiverOmni e;
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(0.0), Angle(0.0), Angle(5.0), Angle(0.0)));
    EXPECT_NEAR(e.NormalWorld().z(), std::sin(5.0 * (std::numbers::pi / 180.0)), 1e-14);
    const Eigen::Vector3d nose =
        math::RotationMatrixBodyToWorld(Angle(0.0), Angle(5.0), Angle(0.0)) * Eigen::Vector3d(1.0, 0.0, 0.0);
    EXPECT_TRUE(nose.isApprox(e.NormalWorld(), 1e-14));

    // With roll, pitch and yaw together the body-to-world rotation still carries the element axis.
    ASSERT_TRUE(e.SetAngles(VerAngle(12.0), HorAngle(-70.0), Angle(8.0), Angle(-4.0), Angle(33.0)));
    // The element axis in body coordinates, from depression 12 and bearing -70: (cos d cos b, cos
    // d sin b, sin d), with z down. The rotation must act on this vector as a whole, since with
    // roll and pitch present the angles no longer just add.
    const Eigen::Vector3d axisBody(
        std::cos(12 * (std::numbers::pi / 180.0)) * std::cos(-70 * (std::numbers::pi / 180.0)),
        std::cos(12 * (std::numbers::pi / 180.0)) * std::sin(-70 * (std::numbers::pi / 180.0)),
        std::sin(12 * (std::numbers::pi / 180.0)));
    const Eigen::Vector3d axisWorld =
        math::RotationMatrixBodyToWorld(Angle(8.0), Angle(-4.0), Angle(33.0)) * axisBody;
    EXPECT_TRUE(axisWorld.isApprox(e.NormalWorld(), 1e-14));
}

// sigma, A and B of the Taylor pattern from the library acosh, as the pattern's definition has them.
struct STaylorRef
{
    double A;
    double B;
};
// S is turned into an amplitude ratio R = 10^(S / 20). For 30 dB, R is about 31.6, giving A of
// about 1.32 and B of about 1.057. R / sqrt(2) must be at least 1 for the second acosh to be real,
// so S has to be above roughly 3 dB.
STaylorRef TaylorRef(double S)
{
    const double R = std::pow(10.0, S / 20.0);
    return {std::acosh(R) / std::numbers::pi,
            2.0 / std::numbers::pi *
                std::sqrt(std::pow(std::acosh(R), 2) - std::pow(std::acosh(R / std::sqrt(2.0)), 2))};
}

TEST(Transducer, TaylorWithOneTermIsTheSinc)
{
    // S = 30 dB, a = 2, theta = 0.3 rad: sigma = 1 / sqrt(A^2 + 0.25), u = B sigma theta / a.
    const auto [A, B] = TaylorRef(30.0);
    const double sigma = 1.0 / std::sqrt(A * A + 0.25);
    const double u = B * sigma * 0.3 / 2.0;
    const double expected = std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
    EXPECT_NEAR(Transducer::Taylor(2.0, 1, 30.0, Angle::FromRad(0.3)), expected, 1e-12);
    // At angle zero u is 0 and the sinc would be 0 / 0, so the limit value 1 is expected.
    EXPECT_DOUBLE_EQ(Transducer::Taylor(2.0, 1, 30.0, Angle(0.0)), 1.0);
}

TEST(Transducer, TaylorProductsAndNearFieldTaper)
{
    // nBar = 3: sigma = 3 / sqrt(A^2 + 6.25); P and Q over n = 1, 2.
    const auto [A, B] = TaylorRef(25.0);
    const double a = 1.5;
    const double theta = 0.2;
    const double sigma = 3.0 / std::sqrt(A * A + 6.25);
    const double u = B * sigma * theta / a;
    double P = 1.0;
    double Q = 1.0;
    // The products stop at nBar - 1. Each Q factor cancels the sinc's zero at u = n, and the P
    // factor puts one at u = sigma sqrt(A^2 + (n - 0.5)^2) instead. With one term both products
    // are empty, which leaves the bare sinc of the test above.
    for (int n = 1; n <= 2; ++n)
    {
        P *= 1.0 - (u / sigma) * (u / sigma) / (A * A + (n - 0.5) * (n - 0.5));
        Q *= 1.0 - (u / n) * (u / n);
    }
    const double sinc = std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
    EXPECT_NEAR(Transducer::Taylor(a, 3, 25.0, Angle::FromRad(theta)), sinc * P / Q, 1e-12);

    // Near field with k = 4 >= 1: a' = a / 4; t = 2 |sin(theta) 4| / a - 1 = 0.0593 > 0 tapers by exp(-t/2).
    const double s2 = 2.0 / std::sqrt(A * A + 2.25);
    // The near-field pattern is the two-term case, so sigma uses 1.5^2 = 2.25 and only the n = 1
    // factors appear in the base value.
    const double u2 = B * s2 * theta / (a / 4.0);
    const double base = std::sin(std::numbers::pi * u2) / (std::numbers::pi * u2) *
                        (1.0 - (u2 / s2) * (u2 / s2) / (A * A + 0.25)) / (1.0 - u2 * u2);
    const double t = 2.0 * std::abs(std::sin(theta) * 4.0) / a - 1.0;
    // Guards the inputs: if t were not positive, the expected value below would no longer exercise
    // the taper.
    ASSERT_GT(t, 0.0);
    EXPECT_NEAR(Transducer::GetDINearField(99.0, a, 25.0, 4.0, Angle::FromRad(theta)),
                base * std::exp(-t / 2.0), 1e-12);
    // k < 1: no taper at a small angle (t < 0), a' = a.
    const double u3 = B * s2 * 0.05 / a;
    const double base3 = std::sin(std::numbers::pi * u3) / (std::numbers::pi * u3) *
                         (1.0 - (u3 / s2) * (u3 / s2) / (A * A + 0.25)) / (1.0 - u3 * u3);
    // By the formula for t above, this case gives about -0.97. Applying the exponential regardless
    // of sign would raise the result by a factor of about 1.6, so the plain pattern is expected.
    // The first argument, 99 before and 0 here, enters neither expected value.
    EXPECT_NEAR(Transducer::GetDINearField(0.0, a, 25.0, 0.5, Angle::FromRad(0.05)), base3, 1e-12);
}

} // namespace
