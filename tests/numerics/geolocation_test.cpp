#include "numerics/GeoLocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using talv::Angle;
using talv::GeoLocation;

namespace
{

double Dms(double d, double m, double s)
{
    return d + m / 60.0 + s / 3600.0;
}

// The classic published Vincenty example (Flinders Peak to Buninyong, Victoria):
// distance 54 972.271 m, forward azimuth 306°52'05.37", azimuth at Buninyong 307°10'25.07"
// (reverse azimuth 127°10'25.07").
const SLatLong kFlinders{-Dms(37, 57, 3.72030), Dms(144, 25, 29.52440)};
const SLatLong kBuninyong{-Dms(37, 39, 10.15610), Dms(143, 55, 35.38390)};
constexpr double kArcSec = 1.0 / 3600.0;

// One degree of longitude on the equator is the arc a pi / 180 of the WGS-84 equator.
constexpr double kEquatorDegree = 6378137.0 * std::numbers::pi / 180.0; // 111 319.4908 m

} // namespace

TEST(GeoLocation, InverseAgainstPublishedExample)
{
    const GeoLocation g(kFlinders, Angle(0.0));
    const talv::SGeoInverse r = g.BearingsDistance(kBuninyong);
    EXPECT_NEAR(r.distance, 54972.271, 1e-3);
    EXPECT_NEAR(r.initialAzimuth.deg(), Dms(306, 52, 5.37), 0.01 * kArcSec);
    EXPECT_NEAR(r.finalAzimuth.deg(), Dms(307, 10, 25.07), 0.01 * kArcSec);
    EXPECT_DOUBLE_EQ(r.initialAzimuth.rad(), r.initialAzimuth.deg() * 0.017453292519943295);
    EXPECT_NEAR(talv::WorldDistance(kFlinders, kBuninyong), 54972.271, 1e-3);
    EXPECT_NEAR(talv::WorldBearing(kFlinders, kBuninyong).deg(), Dms(306, 52, 5.37), 0.01 * kArcSec);
}

TEST(GeoLocation, DirectAgainstPublishedExample)
{
    const GeoLocation g;
    const talv::SGeoDirect r = g.GetGeoLoc(kFlinders, Angle(Dms(306, 52, 5.37)), 54972.271);
    EXPECT_NEAR(r.point.lat, kBuninyong.lat, 1e-7);
    EXPECT_NEAR(r.point.lon, kBuninyong.lon, 1e-7);
    EXPECT_NEAR(r.finalAzimuth.deg(), Dms(307, 10, 25.07) - 360.0, 0.02 * kArcSec); // not wrapped
}

TEST(GeoLocation, OneDegreeOfLongitudeOnTheEquator)
{
    const GeoLocation g;
    const talv::SGeoDirect r = g.GetGeoLoc({0.0, 0.0}, Angle(90.0), 111319.49);
    EXPECT_NEAR(r.point.lat, 0.0, 1e-12);
    EXPECT_NEAR((r.point.lon - 1.0) * kEquatorDegree, 0.0, 1e-3); // within a millimetre
    EXPECT_NEAR(talv::WorldDistance({0.0, 0.0}, {0.0, 1.0}), kEquatorDegree, 1e-6);
    EXPECT_NEAR(talv::WorldBearing({0.0, 0.0}, {0.0, 1.0}).deg(), 90.0, 1e-9);
}

TEST(GeoLocation, DirectIterationIsBounded)
{
    // A tolerance no iteration can meet must still end, with the last value.
    GeoLocation g;
    g.SetConvergence(-1.0);
    const talv::SGeoDirect r = g.GetGeoLoc({0.0, 0.0}, Angle(90.0), 111319.49);
    EXPECT_NEAR((r.point.lon - 1.0) * kEquatorDegree, 0.0, 1e-3);
    // Nearly half the globe along a meridian ends near the pole-crossing antipode.
    g.SetConvergence(1e-12);
    const talv::SGeoDirect far = g.GetGeoLoc({0.0, 0.0}, Angle(0.0), 20003931.0);
    EXPECT_TRUE(std::isfinite(far.point.lat));
    EXPECT_NEAR(std::fabs(far.point.lat), 0.0, 1e-3);
}

TEST(GeoLocation, InverseToTheOriginItself)
{
    const GeoLocation g({45.0, 10.0}, Angle(30.0));
    const talv::SGeoInverse r = g.BearingsDistance({45.0, 10.0});
    EXPECT_EQ(r.distance, 0.0);
    EXPECT_EQ(r.initialAzimuth.deg(), 0.0);
    EXPECT_EQ(r.finalAzimuth.deg(), 0.0);
    EXPECT_EQ(talv::WorldBearing({1.0, 2.0}, {1.0, 2.0}).deg(), 0.0);
}

TEST(GeoLocation, BearingIsWrappedFieldByField)
{
    GeoLocation g;
    g.SetBearing(Angle(-30.0));
    EXPECT_DOUBLE_EQ(g.Bearing().deg(), 330.0);
    EXPECT_DOUBLE_EQ(g.Bearing().rad(), -30.0 * 0.017453292519943295 + 2 * std::numbers::pi);
    g.SetBearing(Angle(725.0));
    EXPECT_NEAR(g.Bearing().deg(), 5.0, 1e-12);
    EXPECT_TRUE(g.IsBearingSet());
    EXPECT_TRUE(g.IsDefaultOrigin());
    EXPECT_EQ(g.Origin(), (SLatLong{11.3733, 142.5917}));
}

TEST(GeoLocation, ToWorldAndToLocal)
{
    const GeoLocation g({-33.85, 151.2}, Angle(0.0));
    EXPECT_NEAR(g.ToWorld(0.0, 0.0).lat, g.Origin().lat, 1e-12);
    EXPECT_NEAR(g.ToWorld(0.0, 0.0).lon, g.Origin().lon, 1e-12);
    const auto [up, right] = g.ToLocal(g.Origin());
    EXPECT_EQ(up, 0.0);
    EXPECT_EQ(right, 0.0);

    // 1000 m due north of the origin.
    const SLatLong north = g.GetGeoLoc(g.Origin(), Angle(0.0), 1000.0).point;
    const auto pair = g.ToLocal(north);
    EXPECT_NEAR(pair.first, 1000.0, 1e-6);
    EXPECT_NEAR(pair.second, 0.0, 1e-6);
    double x = -1, y = -1;
    g.ToLocal(north, x, y);
    EXPECT_NEAR(x, 0.0, 1e-6);
    EXPECT_NEAR(y, 1000.0, 1e-6);
    EXPECT_NEAR(g.ToWorld(0.0, 1000.0).lat, north.lat, 1e-12);
}

TEST(GeoLocation, RoundTripWithABearing)
{
    const GeoLocation g({56.0, -3.0}, Angle(30.0));
    for (const auto& [x, y] : {std::pair{300.0, 400.0}, {-1200.0, 50.0}, {0.0, -2500.0}, {2000.0, 2000.0}})
    {
        double bx = 0, by = 0;
        g.ToLocal(g.ToWorld(x, y), bx, by);
        EXPECT_NEAR(bx, x, 1e-3) << x << "," << y;
        EXPECT_NEAR(by, y, 1e-3) << x << "," << y;
    }
    // With bearing 30 the up axis points 30 degrees east of north: 1000 m along it is
    // 1000 m at azimuth 30. The convergence tolerance of 1e-12 rad is some micrometres on the
    // ground, so the azimuth is checked to 1e-6 degrees (17 micrometres across at 1000 m).
    const auto [d, az] = g.BearingDistance(g.ToWorld(0.0, 1000.0));
    EXPECT_NEAR(d, 1000.0, 1e-5);
    EXPECT_NEAR(az.deg(), 30.0, 1e-6);
}

TEST(GeoLocation, YawAndHeading)
{
    GeoLocation g;
    EXPECT_DOUBLE_EQ(g.ToYaw(Angle(0.0)).deg(), 90.0);
    EXPECT_DOUBLE_EQ(g.ToHeading(Angle(90.0)).deg(), 0.0);
    g.SetBearing(Angle(20.0));
    EXPECT_DOUBLE_EQ(g.ToHeading(Angle(-100.0)).deg(), 210.0); // 90 + 100 + 20, not wrapped
    EXPECT_DOUBLE_EQ(talv::ConvertYawToHeading(Angle(10.0), Angle(5.0)).deg(), 85.0);
    EXPECT_DOUBLE_EQ(talv::ConvertHeadingToYaw(Angle(85.0), Angle(5.0)).deg(), 10.0);
}

TEST(GeoLocation, AdjustEarthLocationOnlyFromTheDefault)
{
    GeoLocation g;
    talv::AdjustEarthLocation(&g, {0.0, 0.0}, {0.0, 1.0});
    EXPECT_EQ(g.Origin(), (SLatLong{0.0, 0.0}));
    EXPECT_NEAR(g.Bearing().deg(), 90.0, 1e-9);
    EXPECT_FALSE(g.IsDefaultOrigin());
    // No longer the default: nothing changes.
    talv::AdjustEarthLocation(&g, {5.0, 5.0}, {6.0, 5.0});
    EXPECT_EQ(g.Origin(), (SLatLong{0.0, 0.0}));

    GeoLocation same;
    talv::AdjustEarthLocation(&same, {3.0, 4.0}, {3.0, 4.0});
    EXPECT_EQ(same.Origin(), (SLatLong{3.0, 4.0}));
    EXPECT_EQ(same.Bearing().deg(), 0.0);
    EXPECT_TRUE(same.IsBearingSet());

    GeoLocation own;
    own.SetBearing(Angle(-45.0));
    talv::AdjustEarthLocation(&own, {1.0, 1.0}, {2.0, 1.0});
    EXPECT_EQ(own.Origin(), (SLatLong{1.0, 1.0}));
    EXPECT_DOUBLE_EQ(own.Bearing().deg(), 315.0);

    talv::AdjustEarthLocation(nullptr, {1.0, 1.0}, {2.0, 1.0}); // no crash

    own.ResetToDefault();
    EXPECT_TRUE(own.IsDefaultOrigin());
    EXPECT_EQ(own.Bearing().deg(), 0.0);
    EXPECT_TRUE(own.IsBearingSet());
}

TEST(GeoLocation, LongitudesAreWrappedIntoPlusMinus180)
{
    // (given, expected): whole turns come off towards zero, so +-180 stay, and 540 = 180 + 360.
    // 1e6 = 2777 * 360 + 280, and 280 - 360 = -80.
    const std::pair<double, double> cases[] = {
        {0.0, 0.0},         {180.0, 180.0},       {-180.0, -180.0}, {540.0, 180.0},  {-540.0, -180.0},
        {231.54, -128.46},  {322.57, -37.43},     {360.0, 0.0},     {-190.0, 170.0}, {720.5, 0.5},
        {179.999, 179.999}, {-179.999, -179.999}, {1.0e6, -80.0},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_NEAR(talv::WrapLongitude(given), expected, 1e-9) << given;
}

TEST(GeoLocation, PointsAcrossTheAntimeridianHaveWrappedLongitudes)
{
    // One degree of longitude east of 179.5 E along the equator is 179.5 W, and one degree west of
    // 179.5 W is 179.5 E.
    const GeoLocation east({0.0, 179.5}, Angle(0.0));
    const SLatLong p = east.ToWorld(kEquatorDegree, 0.0);
    EXPECT_NEAR(p.lat, 0.0, 1e-9);
    EXPECT_NEAR(p.lon, -179.5, 1e-8);
    const GeoLocation west({0.0, -179.5}, Angle(0.0));
    EXPECT_NEAR(west.ToWorld(-kEquatorDegree, 0.0).lon, 179.5, 1e-8);

    // 9900 km east of the default origin, and 9900 km north of it (over the pole): each point on the
    // +-180 form, and the inverse formula finds the same distance and direction from the origin.
    const GeoLocation g;
    for (const auto& [x, y] : {std::pair{9.9e6, 0.0}, {0.0, 9.9e6}, {-9.9e6, 0.0}})
    {
        const SLatLong far = g.ToWorld(x, y);
        EXPECT_GE(far.lon, -180.0) << x << "," << y;
        EXPECT_LE(far.lon, 180.0) << x << "," << y;
        EXPECT_LE(std::fabs(far.lat), 90.0) << x << "," << y;
        double bx = 0, by = 0;
        g.ToLocal(far, bx, by);
        EXPECT_NEAR(bx, x, 1e-3) << x << "," << y;
        EXPECT_NEAR(by, y, 1e-3) << x << "," << y;
    }
}
