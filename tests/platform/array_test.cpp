// Transducer arrays: single, linear and user layouts, placement from the platform pose, side, access.
#include "platform/Arrays.h"
#include "platform/TransducerKinds.h"

#include "ElementLists.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
using namespace talv;
using Eigen::Vector3d;
using talv::test::LogCapture;

using talv::test::MakeElements;

// A 4 x 1 receiver array with 0.5 m spacing at (0, 0, 10), laid out at a mounting bearing.
std::unique_ptr<ReceiverArrayLinear> FourInARow(double bearing)
{
    // The counts are not set: an array starts as a single row of all its elements, here 4 x 1.
    auto a = std::make_unique<ReceiverArrayLinear>(MakeElements<ReceiverRectangularLut>(4));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(a->SetElemHorSpacing(0.5));
    EXPECT_TRUE(a->SetPosition(Vector3d(0.0, 0.0, 10.0)));
    // This overload, with a VerAngle and a HorAngle, sets how the array is mounted; the one with
    // three plain Angles sets the platform's roll, pitch and yaw. The mounting must be set before
    // Init, which lays the elements out from it, and Update then places them in the world.
    EXPECT_TRUE(a->SetAngles(VerAngle(0.0), HorAngle(bearing)));
    EXPECT_TRUE(a->Init());
    EXPECT_TRUE(a->Update());
    return a;
}

TEST(Array, LinearStarboardLayout)
{
    LogCapture log;
    const auto a = FourInARow(-90.0);
    EXPECT_EQ(a->Name(), "Linear");
    EXPECT_EQ(a->NumElem(), 4u);
    EXPECT_EQ(a->NumElemHor(), 4u);
    EXPECT_EQ(a->NumElemVer(), 1u);
    // The row is centred on the array's position: element i lies at (i - 1.5) * 0.5 m, so the
    // outer ones are at -0.75 and 0.75.
    const double xs[] = {-0.75, -0.25, 0.25, 0.75};
    const Eigen::MatrixXd local = a->GetAllLocalElemPos();
    ASSERT_EQ(local.rows(), 4);
    ASSERT_EQ(local.cols(), 3);
    for (int i = 0; i < 4; ++i)
    {
        // Local places are offsets from the array's centre; the world position below adds the
        // depth of 10 m.
        EXPECT_TRUE(local.row(i).isApprox(Eigen::RowVector3d(xs[i], 0.0, 0.0), 1e-12)) << i;
        EXPECT_TRUE(a->GetTransducer(i)->Position().isApprox(Vector3d(xs[i], 0.0, 10.0), 1e-12)) << i;
        // Every element faces starboard (bearing -90 in the rotation frame is -y).
        EXPECT_TRUE(a->GetTransducer(i)->NormalWorld().isApprox(Vector3d(0.0, -1.0, 0.0), 1e-12));
    }
    // The log numbers elements from 1, so #1 is element 0 and #4 is element 3.
    EXPECT_EQ(log.Count(eLogType::Normal, "Receiver element #1 position: (-0.750, "), 1);
    EXPECT_EQ(log.Count(eLogType::Normal, "Receiver element #4 position: (0.750, "), 1);
    // 1 cm elements at 10 kHz: 13.2 rad = 756.30 degrees.
    EXPECT_TRUE(log.Has(eLogType::Normal, "Receiver beamwidths: horizontal = 756.30°, vertical = 756.30°"));
}

// At bearing 90 the row's axis points to -x, so without the reversal element 0 would lie at x =
// 0.75. With it the places are the same as for the starboard array.
TEST(Array, LinearPortLayoutIsReversedToKeepElementZeroAft)
{
    const auto a = FourInARow(90.0);
    const double xs[] = {-0.75, -0.25, 0.25, 0.75};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(a->LocalPositions()[i].isApprox(Vector3d(xs[i], 0.0, 0.0), 1e-12)) << i;
        EXPECT_TRUE(a->GetTransducer(i)->Position().isApprox(Vector3d(xs[i], 0.0, 10.0), 1e-12)) << i;
    }
}

TEST(Array, EveryPortLookingBearingPutsElementZeroAft)
{
    // The grid's horizontal axis is (-sin b, cos b, 0); element 0 starts at -0.75 m along it, and the
    // layout is reversed exactly when sin b > 0.
    struct SCase
    {
        double bearing;
        bool reversed;
    };
    // Bearings 0 and 180 are the edges where the sine is zero. In double precision std::sin of pi
    // is about 1.2e-16, a little above zero, yet 180 must not be reversed, so a bare sign test on
    // that sine would fail here. 270 and 450 must behave as -90 and 90.
    const SCase cases[] = {{-90.0, false}, {-95.0, false},  {-30.0, false}, {0.0, false},
                           {90.0, true},   {95.0, true},    {30.0, true},   {179.0, true},
                           {180.0, false}, {-180.0, false}, {270.0, false}, {450.0, true}};
    for (const auto& c : cases)
    {
        const auto a = FourInARow(c.bearing);
        const double b = c.bearing * (std::numbers::pi / 180.0);
        const Vector3d axis(-std::sin(b), std::cos(b), 0.0);
        // For bearing 30 the axis is (-0.5, 0.866, 0) and the row is reversed, so element 0 is
        // expected at 0.75 times it, (-0.375, 0.650, 0).
        const Vector3d expected0 = (c.reversed ? 0.75 : -0.75) * axis;
        EXPECT_TRUE(a->LocalPositions()[0].isApprox(expected0, 1e-12)) << c.bearing;
        // With a sine near zero the row lies athwart, x is about 0 for every element, and "aft"
        // has no meaning.
        if (std::abs(std::sin(b)) > 1e-9)
        {
            EXPECT_LT(a->LocalPositions()[0].x(), 0.0) << c.bearing; // side-looking: element 0 aft
        }
    }
}

// A flat face must stay flat: whatever the mounting and the pose, each element's offset from the
// centre stays at right angles to its normal and keeps its length. This catches a rotation applied
// to the positions but not to the normals, or in another order.
TEST(Array, DepressedTwoRowArrayKeepsOffsetsPerpendicularToNormals)
{
    struct SPose
    {
        double roll, pitch, yaw;
    };
    // Level, pitch alone, roll alone, and two poses that combine all three, where the order of the
    // rotations matters.
    const SPose poses[] = {{0, 0, 0}, {0, 5, 0}, {10, 0, 0}, {-7, 12, 33}, {3, -20, -140}};
    for (double bearing : {-90.0, 90.0, 0.0, 37.0})
    {
        ProjectorArrayLinear a(MakeElements<ProjectorRectangular>(8));
        ASSERT_TRUE(a.SetNumElem(4, 2));
        ASSERT_TRUE(a.SetElemHorSpacing(0.5));
        ASSERT_TRUE(a.SetElemVerSpacing(0.3));
        const Vector3d centre(4.0, -2.0, 30.0);
        ASSERT_TRUE(a.SetPosition(centre));
        ASSERT_TRUE(a.SetAngles(VerAngle(30.0), HorAngle(bearing)));
        // One layout serves all poses of the loop below: a new platform attitude needs Update but
        // no new Init.
        ASSERT_TRUE(a.Init());
        for (const auto& p : poses)
        {
            ASSERT_TRUE(a.SetAngles(Angle(p.roll), Angle(p.pitch), Angle(p.yaw)));
            ASSERT_TRUE(a.Update());
            for (std::uint64_t i = 0; i < 8; ++i)
            {
                const auto e = a.GetTransducer(i);
                const Vector3d offset = e->Position() - centre;
                // The dot product is zero exactly when the offset lies in the plane of the
                // element's face.
                EXPECT_NEAR(offset.dot(e->NormalWorld()), 0.0, 1e-12)
                    << "bearing " << bearing << " element " << i << " pose " << p.roll << " " << p.pitch
                    << " " << p.yaw;
                // The offset keeps its length: 0.25 or 0.75 along the row, 0.15 across the rows.
                const double along = (i % 4 == 0 || i % 4 == 3) ? 0.75 : 0.25;
                // Elements are numbered along the row first, so i % 4 is the place in the row.
                // Element 5 is second in its row: hypot(0.25, 0.15) = 0.292 m. Element 0 is at an
                // end: hypot(0.75, 0.15) = 0.765 m.
                EXPECT_NEAR(offset.norm(), std::hypot(along, 0.15), 1e-12);
            }
        }
    }
    // Level, no yaw, facing starboard with 30 degrees depression: the normal points down (z > 0) and the
    // second row lies 0.3 m further down the tilted face, leaning back to port: (0, sin 30, cos 30) * 0.3.
    ReceiverArrayLinear a(MakeElements<ReceiverOmni>(4));
    ASSERT_TRUE(a.SetNumElem(2, 2));
    ASSERT_TRUE(a.SetElemHorSpacing(0.5));
    ASSERT_TRUE(a.SetElemVerSpacing(0.3));
    ASSERT_TRUE(a.SetPosition(Vector3d::Zero()));
    ASSERT_TRUE(a.SetAngles(VerAngle(30.0), HorAngle(-90.0)));
    ASSERT_TRUE(a.Init());
    // No platform attitude has been set, so this relies on a new array starting level and without
    // yaw.
    ASSERT_TRUE(a.Update());
    const auto e0 = a.GetTransducer(0);
    EXPECT_TRUE(
        e0->NormalWorld().isApprox(Vector3d(0.0, -std::cos(30 * (std::numbers::pi / 180.0)), 0.5), 1e-12));
    // With two elements in a row, element 2 stands in the second row behind element 0 of the
    // first. The difference cancels the centre and the offset along the row, leaving the step
    // between rows, (0, 0.15, 0.260).
    const Vector3d rowStep = a.GetTransducer(2)->Position() - e0->Position();
    EXPECT_TRUE(rowStep.isApprox(0.3 * Vector3d(0.0, 0.5, std::cos(30 * (std::numbers::pi / 180.0))), 1e-12));
}

TEST(Array, PlatformPoseMovesElements)
{
    // Yaw 90: the starboard row along x turns to lie along y.
    auto a = FourInARow(-90.0);
    // Moving the platform after the layout takes just Update; the local places from Init stay in
    // use.
    ASSERT_TRUE(a->SetPosition(Vector3d(100.0, 50.0, 20.0)));
    ASSERT_TRUE(a->SetAngles(Angle(0.0), Angle(0.0), Angle(90.0)));
    ASSERT_TRUE(a->Update());
    // The yaw turns the local offset (-0.75, 0, 0) into (0, -0.75, 0), hence y = 50 - 0.75 =
    // 49.25.
    EXPECT_TRUE(a->GetTransducer(0)->Position().isApprox(Vector3d(100.0, 49.25, 20.0), 1e-12));
    EXPECT_TRUE(a->GetTransducer(0)->NormalWorld().isApprox(Vector3d(1.0, 0.0, 0.0), 1e-12));
    // The world bearing adds the yaw to the mounting: -90 + 90 = 0.
    EXPECT_DOUBLE_EQ(a->GetTransducer(0)->BearingWorld().deg(), 0.0);

    // A pose inside a ping, pitched 10 degrees: a positive pitch puts the nose down and the tail up, so
    // the aft element (-0.75, 0, 0) rises (z down): z = -0.75 sin 10.
    const Vector3d p = a->GetTempPosition(Vector3d(1.0, 2.0, 3.0), Angle(0.0), Angle(10.0), Angle(0.0), 0);
    EXPECT_TRUE(p.isApprox(Vector3d(1.0 - 0.75 * std::cos(10 * (std::numbers::pi / 180.0)), 2.0,
                                    3.0 - 0.75 * std::sin(10 * (std::numbers::pi / 180.0))),
                           1e-12));
    const Eigen::Matrix3d R = math::RotationMatrixBodyToWorld(Angle(0.0), Angle(10.0), Angle(0.0));
    // Compared exactly, not approximately: the overload with angles must give the very same
    // numbers as the one that takes the finished rotation matrix.
    EXPECT_EQ(a->GetTempPosition(Vector3d(1.0, 2.0, 3.0), R, 0), p);
    // Nothing changed.
    EXPECT_TRUE(a->GetTransducer(0)->Position().isApprox(Vector3d(100.0, 49.25, 20.0), 1e-12));

    LogCapture log;
    // An index past the end gives back the position passed in, with an error. The message counts
    // from 1, so index 4 is reported as element 5.
    EXPECT_EQ(a->GetTempPosition(Vector3d(1.0, 2.0, 3.0), Angle(0.0), Angle(0.0), Angle(0.0), 4),
              Vector3d(1.0, 2.0, 3.0));
    EXPECT_TRUE(log.HasError("Receiver array - Accessing 5 of 4 elements"));
}

// Mounting angles are stored at once but handed to the elements by Init. Update alone must leave
// the old depression of 0 in place.
TEST(Array, NewMountingAnglesReachElementsAtTheNextInit)
{
    auto a = FourInARow(-90.0);
    ASSERT_TRUE(a->SetAngles(VerAngle(20.0), HorAngle(-90.0)));
    ASSERT_TRUE(a->Update());
    EXPECT_EQ(a->GetTransducer(3)->Depression().deg(), 0.0);
    ASSERT_TRUE(a->Init());
    ASSERT_TRUE(a->Update());
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(a->GetTransducer(i)->Depression().deg(), 20.0);
}

TEST(Array, LinearCountsAndSpacings)
{
    LogCapture log;
    ReceiverArrayLinear a(MakeElements<ReceiverOmni>(6));
    EXPECT_TRUE(a.SetNumElem(2, 3));
    EXPECT_EQ(a.NumElemHor(), 2u);
    EXPECT_EQ(a.NumElemVer(), 3u);
    // A refused pair of counts must leave the accepted 2 x 3 as it was, which the check after the
    // refusals confirms.
    EXPECT_FALSE(a.SetNumElem(2, 2));
    EXPECT_TRUE(log.HasError("Transducer array - number of elements incorrect: 2 x 2 != 6"));
    EXPECT_FALSE(a.SetNumElem(6, 0));
    EXPECT_FALSE(a.SetNumElem(3074457345618258603ull, 6)); // the product wraps to 2 in 64 bits
    EXPECT_EQ(a.NumElemHor(), 2u);

    EXPECT_DOUBLE_EQ(a.ElemHorSpacing(), 1.0);
    EXPECT_DOUBLE_EQ(a.ElemVerSpacing(), 1.0);
    EXPECT_FALSE(a.SetElemHorSpacing(0.0));
    EXPECT_FALSE(a.SetElemVerSpacing(-1.0));
    // The horizontal and the vertical spacing share one text, so the two refusals count as 2. Zero
    // is refused as well as a negative value.
    EXPECT_EQ(log.Count(eLogType::Error, "Receiver array - element spacing must be > 0"), 2);
    // The spacing can be given as a Length or as a plain number in metres; both end in the same
    // field.
    EXPECT_TRUE(a.SetElemVerSpacing(Length(0.2)));
    EXPECT_DOUBLE_EQ(a.ElemVerSpacing(), 0.2);

    ProjectorArrayLinear p(MakeElements<ProjectorOmni>(2));
    EXPECT_FALSE(p.SetElemHorSpacing(-0.1));
    // The projector array words the same refusal with its own role, so a log shows which side of
    // the sonar is meant.
    EXPECT_TRUE(log.HasError("Projector array - element spacing must be > 0"));
}

TEST(Array, ElementsWiderThanTheirSpacingAreWarnedAbout)
{
    LogCapture log;
    ReceiverArrayLinear a(MakeElements<ReceiverRectangular>(3));
    // The width reaches element 0 alone, and that is enough for the warning: 0.6 m is wider than
    // the 0.5 m spacing. The height was not touched, so the second warning must stay away.
    ASSERT_TRUE(a.SetWidth(Length(0.6)));
    ASSERT_TRUE(a.SetElemHorSpacing(0.5));
    ASSERT_TRUE(a.Init());
    EXPECT_TRUE(log.HasWarning("Element spacing < element width"));
    EXPECT_FALSE(log.HasWarning("Element spacing < element height"));
}

TEST(Array, SideFromMountingAngles)
{
    struct SCase
    {
        double bearing, depression;
        eSonarSide side;
    };
    // Both angles count: bearing -90 is starboard at 30 degrees of depression but not at 90, and
    // bearing 0 goes from forward to downward. Bearing 90 gives eSideAngles and not eSidePort.
    const SCase cases[] = {{-90.0, 30.0, eSideStarboard}, {-90.0, 90.0, eSideAngles},
                           {0.0, 90.0, eSideDownward},    {0.0, 20.0, eSideForward},
                           {45.0, 0.0, eSideAngles},      {90.0, 10.0, eSideAngles}};
    ProjectorArraySingle a(MakeElements<ProjectorOmni>(1));
    EXPECT_EQ(a.Side(), eSideForward); // stored 4 and mounted at bearing 0, depression 0
    for (const auto& c : cases)
    {
        // No Init is needed in between: the side follows the mounting angles as soon as they are
        // set.
        ASSERT_TRUE(a.SetAngles(VerAngle(c.depression), HorAngle(c.bearing)));
        EXPECT_EQ(a.Side(), c.side) << c.bearing << " " << c.depression;
    }
    // A side set outright wins over the angles, which are still the last case's 90 and 10 and gave
    // eSideAngles a moment ago.
    a.SetSide(eSidePort);
    EXPECT_EQ(a.Side(), eSidePort);
}

TEST(Array, AccessOutOfRangeAndWrongRole)
{
    LogCapture log;
    ProjectorArrayUser a(MakeElements<ProjectorOmni>(3));
    // Indices count from 0 and the message from 1: index 5 is reported as element 6 of 3.
    // GetProjector and the index operator keep the same rule and also return null.
    EXPECT_EQ(a.GetTransducer(5), nullptr);
    EXPECT_TRUE(log.HasError("Projector array - Accessing 6 of 3 elements"));
    EXPECT_EQ(a.GetProjector(3), nullptr);
    EXPECT_TRUE(log.HasError("Projector array - Accessing 4 of 3 elements"));
    EXPECT_NE(a[2], nullptr);
    // The same shared element, not a copy of it.
    EXPECT_EQ(a.First(), a.GetTransducer(0));

    ReceiverArraySingle r(MakeElements<ReceiverOmni>(1));
    EXPECT_EQ(r[1], nullptr);
    EXPECT_TRUE(log.HasError("Receiver array - Accessing 2 of 1 elements"));

    // A receiver element in a projector array is no projector: null without a message.
    TransducerList mixed = MakeElements<ProjectorOmni>(1);
    mixed.push_back(std::make_shared<ReceiverOmni>());
    ProjectorArrayUser m(mixed);
    // Earlier accesses have already logged errors, so silence is shown by the log not growing
    // rather than by its being empty.
    const std::size_t before = log.Size();
    EXPECT_EQ(m.GetProjector(1), nullptr);
    EXPECT_EQ(log.Size(), before);
    EXPECT_EQ(m.Type(), eTransOmni);
}

TEST(Array, SourceLevelForEveryElement)
{
    LogCapture log;
    ProjectorArrayLinear a(MakeElements<ProjectorOmni>(3));
    ASSERT_TRUE(a.SetSLdB(120.0));
    // 120 dB is 10^(120 / 20) = 1e6 on the linear scale, and each projector must have received it.
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a.GetProjector(i)->GetSL(), 1e6, 1e-6);
    EXPECT_NEAR(a.GetSLdB(), 120.0, 1e-12);
    ASSERT_TRUE(a.SetSL(2000.0));
    // 0 dB is refused. The single message shows that the refusal is not repeated for each of the
    // three elements, and the checks below that the linear level of 2000 stays in force
    // everywhere.
    EXPECT_FALSE(a.SetSLdB(0.0));
    EXPECT_EQ(log.Count(eLogType::Error, "Source - SL out of bounds"), 1);
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(a.GetProjector(i)->GetSL(), 2000.0);
    EXPECT_EQ(a.GetSL(), 2000.0);
}

// Frequency, bandwidth, width and height set on the array go to element 0 and are read back from
// it. The other elements keep their defaults, 10000 Hz and 0.01 m, so code that needs a value on
// every element cannot rely on these setters. The source level differs: it goes to all.
TEST(Array, FirstElementAnswersForTheArray)
{
    ReceiverArrayLinear a(MakeElements<ReceiverRectangular>(2));
    ASSERT_TRUE(a.SetFrequency(25000.0));
    ASSERT_TRUE(a.SetBandwidth(5000.0));
    EXPECT_EQ(a.Frequency(), 25000.0);
    EXPECT_EQ(a.Bandwidth(), 5000.0);
    EXPECT_EQ(a.GetTransducer(1)->Frequency(), 10000.0);
    double lower = 0.0;
    double upper = 0.0;
    ASSERT_TRUE(a.FreqLimits(lower, upper));
    // The band is centred on the frequency: 25000 - 5000 / 2 and 25000 + 5000 / 2.
    EXPECT_EQ(lower, 22500.0);
    EXPECT_EQ(upper, 27500.0);
    ASSERT_TRUE(a.SetWidth(Length(0.2)));
    ASSERT_TRUE(a.SetHeight(Length(0.1)));
    EXPECT_EQ(a.Width().m(), 0.2);
    EXPECT_EQ(a.Height().m(), 0.1);
    EXPECT_EQ(a.GetTransducer(1)->Width().m(), 0.01);
    ASSERT_TRUE(a.Init());
    // 0.88 * 1500 / (25000 * 0.2) = 0.264 rad
    EXPECT_NEAR(a.HorBeamWidth().rad(), 0.264, 1e-12);
    // Half the size gives twice the width: 0.88 * 1500 / (25000 * 0.1) = 0.528 rad.
    EXPECT_NEAR(a.VerBeamWidth().rad(), 0.528, 1e-12);
    EXPECT_EQ(a.GetAngles().first.deg(), 0.0);
}

TEST(Array, SingleArrayKeepsItsFirstElement)
{
    LogCapture log;
    TransducerList three = MakeElements<ProjectorOmni>(3);
    // Keeps a second pointer to the element, so that the test sees what the array does to it.
    const auto first = three.front();
    ProjectorArraySingle a(three);
    EXPECT_TRUE(log.HasWarning("Single projector passed an array of 3 elements"));
    EXPECT_EQ(a.Name(), "Single");
    EXPECT_EQ(a.NumElem(), 1u);
    EXPECT_EQ(a.First(), first);
    ASSERT_TRUE(a.SetPosition(Vector3d(5.0, 6.0, 7.0)));
    ASSERT_TRUE(a.SetAngles(VerAngle(10.0), HorAngle(90.0)));
    ASSERT_TRUE(a.Init());
    ASSERT_TRUE(a.Init()); // a second layout replaces the first
    ASSERT_TRUE(a.Update());
    // One row of zeros, as a single element sits at the array's centre. A second Init that added
    // to the layout instead of replacing it would give two rows.
    EXPECT_EQ(a.GetAllLocalElemPos(), Eigen::MatrixXd::Zero(1, 3));
    EXPECT_EQ(first->Position(), Vector3d(5.0, 6.0, 7.0));
    EXPECT_EQ(first->Depression().deg(), 10.0);
    EXPECT_EQ(first->Bearing().deg(), 90.0);

    ReceiverArraySingle r(MakeElements<ReceiverOmni>(2));
    EXPECT_TRUE(log.HasWarning("Single receiver passed an array of 2 elements"));
}

TEST(Array, UpdateBeforeLayoutIsRefused)
{
    LogCapture log;
    ReceiverArrayUser a(MakeElements<ReceiverOmni>(2));
    EXPECT_FALSE(a.Update());
    EXPECT_EQ(log.Count(eLogType::Error), 1);
    ReceiverArraySingle empty(TransducerList{});
    EXPECT_FALSE(empty.Init());
    EXPECT_EQ(empty.Type(), eTransInvalid);
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Width().m(), 0.0);
}

TEST(Array, UserArrayTakesElementPlacesAsGiven)
{
    LogCapture log;
    TransducerList elements = MakeElements<ProjectorOmni>(2);
    // For a user array these are places and angles relative to the array, and they have to be on
    // the elements before Init takes them over.
    elements[0]->SetPosition(Vector3d(1.0, 2.0, 3.0));
    elements[0]->SetAngles(VerAngle(10.0), HorAngle(-90.0));
    elements[1]->SetPosition(Vector3d(-1.0, 0.0, 0.5));
    elements[1]->SetAngles(VerAngle(0.0), HorAngle(90.0));
    ProjectorArrayUser a(elements);
    EXPECT_EQ(a.Name(), "User");
    EXPECT_DOUBLE_EQ(a.ElemHorSpacing(), 1.0);
    EXPECT_FALSE(a.SetElemHorSpacing(0.0));
    EXPECT_TRUE(log.HasError("Projector array - element spacing must be > 0"));
    // The spacing is checked and stored as in a linear array but moves nothing: the positions
    // logged after Init are those given above.
    EXPECT_TRUE(a.SetElemHorSpacing(0.25));
    EXPECT_EQ(a.ElemHorSpacing(), 0.25);
    // Mounting angles of a user array play no part.
    ASSERT_TRUE(a.SetAngles(VerAngle(45.0), HorAngle(45.0)));
    ASSERT_TRUE(a.SetPosition(Vector3d(10.0, 20.0, 30.0)));
    ASSERT_TRUE(a.Init());
    EXPECT_TRUE(
        log.Has(eLogType::Normal,
                "Projector element #1 position: (1.000, 2.000, 3.000)m, 10.0° depression, -90.0° bearing"));
    EXPECT_TRUE(
        log.Has(eLogType::Normal,
                "Projector element #2 position: (-1.000, 0.000, 0.500)m, 0.0° depression, 90.0° bearing"));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Projector beamwidths: horizontal = 180.00°, vertical = 180.00°"));

    // The three-angle overload again, so this turns the platform and leaves the mounting alone.
    ASSERT_TRUE(a.SetAngles(Angle(0.0), Angle(0.0), Angle(90.0)));
    ASSERT_TRUE(a.Update());
    // Yaw 90 turns (1, 2, 3) into (-2, 1, 3).
    EXPECT_TRUE(elements[0]->Position().isApprox(Vector3d(8.0, 21.0, 33.0), 1e-12));
    // The depression without "World" in its name stays relative to the array, while the world
    // bearing takes in the yaw: -90 + 90 = 0.
    EXPECT_EQ(elements[0]->Depression().deg(), 10.0);
    EXPECT_DOUBLE_EQ(elements[0]->BearingWorld().deg(), 0.0);
    // The local places are what Init stored; the pose must not change them.
    EXPECT_TRUE(a.GetAllLocalElemPos().row(1).isApprox(Eigen::RowVector3d(-1.0, 0.0, 0.5)));
}

TEST(Array, PatternTablesGoToEveryElementOrTheSetUpFails)
{
    LogCapture log;
    ReceiverArrayUser a(MakeElements<ReceiverUser>(2));
    EXPECT_TRUE(a.SetBeampattern({1.0, 0.5}, {1.0, 0.5}, Angle(0.0), Angle(10.0)));
    // A table needs more than one point, and the next line shows that both tables must have the
    // same length.
    EXPECT_FALSE(a.SetBeampattern({1.0}, {1.0}, Angle(0.0), Angle(10.0)));
    EXPECT_FALSE(a.SetBeampattern({1.0, 0.5, 0.2}, {1.0, 0.5}, Angle(0.0), Angle(10.0)));
    EXPECT_EQ(log.Count(eLogType::Error), 2); // the first element refuses, the second is not asked
    // Other kinds accept and ignore a table.
    ReceiverArrayLinear l(MakeElements<ReceiverOmni>(2));
    // Even a one-point table with an empty partner passes here, because omnidirectional elements
    // do not look at it.
    EXPECT_TRUE(l.SetBeampattern({1.0}, {}, Angle(0.0), Angle(0.0)));
}

TEST(Array, ModelText)
{
    struct SCase
    {
        const char* text;
        bool ok;
        eArrayType array;
        eTransducerType element;
        const char* error;
    };
    // The words are matched without regard to case. The text is split at the first blank, so a
    // double blank leaves the second word with a blank in front, and " Rectangular" is refused and
    // quoted that way.
    const SCase cases[] = {
        {"Linear Rectangular", true, eArrayLinear, eTransRectangular, ""},
        {"single omni", true, eArraySingle, eTransOmni, ""},
        {"SINGLE Omnidirectional", true, eArraySingle, eTransOmni, ""},
        {"User user", true, eArrayUser, eTransUser, ""},
        {"Linear", false, eArrayInvalid, eTransInvalid, "Invalid projector string of Linear"},
        {"Circular Rectangular", false, eArrayInvalid, eTransInvalid,
         "Invalid projector array type of Circular specified"},
        {"Linear Piston", false, eArrayInvalid, eTransInvalid,
         "Invalid projector element type of Piston specified"},
        {"Linear  Rectangular", false, eArrayInvalid, eTransInvalid,
         "Invalid projector element type of  Rectangular specified"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // Both start out valid, so the checks for invalid values below show that a refusal really
        // overwrote them.
        eArrayType array = eArraySingle;
        eTransducerType element = eTransOmni;
        const bool ok = DetermineTransducerArrayType(c.text, "projector", array, element);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(array, c.array) << c.text;
            EXPECT_EQ(element, c.element) << c.text;
            EXPECT_EQ(TransducerArrayToString(array, element).size() > 0, true);
        }
        else
        {
            EXPECT_TRUE(log.HasError(c.error)) << c.text;
            // With a single word the test leaves open what the two outputs hold and checks just
            // the return value and the error.
            if (std::string(c.text) != "Linear")
            {
                EXPECT_EQ(array, eArrayInvalid) << c.text;
                EXPECT_EQ(element, eTransInvalid) << c.text;
            }
        }
    }
    EXPECT_EQ(TransducerArrayToString(eArrayLinear, eTransRectangular), "Linear Rectangular");
    // The full name is written for what may be read as "omni", and the parser accepts that full
    // name too, so the text can be read back.
    EXPECT_EQ(TransducerArrayToString(eArraySingle, eTransOmni), "Single Omnidirectional");
    EXPECT_EQ(TransducerArrayToString(eArrayUser, eTransUser), "User User");
    // An invalid element has an empty name, but the blank between the two words stays.
    EXPECT_EQ(TransducerArrayToString(eArraySingle, eTransInvalid), "Single ");
}

} // namespace
