/*
 * Checks how navigation records, given as latitude, longitude, depth and angles, become local
 * poses. Text is first parsed into records, which NavToPath then places relative to the origin and
 * bearing of a geolocation. SetPathNavFile runs the whole chain into a controller and may set that
 * origin and bearing from the track, whereas ReadPathNavFileTxt returns the poses and leaves the
 * geolocation as it is. Expected positions come from arc lengths computed here, independently of
 * the code under test. The failure tests check the logged message and that the caller's values
 * stay untouched.
 */
#include "platform/NavigationFile.h"

#include "MotionChecks.h"
#include "numerics/GeoLocation.h"
#include "platform/MotionUserPath.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace talv
{
namespace
{

using test::VectorNear;

const std::string kNavData = std::string(TALV_TEST_DATA_DIR) + "/platform/";

// WGS-84 equator radius and flattening.
constexpr double kA = 6378137.0;
constexpr double kF = 1.0 / 298.257223563;

// Along the equator the geodesic is the equator itself: a x (longitude difference in radians).
double EquatorArc(double degrees)
{
    return kA * degrees * std::numbers::pi / 180.0;
}

// Meridian arc from the equator to a latitude: the integral of the meridian radius of curvature
// M(phi) = a (1 - e^2) / (1 - e^2 sin^2 phi)^(3/2), by Simpson's rule (0.01 degree gives 1105.7428 m).
double MeridianArc(double degrees)
{
    const double e2 = kF * (2.0 - kF);
    const auto m = [e2](double phi)
    { return kA * (1.0 - e2) / std::pow(1.0 - e2 * std::sin(phi) * std::sin(phi), 1.5); };
    const int n = 1000;
    const double end = degrees * std::numbers::pi / 180.0;
    const double h = end / n;
    double sum = m(0.0) + m(end);
    // Simpson weights: 1 at both ends, 4 at odd and 2 at even inner points. The rule needs an even
    // number of intervals, so n must stay even if it is changed.
    for (int i = 1; i < n; ++i)
        sum += (i % 2 == 1 ? 4.0 : 2.0) * m(i * h);
    return sum * h / 3.0;
}

// The heading comes before roll and pitch here, while a line of a navigation file holds roll,
// pitch, heading in that order.
MotionWorld Record(double lat, double lon, double depth, double heading, double roll = 0.0,
                   double pitch = 0.0)
{
    MotionWorld r;
    r.m_LatLong = {lat, lon};
    r.m_Depth = depth;
    r.m_Heading = Angle(heading);
    r.m_Roll = Angle(roll);
    r.m_Pitch = Angle(pitch);
    return r;
}

TEST(NavToPath, PositionsAgainstIndependentArcLengths)
{
    const GeoLocation geo({0.0, 0.0}, Angle(0.0)); // up axis north
    EXPECT_NEAR(MeridianArc(0.01), 1105.7428, 1e-4);

    const std::optional<Dof> east = NavToPath(Record(0.0, 0.01, 12.0, 90.0), &geo);
    ASSERT_TRUE(east);
    // At bearing 0 a point to the east lies along +x. The same 0.01 degree is 1113.195 m here but
    // 1105.743 m along the meridian, so a spherical earth would fail the 1 mm tolerance in one of
    // the two directions.
    EXPECT_TRUE(VectorNear(east->m_Pos, {EquatorArc(0.01), 0.0, 12.0}, 1e-3));

    const std::optional<Dof> north = NavToPath(Record(0.01, 0.0, 3.0, 0.0), &geo);
    ASSERT_TRUE(north);
    EXPECT_TRUE(VectorNear(north->m_Pos, {0.0, MeridianArc(0.01), 3.0}, 1e-3));

    // With the up axis turned to the east, a point east of the origin lies along +y.
    const GeoLocation turned({0.0, 0.0}, Angle(90.0));
    const std::optional<Dof> eastTurned = NavToPath(Record(0.0, 0.01, 12.0, 90.0), &turned);
    ASSERT_TRUE(eastTurned);
    EXPECT_TRUE(VectorNear(eastTurned->m_Pos, {0.0, EquatorArc(0.01), 12.0}, 1e-3));
}

TEST(NavToPath, HeadingBecomesYawAndEarthAnglesAreNegated)
{
    // yaw = 90 - heading + bearing.
    struct Case
    {
        double heading, bearing, yaw;
        Eigen::Vector3d direction;
    };
    // Heading 45 with bearing 30 gives 90 - 45 + 30 = 75. Heading 180 gives -90, and the
    // comparison of degrees below expects exactly that, not the equivalent 270.
    const Case cases[] = {
        {90, 0, 0, {1, 0, 0}},
        {0, 0, 90, {0, 1, 0}},
        {180, 0, -90, {0, -1, 0}},
        {90, 90, 90, {0, 1, 0}},
        {45, 30, 75, {std::cos(75 * DEG_TO_RAD), std::sin(75 * DEG_TO_RAD), 0}},
    };
    for (const Case& c : cases)
    {
        // The record lies on the origin, so the position is (0, 0, depth) for every bearing and
        // the cases differ in their angles alone.
        const GeoLocation geo({0.0, 0.0}, Angle(c.bearing));
        const std::optional<Dof> pose = NavToPath(Record(0.0, 0.0, 20.0, c.heading), &geo);
        ASSERT_TRUE(pose);
        EXPECT_TRUE(VectorNear(pose->m_Pos, {0, 0, 20}, 1e-9)) << c.heading;
        EXPECT_DOUBLE_EQ(pose->m_Yaw.deg(), c.yaw) << c.heading << " " << c.bearing;
        EXPECT_TRUE(VectorNear(pose->m_Direction, c.direction, 1e-12)) << c.heading;
    }
    const GeoLocation geo({0.0, 0.0}, Angle(0.0));
    const std::optional<Dof> pose = NavToPath(Record(0.0, 0.0, 20.0, 90.0, 5.0, -3.0), &geo);
    ASSERT_TRUE(pose);
    // Roll 5 becomes -5 and pitch -3 becomes 3; the heading of 90 does not take part in this
    // change of sign.
    EXPECT_EQ(pose->m_Roll.deg(), -5.0);
    EXPECT_EQ(pose->m_Pitch.deg(), 3.0);
    EXPECT_DOUBLE_EQ(pose->m_Pitch.rad(), 3.0 * DEG_TO_RAD);
}

TEST(NavToPath, RefusesAMissingGeolocation)
{
    test::LogCapture log;
    EXPECT_FALSE(NavToPath(Record(0, 0, 1, 0), nullptr));
    EXPECT_TRUE(NavToPath(std::vector<MotionWorld>{Record(0, 0, 1, 0)}, nullptr).empty());
    EXPECT_EQ(
        log.Count(eLogType::Error, "Navigation - Cannot convert to local coordinates without a geolocation"),
        2);

    test::TempFolder dir;
    const std::string file = dir.Write("nav.txt", "0 0 10 0 0 90\n");
    EXPECT_TRUE(ReadPathNavFileTxt(file, nullptr).empty());
    UserPathController motion;
    // The odd start value of -7 shows whether a failed call writes to the output; it must still be
    // there afterwards.
    Length advance(-7.0);
    EXPECT_FALSE(motion.SetPathNavFile(file, advance, nullptr, -1));
    EXPECT_EQ(advance.m(), -7.0);
    // The same capture has been running since the start of the test: two errors from the NavToPath
    // calls, one from ReadPathNavFileTxt and one from SetPathNavFile.
    EXPECT_EQ(log.Count(eLogType::Error, "Navigation - Cannot convert"), 4);
}

TEST(SetPathNavFile, SetsTheOriginAndBearingFromTheTrack)
{
    // Three records eastward along the equator, 0.001 degree (111.3195 m) apart, heading east.
    test::TempFolder dir;
    // The lines end in CR LF, so the carriage return after the last number must not make a line
    // unreadable.
    const std::string file =
        dir.Write("nav.txt", "0 0 10 0 0 90\r\n0 0.001 10 0 0 90\r\n0 0.002 11 0 0 90\r\n");
    GeoLocation geo;
    ASSERT_TRUE(geo.IsDefaultOrigin());
    UserPathController motion;
    Length advance;
    // The limit of -1 reads all records. The geolocation must still have its default origin here,
    // otherwise the track would not set it.
    ASSERT_TRUE(motion.SetPathNavFile(file, advance, &geo, -1));
    EXPECT_FALSE(geo.IsDefaultOrigin());
    EXPECT_EQ(geo.Origin(), (SLatLong{0.0, 0.0}));
    EXPECT_NEAR(geo.Bearing().deg(), 90.0, 1e-9);
    ASSERT_EQ(motion.NumPath(), 3u);
    // The up axis points east, so the track runs along +y, and the poses point along it.
    for (std::size_t i = 0; i < 3; ++i)
    {
        const Dof& p = motion.Path()[i];
        EXPECT_TRUE(VectorNear(p.m_Pos,
                               {0.0, EquatorArc(0.001 * static_cast<double>(i)), i == 2 ? 11.0 : 10.0}, 1e-3))
            << i;
        // The bearing taken from the track enters the yaw: 90 - 90 + 90 = 90.
        EXPECT_NEAR(p.m_Yaw.deg(), 90.0, 1e-9);
        EXPECT_TRUE(VectorNear(p.m_Direction, Eigen::Vector3d::UnitY(), 1e-9));
    }
    // The 1 m depth change between the second and third records must not show up. That slanted
    // step is about 4.5 mm longer than the first, and a mean of both would be 2.2 mm off, more
    // than the 1 mm allowed.
    EXPECT_NEAR(advance.m(), EquatorArc(0.001), 1e-3);
}

TEST(SetPathNavFile, OriginRules)
{
    test::TempFolder dir;
    const std::string one = dir.Write("one.txt", "0.5 0.5 10 0 0 0\n");
    const std::string two = dir.Write("two.txt", "0 0 10 0 0 0\n0 0.001 10 0 0 0\n");
    Length advance;
    {
        // One record: its position with bearing 0.
        GeoLocation geo;
        geo.SetBearing(Angle(45.0));
        UserPathController motion;
        ASSERT_TRUE(motion.SetPathNavFile(one, advance, &geo, -1));
        EXPECT_EQ(geo.Origin(), (SLatLong{0.5, 0.5}));
        // A single record has no direction of travel, so the bearing of 45 set before is replaced
        // by 0.
        EXPECT_EQ(geo.Bearing().deg(), 0.0);
        // With one record there is no spacing to measure, and the advance is set to 1 m instead.
        EXPECT_EQ(advance.m(), 1.0);
        EXPECT_TRUE(VectorNear(motion.Path()[0].m_Pos, {0, 0, 10}, 1e-9));
    }
    {
        // Several records and a bearing set on the geolocation: that bearing.
        GeoLocation geo;
        geo.SetBearing(Angle(45.0));
        UserPathController motion;
        ASSERT_TRUE(motion.SetPathNavFile(two, advance, &geo, -1));
        EXPECT_EQ(geo.Origin(), (SLatLong{0.0, 0.0}));
        // The track runs east and would give 90 by itself, so 45 shows that the bearing set
        // beforehand took precedence.
        EXPECT_EQ(geo.Bearing().deg(), 45.0);
    }
    {
        // A geolocation with an origin keeps it.
        GeoLocation geo({1.0, 2.0}, Angle(10.0));
        UserPathController motion;
        ASSERT_TRUE(motion.SetPathNavFile(two, advance, &geo, -1));
        // The track starts at (0, 0); keeping (1, 2) lets a path be loaded into a coordinate
        // system that is already in use.
        EXPECT_EQ(geo.Origin(), (SLatLong{1.0, 2.0}));
        EXPECT_EQ(geo.Bearing().deg(), 10.0);
    }
}

TEST(SetPathNavFile, BlankLineEndsTheListWithAWarning)
{
    GeoLocation geo;
    UserPathController motion;
    Length advance;
    test::LogCapture log;
    const std::string file = kNavData + "navigation_blank_line3.txt";
    ASSERT_TRUE(motion.SetPathNavFile(file, advance, &geo, -1));
    EXPECT_EQ(motion.NumPath(), 2u);
    EXPECT_TRUE(log.HasWarning("Navigation file - Reading of " + file +
                               " stopped at the empty line 3; the lines after it are ignored"));
    EXPECT_EQ(motion.Path()[0].m_Roll.deg(), -5.0);
    EXPECT_EQ(motion.Path()[0].m_Pitch.deg(), 3.0);
}

TEST(ReadNavigationStream, NoWarningWhenOnlyBlankLinesFollow)
{
    // A line with nothing but spaces, brackets and a semicolon counts as blank too. No record is
    // lost after the first blank line, hence no warning.
    std::istringstream in("0 0 10 0 0 0\n\n  \r\n(  ) ;\n");
    std::vector<MotionWorld> records;
    test::LogCapture log;
    ASSERT_TRUE(ReadNavigationStream(in, "nav.txt", -1, true, records));
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(log.Empty());
}

TEST(ReadNavigationStream, MaxPointsStopsTheReading)
{
    const std::string text = "0 0 1 0 0 0\n0 0 2 0 0 0\n0 0 3 0 0 0\nbad line\n";
    // A limit of 0 still yields one record. With 3 the reading stops before the unreadable fourth
    // line, which therefore must not be reported.
    for (const auto& [maxPoints, count] : {std::pair{0, 1u}, std::pair{2, 2u}, std::pair{3, 3u}})
    {
        std::istringstream in(text);
        std::vector<MotionWorld> records;
        test::LogCapture log;
        ASSERT_TRUE(ReadNavigationStream(in, "nav.txt", maxPoints, true, records)) << maxPoints;
        EXPECT_EQ(records.size(), count);
        EXPECT_TRUE(log.Empty());
    }
}

TEST(ReadNavigationStream, LongitudeBeyondAFullTurnIsRefused)
{
    // Both the +-180 and the 0..360 forms are longitudes; 1e308 is not (two such longitudes of
    // opposite sign differ by more than the largest double, which made the bearing NaN).
    struct Case
    {
        const char* text;
        bool accepted;
        int badLine;
    };
    // The limits of -360 and 360 are themselves accepted, while 360.5 is not. badLine counts from
    // 1 and is not used for accepted texts.
    const Case cases[] = {
        {"0 -180 10 0 0 0\n0 180 10 0 0 0\n", true, 0},
        {"0 0 10 0 0 0\n0 359.5 10 0 0 0\n", true, 0},
        {"0 360 10 0 0 0\n0 -360 10 0 0 0\n", true, 0},
        {"0 0 10 0 0 0\n0 360.5 10 0 0 0\n", false, 2},
        {"0 -361 10 0 0 0\n", false, 1},
        {"0 1e308 10 0 0 0\n10 -1e308 10 0 0 0\n", false, 1},
    };
    for (const Case& c : cases)
    {
        std::istringstream in(c.text);
        std::vector<MotionWorld> records;
        test::LogCapture log;
        EXPECT_EQ(ReadNavigationStream(in, "nav.txt", -1, true, records), c.accepted) << c.text;
        if (c.accepted)
        {
            EXPECT_TRUE(log.Empty()) << c.text;
            EXPECT_FALSE(records.empty()) << c.text;
        }
        else
        {
            EXPECT_TRUE(log.HasError("Motion file - Invalid value(s) in line number " +
                                     std::to_string(c.badLine) +
                                     " of \"nav.txt\": the latitude lies outside -90 to 90 degrees or the "
                                     "longitude outside -360 to 360 degrees"))
                << c.text;
            EXPECT_TRUE(records.empty()) << c.text;
        }
    }
}

TEST(SetPathNavFile, RefusesBadLines)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Two kinds of message are told apart: six readable numbers with one out of range are "Invalid
    // value(s)", while five numbers, a header line or nan are an "Error reading".
    const Case cases[] = {
        {"0 0 10 0 0 90\n0 0 -1 0 0 90\n", "Motion file - Invalid value(s) in line number 2"},
        {"91 0 10 0 0 90\n", "Motion file - Invalid value(s) in line number 1"},
        {"0 0 10 0 0\n", "Motion file - Error reading line number 1"},
        {"lat lon depth roll pitch heading\n0 0 10 0 0 90\n", "Motion file - Error reading line number 1"},
        {"0 0 10 0 0 nan\n", "Motion file - Error reading line number 1"},
    };
    test::TempFolder dir;
    for (const Case& c : cases)
    {
        GeoLocation geo;
        UserPathController motion;
        Length advance(-7.0);
        test::LogCapture log;
        const std::string file = dir.Write("nav.txt", c.text);
        // A count of exactly 1 means that the first bad line is reported once and no second
        // message follows for the same file.
        EXPECT_FALSE(motion.SetPathNavFile(file, advance, &geo, -1)) << c.text;
        // The line, the file and what is wrong with it.
        EXPECT_EQ(log.Count(eLogType::Error, std::string(c.message) + " of \"" + file + "\": "), 1) << c.text;
        EXPECT_EQ(advance.m(), -7.0);
        // The origin must not have been set from records that were read before the bad line.
        EXPECT_TRUE(geo.IsDefaultOrigin());
    }
    GeoLocation geo;
    UserPathController motion;
    Length advance;
    test::LogCapture log;
    // The content is valid, so the refusal can come from the extension alone.
    const std::string csv = dir.Write("nav.csv", "0 0 10 0 0 90\n");
    EXPECT_FALSE(motion.SetPathNavFile(csv, advance, &geo, -1));
    EXPECT_TRUE(log.HasError("Motion file " + csv + " not understood - only .txt files accepted"));
    const std::string missing = dir / "missing.txt";
    EXPECT_FALSE(motion.SetPathNavFile(missing, advance, &geo, -1));
    EXPECT_TRUE(log.HasError("Motion file - could not open " + missing));
}

TEST(SetPathNavFile, AFileWithoutRecordsLoadsAnEmptyPathThatInitRefuses)
{
    test::TempFolder dir;
    GeoLocation geo;
    UserPathController motion;
    Length advance(-7.0);
    // The empty first line ends the list before any record, yet the load itself succeeds and the
    // advance becomes 1 m. The failure shows up later, in Init.
    ASSERT_TRUE(motion.SetPathNavFile(dir.Write("nav.txt", "\n0 0 10 0 0 90\n"), advance, &geo, -1));
    EXPECT_EQ(motion.NumPath(), 0u);
    EXPECT_EQ(advance.m(), 1.0);
    EXPECT_TRUE(geo.IsDefaultOrigin());
    test::LogCapture log;
    EXPECT_FALSE(motion.Init());
    EXPECT_TRUE(log.HasError("User path - The loaded path holds no point"));
}

TEST(ReadPathNavFileTxt, UsesTheCurrentOriginAndNamesBadEntries)
{
    test::TempFolder dir;
    const GeoLocation geo({0.0, 0.0}, Angle(0.0));
    // The extension is not tested.
    const std::vector<Dof> poses =
        ReadPathNavFileTxt(dir.Write("track.nav", "0 0.01 5 0 0 90\n0 0 6 0 0 0\n"), &geo);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_TRUE(VectorNear(poses[0].m_Pos, {EquatorArc(0.01), 0, 5}, 1e-3));
    EXPECT_TRUE(VectorNear(poses[1].m_Pos, {0, 0, 6}, 1e-9));
    EXPECT_DOUBLE_EQ(poses[1].m_Yaw.deg(), 90.0);

    GeoLocation fresh;
    // A default origin is good enough for this reader, and it stays default: the first record does
    // not become the origin as it does in SetPathNavFile.
    EXPECT_EQ(ReadPathNavFileTxt(dir.Write("t.txt", "0 0 5 0 0 0\n"), &fresh).size(), 1u);
    EXPECT_TRUE(fresh.IsDefaultOrigin());

    test::LogCapture log;
    EXPECT_TRUE(ReadPathNavFileTxt(dir.Write("bad.txt", "0 0 -5 0 0 0\n0 0 5 0 0 0\n"), &geo).empty());
    // Entries count from 0 here, unlike the line numbers, which count from 1. One bad entry
    // empties the whole result, whether it comes first or last.
    EXPECT_TRUE(log.HasError("Motion file - Invalid value(s) in entry #0"));
    EXPECT_TRUE(ReadPathNavFileTxt(dir.Write("bad.txt", "0 0 5 0 0 0\n0 0 -5 0 0 0\n"), &geo).empty());
    EXPECT_TRUE(log.HasError("Motion file - Invalid value(s) in entry #1"));
    EXPECT_TRUE(ReadPathNavFileTxt(dir.Write("bad.txt", "0 0 5 0 0 0\n0 0 x 0 0 0\n"), &geo).empty());
    // An unreadable number is still reported by its line, not by its entry. In the expected text,
    // / binds tighter than +, so the folder and file name are joined before the message is put
    // together.
    EXPECT_TRUE(
        log.HasError("Motion file - Error reading line number 2 of \"" + dir / "bad.txt" +
                     "\": a line holds six numbers, latitude and longitude in degrees, depth in m, roll, "
                     "pitch and heading in degrees; \"x\" is not a number"));
    const std::string missing = dir / "missing.txt";
    EXPECT_TRUE(ReadPathNavFileTxt(missing, &geo).empty());
    EXPECT_TRUE(log.HasError("Motion file - could not open " + missing));
}

TEST(ReadPathNavFileScience, HasNoReader)
{
    test::TempFolder dir;
    const GeoLocation geo({0.0, 0.0}, Angle(0.0));
    // ReadPathNavFileTxt would turn this valid line into a pose, so the empty result does not
    // depend on the content.
    EXPECT_TRUE(ReadPathNavFileScience(dir.Write("nav.txt", "0 0 5 0 0 0\n"), &geo).empty());
}

} // namespace
} // namespace talv
