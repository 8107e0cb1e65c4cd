// Element kinds: omnidirectional, rectangular piston by formula and by table, user pattern tables.
#include "platform/TransducerKinds.h"
#include "processing/BeamWidth.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Core>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

namespace
{
using namespace talv;
using talv::test::LogCapture;

// Closed form of a W x H piston: sinc(k W/2 sin h) sinc(k H/2 sin e), k = 2 pi f / c.
double PistonClosedForm(double f, double c, double W, double H, double hDeg, double eDeg)
{
    const auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; };
    const double k = 2.0 * std::numbers::pi * f / c;
    return sinc(k * W / 2.0 * std::sin(hDeg * (std::numbers::pi / 180.0))) *
           sinc(k * H / 2.0 * std::sin(eDeg * (std::numbers::pi / 180.0)));
}

TEST(TransducerKinds, NamesAndTypes)
{
    EXPECT_EQ(ProjectorOmni().Name(), "Omnidirectional");
    EXPECT_EQ(ReceiverOmni().Type(), eTransOmni);
    EXPECT_EQ(ProjectorRectangular().Name(), "Rectangular");
    EXPECT_EQ(ReceiverRectangularLut().Name(), "Rectangular");
    EXPECT_EQ(ProjectorRectangularLut().Type(), eTransRectangular);
    EXPECT_EQ(ReceiverUser().Name(), "User");
    EXPECT_EQ(ProjectorUser().Type(), eTransUser);
}

TEST(TransducerKinds, OmniIsOneEverywhere)
{
    ProjectorOmni e;
    ASSERT_TRUE(e.SetAngles(VerAngle(40.0), HorAngle(-30.0)));
    for (double b : {-180.0, -90.0, 0.0, 37.0, 179.0})
        for (double d : {-90.0, 0.0, 45.0, 90.0})
            EXPECT_EQ(e.GetDirectivity(5000.0, 100.0, HorAngle(b), VerAngle(d)), 1.0);
    EXPECT_EQ(e.HorBeamWidth().deg(), 180.0);
    EXPECT_DOUBLE_EQ(e.VerBeamWidth().rad(), std::numbers::pi);
    EXPECT_TRUE(e.SetHorBeamWidth(HorAngle(10.0)));
    EXPECT_TRUE(e.SetVerBeamWidth(VerAngle(-3.0)));
    EXPECT_EQ(e.HorBeamWidth().deg(), 180.0);
    EXPECT_EQ(e.VerBeamWidth().deg(), 180.0);
    EXPECT_EQ(e.HorBeamWidth(1500.0, 1e5).deg(), 180.0);
}

TEST(TransducerKinds, BeamWidthsAndElementWidths)
{
    // 0.88 * 1500 / (10000 * 0.01) = 13.2 rad: a 1 cm element is nearly omnidirectional by this rule.
    ReceiverRectangular small;
    ASSERT_TRUE(small.Init());
    EXPECT_NEAR(small.HorBeamWidth().rad(), 13.2, 1e-12);
    EXPECT_NEAR(small.VerBeamWidth().rad(), 13.2, 1e-12);

    // 0.88 * 1500 / (10000 * 10 pi/180) = 0.7563043 m, horizontally and vertically.
    EXPECT_NEAR(CalcLinearWidth(1500.0, 10000.0, Angle(10.0), 0.88), 0.7563042896, 1e-9);
    ReceiverRectangularLut e;
    ASSERT_TRUE(e.SetHorBeamWidth(HorAngle(10.0)));
    ASSERT_TRUE(e.SetVerBeamWidth(VerAngle(10.0)));
    ASSERT_TRUE(e.Init());
    EXPECT_NEAR(e.Width().m(), 0.7563042896, 1e-9);
    EXPECT_NEAR(e.Height().m(), 0.7563042896, 1e-9);

    // At another frequency and sound speed: 0.88 * 1480 / (20000 * 0.7563) = 0.08611 rad.
    EXPECT_NEAR(e.HorBeamWidth(1480.0, 20000.0).rad(), 0.88 * 1480.0 / (20000.0 * 0.7563042896), 1e-9);
    EXPECT_NEAR(e.VerBeamWidth(1480.0, 20000.0).deg(),
                0.88 * 1480.0 / (20000.0 * 0.7563042896) * 180 / std::numbers::pi, 1e-7);
}

struct SPistonCase
{
    double elemBearing, elemDepression; // element mounting, degrees
    double worldBearing, worldDepression;
    double localBearing, localDepression; // what the element sees
};

TEST(TransducerKinds, FormulaMatchesSincProduct)
{
    // W = 0.1 m, H = 0.05 m at 20 kHz, 1500 m/s; e.g. local (20, 10): sinc(4.18879 sin 20) sinc(2.09440 sin
    // 10) = 0.676217.
    const SPistonCase cases[] = {
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},    {0.0, 0.0, 20.0, 10.0, 20.0, 10.0},
        {45.0, 0.0, 65.0, 0.0, 20.0, 0.0}, {0.0, 30.0, 0.0, 40.0, 0.0, 10.0},
        {0.0, 0.0, 60.0, 0.0, 60.0, 0.0},  {-90.0, 0.0, -120.0, -25.0, -30.0, -25.0},
    };
    ProjectorRectangular e;
    ASSERT_TRUE(e.SetWidth(Length(0.1)));
    ASSERT_TRUE(e.SetHeight(Length(0.05)));
    ASSERT_TRUE(e.SetFrequency(20000.0));
    ASSERT_TRUE(e.Init());
    for (const auto& c : cases)
    {
        ASSERT_TRUE(e.SetAngles(VerAngle(c.elemDepression), HorAngle(c.elemBearing)));
        const double expected =
            PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, c.localBearing, c.localDepression);
        EXPECT_NEAR(e.GetDirectivity(20000.0, 50.0, HorAngle(c.worldBearing), VerAngle(c.worldDepression)),
                    expected, 1e-12)
            << c.worldBearing << " " << c.worldDepression;
    }
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(0.0)));
    EXPECT_NEAR(e.GetDirectivity(20000.0, 1.0, HorAngle(20.0), VerAngle(10.0)), 0.6762166476, 1e-9);
    // A side lobe is negative: local bearing 60 degrees gives -0.128762.
    EXPECT_NEAR(e.GetDirectivity(20000.0, 1.0, HorAngle(60.0), VerAngle(0.0)), -0.1287623598, 1e-9);
    // The frequency argument counts: at 10 kHz the same direction is closer to the axis pattern.
    EXPECT_NEAR(e.GetDirectivity(10000.0, 1.0, HorAngle(60.0), VerAngle(0.0)),
                PistonClosedForm(10000.0, 1500.0, 0.1, 0.05, 60.0, 0.0), 1e-12);
}

TEST(TransducerKinds, FormulaIsZeroBehindTheElement)
{
    ReceiverRectangular e;
    ASSERT_TRUE(e.Init());
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(0.0)));
    EXPECT_EQ(e.GetDirectivity(10000.0, 1.0, HorAngle(0.0), VerAngle(0.0)), 1.0);
    EXPECT_EQ(e.GetDirectivity(10000.0, 1.0, HorAngle(91.0), VerAngle(0.0)), 0.0);
    EXPECT_EQ(e.GetDirectivity(10000.0, 1.0, HorAngle(-150.0), VerAngle(10.0)), 0.0);
    EXPECT_GT(e.GetDirectivity(10000.0, 1.0, HorAngle(90.0), VerAngle(0.0)), 0.0);
    EXPECT_GT(e.GetDirectivity(10000.0, 1.0, HorAngle(0.0), VerAngle(90.0)), 0.0);
    EXPECT_EQ(e.GetDirectivity(10000.0, 1.0, HorAngle(std::nan("")), VerAngle(0.0)), 0.0);
}

TEST(TransducerKinds, TableInterpolatesTheCentreFrequencyPattern)
{
    ProjectorRectangularLut e;
    ASSERT_TRUE(e.SetWidth(Length(0.1)));
    ASSERT_TRUE(e.SetHeight(Length(0.05)));
    ASSERT_TRUE(e.SetFrequency(20000.0));
    ASSERT_TRUE(e.SetAngles(VerAngle(20.0), HorAngle(30.0)));
    ASSERT_TRUE(e.Init());
    // Init leaves the element unrotated until its array places it.
    EXPECT_EQ(e.Depression().deg(), 0.0);
    EXPECT_EQ(e.Bearing().deg(), 0.0);

    // On the 0.1 degree grid the table holds the formula.
    EXPECT_NEAR(e.GetDirectivity(20000.0, 1.0, HorAngle(20.0), VerAngle(0.0)),
                PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 20.0, 0.0), 1e-12);
    // Between grid angles: the mean of the two neighbours at 10.0 and 10.1 degrees.
    const double mid = 0.5 * (PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 10.0, 0.0) +
                              PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 10.1, 0.0));
    EXPECT_NEAR(e.GetDirectivity(20000.0, 1.0, HorAngle(10.05), VerAngle(0.0)), mid, 1e-10);
    // Both tables: local (20, -7.55) is the product of a grid value and a vertical mean.
    const double vmid = 0.5 * (PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 0.0, -7.5) +
                               PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 0.0, -7.6));
    EXPECT_NEAR(e.GetDirectivity(20000.0, 1.0, HorAngle(20.0), VerAngle(-7.55)),
                PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 20.0, 0.0) * vmid, 1e-10);
    // Another frequency gives the centre-frequency value.
    EXPECT_EQ(e.GetDirectivity(35000.0, 1.0, HorAngle(10.05), VerAngle(0.0)),
              e.GetDirectivity(20000.0, 1.0, HorAngle(10.05), VerAngle(0.0)));
    // The ends of the table and beyond.
    EXPECT_NEAR(e.GetDirectivity(20000.0, 1.0, HorAngle(90.0), VerAngle(0.0)),
                PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 90.0, 0.0), 1e-12);
    EXPECT_EQ(e.GetDirectivity(20000.0, 1.0, HorAngle(100.0), VerAngle(0.0)), 0.0);

    // Placed by its array, the table follows the element's orientation.
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(45.0)));
    EXPECT_NEAR(e.GetDirectivity(20000.0, 1.0, HorAngle(65.0), VerAngle(0.0)),
                PistonClosedForm(20000.0, 1500.0, 0.1, 0.05, 20.0, 0.0), 1e-12);
}

TEST(TransducerKinds, UserTableLookup)
{
    // Three entries over -30..30 degrees: step 30.
    ReceiverUser e;
    ASSERT_TRUE(e.SetBeampattern({0.5, 1.0, 0.5}, {0.2, 1.0, 0.2}, Angle(-30.0), Angle(30.0)));
    ASSERT_TRUE(e.Init());
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(0.0)));
    const auto D = [&](double b, double d)
    { return e.GetDirectivity(1234.0, 1.0, HorAngle(b), VerAngle(d)); };
    EXPECT_NEAR(D(15.0, 0.0), 0.75, 1e-12);       // mean of 1 and 0.5, times 1
    EXPECT_NEAR(D(0.0, -15.0), 0.6, 1e-12);       // 1 times the mean of 0.2 and 1
    EXPECT_NEAR(D(-20.0, 0.0), 2.0 / 3.0, 1e-12); // one third of the way from 0.5 to 1
    EXPECT_EQ(D(-31.0, 0.0), 0.0);
    EXPECT_EQ(D(0.0, 31.0), 0.0);
    EXPECT_NEAR(D(30.0, 0.0), 0.5, 1e-12);
    EXPECT_NEAR(D(-30.0, 30.0), 0.5 * 0.2, 1e-12);
    // A mounted element looks its table up in its own angles.
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(-90.0)));
    EXPECT_NEAR(D(-75.0, 0.0), 0.75, 1e-12);
}

TEST(TransducerKinds, UserTableThatCannotBeLookedUpIsRefused)
{
    LogCapture log;
    ProjectorUser e;
    ASSERT_TRUE(e.SetBeampattern({0.5, 1.0, 0.5}, {0.2, 1.0, 0.2}, Angle(-30.0), Angle(30.0)));
    const double inf = std::numeric_limits<double>::infinity();

    EXPECT_FALSE(e.SetBeampattern({1.0}, {1.0}, Angle(-30.0), Angle(30.0)));
    EXPECT_TRUE(log.HasError("User transducer - Beam pattern needs at least two entries (1 given)"));
    EXPECT_FALSE(e.SetBeampattern({}, {}, Angle(-30.0), Angle(30.0)));
    EXPECT_FALSE(e.SetBeampattern({1.0, 1.0, 1.0}, {1.0, 1.0}, Angle(-30.0), Angle(30.0)));
    EXPECT_TRUE(log.HasError("User transducer - Beam pattern tables differ in length (3 != 2)"));
    EXPECT_FALSE(e.SetBeampattern({1.0, 1.0}, {1.0, 1.0, 1.0}, Angle(-30.0), Angle(30.0)));
    EXPECT_FALSE(e.SetBeampattern({1.0, 1.0}, {1.0, 1.0}, Angle(10.0), Angle(10.0)));
    EXPECT_FALSE(e.SetBeampattern({1.0, 1.0}, {1.0, 1.0}, Angle(30.0), Angle(-30.0)));
    EXPECT_EQ(log.Count(eLogType::Error, "must be above minimum angle"), 2);
    EXPECT_FALSE(e.SetBeampattern({1.0, std::nan("")}, {1.0, 1.0}, Angle(-30.0), Angle(30.0)));
    EXPECT_FALSE(e.SetBeampattern({1.0, 1.0}, {inf, 1.0}, Angle(-30.0), Angle(30.0)));
    EXPECT_EQ(log.Count(eLogType::Error, "User transducer - Beam pattern values must be finite"), 2);
    // Above the minimum, but by less than the smallest step between three entries: 5e-324 / 2
    // rounds to 0, so no lookup could place an angle in the table.
    const double tiny = std::numeric_limits<double>::denorm_min();
    EXPECT_FALSE(e.SetBeampattern({1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, Angle(0.0), Angle(tiny)));
    EXPECT_FALSE(e.SetBeampattern({1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, Angle(-tiny), Angle(0.0)));
    EXPECT_EQ(log.Count(eLogType::Error, "is too narrow for 3 entries"), 2);
    // Two entries over the same range keep a step of 5e-324 and are taken.
    ProjectorUser two;
    EXPECT_TRUE(two.SetBeampattern({1.0, 1.0}, {1.0, 1.0}, Angle(0.0), Angle(tiny)));

    // The table installed first is still the one in use.
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(0.0)));
    EXPECT_NEAR(e.GetDirectivity(1.0, 1.0, HorAngle(15.0), VerAngle(0.0)), 0.75, 1e-12);
}

TEST(TransducerKinds, UserElementWithoutTableIsSilent)
{
    ReceiverUser e;
    ASSERT_TRUE(e.SetAngles(VerAngle(0.0), HorAngle(0.0)));
    EXPECT_EQ(e.GetDirectivity(1.0, 1.0, HorAngle(0.0), VerAngle(0.0)), 0.0);
    EXPECT_EQ(e.Width().m(), 0.01);
}

} // namespace

// The reverberation asks for directivity toward a bearing held as a unit horizontal vector. Every kind
// must give what the angle form gives for the same direction, mounted at an attitude with roll, pitch
// and yaw, including directions outside the pattern (0) and behind the element.
TEST(TransducerKinds, DirectivityTowardAVectorEqualsTheAngleForm)
{
    ProjectorOmni omni;
    ReceiverRectangular formula;
    ReceiverRectangularLut table;
    ReceiverUser user;
    ASSERT_TRUE(
        user.SetBeampattern({0.1, 0.5, 1.0, 0.5, 0.2}, {0.3, 0.6, 1.0, 0.6, 0.3}, Angle(-60.0), Angle(60.0)));
    for (Transducer* e : std::initializer_list<Transducer*>{&formula, &table})
    {
        ASSERT_TRUE(e->SetWidth(Length(0.1)));
        ASSERT_TRUE(e->SetHeight(Length(0.05)));
    }
    ASSERT_TRUE(table.SetFrequency(20000.0));
    for (Transducer* e : std::initializer_list<Transducer*>{&omni, &formula, &table, &user})
    {
        ASSERT_TRUE(e->Init());
        ASSERT_TRUE(e->SetAngles(VerAngle(12.0), HorAngle(-70.0), Angle(3.0), Angle(-5.0), Angle(25.0)));
        int nonZero = 0;
        for (double b = -180.0; b <= 180.0; b += 7.5)
        {
            for (double d = -89.0; d <= 89.0; d += 8.9)
            {
                const double rad = b * std::numbers::pi / 180.0;
                const Eigen::Vector2d horizontal(std::cos(rad), std::sin(rad));
                const double angleForm = e->GetDirectivity(20000.0, 10.0, HorAngle(b), VerAngle(d));
                EXPECT_NEAR(e->GetDirectivityToward(20000.0, 10.0, horizontal, VerAngle(d)), angleForm, 1e-12)
                    << e->Name() << " at bearing " << b << ", depression " << d;
                nonZero += angleForm != 0.0;
            }
        }
        // The grid reaches into the pattern, not only the zeros outside it.
        EXPECT_GT(nonZero, 10) << e->Name();
    }
}

// A kind that gives only the angle form still answers the vector form through the bearing angle.
TEST(TransducerKinds, DirectivityTowardAVectorFallsBackToTheAngle)
{
    class BearingEcho : public Transducer
    {
    public:
        std::string Name() const override { return "Echo"; }
        eTransducerType Type() const override { return eTransUser; }
        bool Init() override { return true; }
        double GetDirectivity(double, double, const HorAngle& bearing,
                              const VerAngle& depression) const override
        {
            return bearing.deg() + 1000.0 * depression.deg();
        }
    };
    const BearingEcho e;
    const Transducer& t = e;
    // Bearing 120 degrees, depression 2 degrees: 120 + 2000.
    const double rad = 120.0 * std::numbers::pi / 180.0;
    EXPECT_NEAR(
        t.GetDirectivityToward(1.0, 1.0, Eigen::Vector2d(std::cos(rad), std::sin(rad)), VerAngle(2.0)),
        2120.0, 1e-9);
}
