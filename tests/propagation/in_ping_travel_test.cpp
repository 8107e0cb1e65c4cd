// Two-way travel record: the source leg and the receiver leg evaluated at their end points, and the sum of
// their travel times.
#include "propagation/InPingTravel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talv
{
namespace
{

TEST(InPingTravel, StraightLegsAddTheirTimes)
{
    // Tabulated rays off: each leg is the straight line between its end points at the table's speed.
    Eigenrays table;
    table.SetIsUsingEigenrays(false);
    ASSERT_TRUE(table.SetSoundSpeed(Speed(1480.0)));
    const Eigen::Vector3d projector(0, 0, 10);
    const Eigen::Vector3d receiver(3, 4, 10);
    const Eigen::Vector3d point(30, 40, 10);
    const Eigenrays::Iterator out = table.FindClosest(projector, point, 0);
    const Eigenrays::Iterator back = table.FindClosest(receiver, point, 0);

    const SInPingTravel travel = InPingTravel(nullptr, out, back, point, 7);
    // Source leg 50 m (30-40-50), receiver leg 45 m (27-36-45).
    EXPECT_DOUBLE_EQ(travel.m_Source.m_PathLength, 50.0);
    EXPECT_DOUBLE_EQ(travel.m_Receiver.m_PathLength, 45.0);
    EXPECT_DOUBLE_EQ(travel.m_Source.m_TravelTime, 50.0 / 1480.0);
    EXPECT_DOUBLE_EQ(travel.m_Receiver.m_TravelTime, 45.0 / 1480.0);
    EXPECT_DOUBLE_EQ(travel.m_TravelTime, 95.0 / 1480.0);
    EXPECT_DOUBLE_EQ(travel.m_Source.m_Amplitude, 1.0 / 50.0);
    EXPECT_DOUBLE_EQ(travel.m_Receiver.m_Amplitude, 1.0 / 45.0);
    // Both legs look from their element towards the point: bearing atan2(4, 3).
    EXPECT_DOUBLE_EQ(travel.m_Source.m_Bearing.rad(), std::atan2(4.0, 3.0));
    EXPECT_DOUBLE_EQ(travel.m_Receiver.m_Bearing.rad(), std::atan2(4.0, 3.0));
}

TEST(InPingTravel, EachLegTakesTheRayItsIteratorPointsAt)
{
    // One row at 10 m depth, columns at 10 m and 20 m; every cell holds two rays of the same length
    // (a direct one of amplitude 0.1 and a weaker one of amplitude 0.02 with an extra 5 ms).
    Eigenrays table;
    ASSERT_TRUE(table.Resize(2, 1));
    ASSERT_TRUE(table.SetRanges(Length(10.0), Length(10.0)));
    ASSERT_TRUE(table.SetDepths(Length(10.0), Length(1.0)));
    for (std::uint64_t column = 0; column < 2; ++column)
    {
        const double range = 10.0 * static_cast<double>(column + 1);
        for (int k = 0; k < 2; ++k)
        {
            SEigenray e;
            e.m_SourcePos = {0, 0, 10};
            e.m_ReceiverRange = range;
            e.m_ReceiverDepth = 10;
            e.m_PathLength = range;
            e.m_TravelTime = range / 1500.0 + (k == 0 ? 0.0 : 0.005);
            e.m_Amplitude = k == 0 ? 0.1 : 0.02;
            e.m_SoundSpeed = 1500.0;
            table(0, column, 0).push_back(e);
        }
    }
    const Eigen::Vector3d element(0, 0, 10);
    const Eigen::Vector3d point(15, 0, 10); // halfway between the columns
    Eigenrays::Iterator out = table.FindClosest(element, point, 0);
    Eigenrays::Iterator back = table.FindClosest(element, point, 0);
    ASSERT_EQ(out.m_Count, 2u);
    out.m_Current = 0;
    back.m_Current = 1;

    const SInPingTravel travel = InPingTravel(nullptr, out, back, point, 0);
    // Halfway: the means of the two columns' values, 15 m / 1500 m/s plus the ray's own extra time.
    EXPECT_DOUBLE_EQ(travel.m_Source.m_Amplitude, 0.1);
    EXPECT_DOUBLE_EQ(travel.m_Receiver.m_Amplitude, 0.02);
    EXPECT_DOUBLE_EQ(travel.m_Source.m_TravelTime, 0.01);
    EXPECT_DOUBLE_EQ(travel.m_Receiver.m_TravelTime, 0.015);
    EXPECT_DOUBLE_EQ(travel.m_TravelTime, 0.025);
}

TEST(InPingTravel, LegWithoutTableCountsAsNoRay)
{
    Eigenrays table;
    table.SetIsUsingEigenrays(false);
    const Eigen::Vector3d point(0, 40, 10);
    const Eigenrays::Iterator out = table.FindClosest(Eigen::Vector3d(0, 10, 10), point, 0);
    const Eigenrays::Iterator none;
    const SInPingTravel travel = InPingTravel(nullptr, out, none, point, 0);
    EXPECT_DOUBLE_EQ(travel.m_Source.m_TravelTime, 30.0 / 1500.0);
    EXPECT_EQ(travel.m_Receiver.m_Amplitude, 0.0);
    EXPECT_EQ(travel.m_Receiver.m_TravelTime, 0.0);
    EXPECT_DOUBLE_EQ(travel.m_TravelTime, 30.0 / 1500.0);
}

} // namespace
} // namespace talv
