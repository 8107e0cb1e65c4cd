/*
 * Converts between latitude/longitude and a local plane around an origin, using geodesics on the
 * WGS-84 ellipsoid. Inverse finds distance and azimuths between two points; GetGeoLoc goes the
 * other way, from a start, azimuth and distance to the end point. Both iterate on an auxiliary
 * sphere with Vincenty's series and share the small helpers below. ToWorld and ToLocal build on
 * these two and turn the plane by UpBearing. The origin carries a flag telling whether it is still
 * the default, which decides whether AdjustEarthLocation may move it.
 */
#include "numerics/GeoLocation.h"

#include <cmath>
#include <numbers>

namespace talv
{

namespace
{

// WGS-84.
constexpr double kA = 6378137.0;
// Polar semi-axis in metres, equal to kA * (1 - kF) to the digits given. The axes and the
// flattening describe one ellipsoid and must be changed together.
constexpr double kB = 6356752.314245;
constexpr double kF = 1.0 / 298.257223563;
constexpr double kOneMinusF = 1.0 - kF;
constexpr double kA2MinusB2 = kA * kA - kB * kB;
constexpr double kB2 = kB * kB;

// The direct iteration converges within a handful of steps for any distance short of half
// the globe; the cap keeps a non-converging case (near the antipode, or a tolerance that
// cannot be met) from looping forever, and its last value is used.
constexpr int kMaxDirectIterations = 200;
// Counts evaluations, not updates: lambda is replaced at most 100 times.
constexpr int kMaxInverseEvaluations = 101;

// Both fields moved 360 degrees / 2 pi at a time into [0, 360).
Angle WrapBearing(Angle a)
{
    const Angle full(360.0);
    // The upper end is excluded: 360 becomes 0, and 725 goes through 365 to 5.
    while (a.deg() >= 360.0)
    {
        a = a - full;
    }
    while (a.deg() < 0.0)
    {
        a = a + full;
    }
    return a;
}

// Degrees into [0, 360) by fmod, radians recomputed.
Angle Azimuth(double radians)
{
    // fmod keeps the sign of its argument, so 360 is added first: atan2's -90 degrees becomes 270,
    // while 90 goes to 450 and back to 90.
    return Angle(std::fmod(radians * RAD_TO_DEG + 360.0, 360.0));
}

// Tangent, cosine and sine of the reduced latitude, which places a point of the ellipsoid on the
// auxiliary sphere.
struct SReduced
{
    double tanU;
    double cosU;
    double sinU;
};

SReduced ReducedLatitude(double latRad)
{
    const double tanU = kOneMinusF * std::tan(latRad);
    const double cosU = 1.0 / std::sqrt(1.0 + tanU * tanU);
    return {tanU, cosU, tanU * cosU};
}

// Weight in the longitude correction, from the squared cosine of the geodesic's azimuth at the
// equator. It is 0 for a path along the equator and about 0.00084 for a meridian.
double Cfactor(double cos2Alpha)
{
    return kF / 16.0 * cos2Alpha * (4.0 + kF * (4.0 - 3.0 * cos2Alpha));
}

struct SAB
{
    double A;
    double B;
};

// A scales arc length on the sphere to distance, B sizes the periodic correction in DeltaSigma.
// Along the equator u2 = 0, so A = 1 and B = 0; along a meridian A is about 1.00168 and B about
// 0.00168.
SAB ABfactors(double cos2Alpha)
{
    const double u2 = cos2Alpha * kA2MinusB2 / kB2;
    const double A = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
    const double B = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));
    return {A, B};
}

// Difference between the true arc and the arc a plain scaling by A would give. Inverse subtracts
// it from sigma to get the distance; GetGeoLoc adds it to its first estimate, and has to iterate
// because it depends on sigma itself.
double DeltaSigma(double B, double sinSigma, double cosSigma, double cos2SigmaM)
{
    const double c2 = cos2SigmaM * cos2SigmaM;
    return B * sinSigma *
           (cos2SigmaM + B / 4.0 *
                             (cosSigma * (-1.0 + 2.0 * c2) -
                              B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) * (-3.0 + 4.0 * c2)));
}

// Searches for lambda, the longitude difference on the auxiliary sphere, starting from the real
// difference L. Each pass derives the arc sigma and the equatorial azimuth from lambda, and from
// those a better lambda. The tolerance is in radians of lambda.
SGeoInverse Inverse(SLatLong p1, SLatLong p2, double tolerance)
{
    const double phi1 = p1.lat * DEG_TO_RAD;
    const double phi2 = p2.lat * DEG_TO_RAD;
    const SReduced u1 = ReducedLatitude(phi1);
    const SReduced u2 = ReducedLatitude(phi2);
    const double L = (p2.lon - p1.lon) * DEG_TO_RAD;
    double lambda = L;

    const bool far = std::fabs(L) > std::numbers::pi / 2 || std::fabs(phi2 - phi1) > std::numbers::pi / 2;
    double sigma = far ? std::numbers::pi : 0.0;
    double cosSigma = far ? -1.0 : 1.0;
    double sinSigma = 0.0;
    double cos2Alpha = 1.0;
    double cos2SigmaM = 1.0;

    for (int evaluation = 1; evaluation <= kMaxInverseEvaluations; ++evaluation)
    {
        const double sinLambda = std::sin(lambda);
        const double cosLambda = std::cos(lambda);
        const double t1 = u2.cosU * sinLambda;
        const double t2 = u1.cosU * u2.sinU - u1.sinU * u2.cosU * cosLambda;
        const double sin2Sigma = t1 * t1 + t2 * t2;
        // sinAlpha below is divided by sinSigma, so the loop must end before that becomes
        // practically zero.
        if (sin2Sigma < 1e-24)
        {
            break; // coincident or antipodal points: keep the previous values
        }
        sinSigma = std::sqrt(sin2Sigma);
        cosSigma = u1.sinU * u2.sinU + u1.cosU * u2.cosU * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = u1.cosU * u2.cosU * sinLambda / sinSigma;
        cos2Alpha = 1.0 - sinAlpha * sinAlpha;
        // Along the equator cos2Alpha is 0 and so are both sines; the test avoids 0 / 0, and C = 0
        // removes the term anyway.
        cos2SigmaM = cos2Alpha != 0.0 ? cosSigma - 2.0 * u1.sinU * u2.sinU / cos2Alpha : 0.0;
        const double C = Cfactor(cos2Alpha);
        // On the equator C = 0 and sinAlpha = 1 for an eastward path, so this settles at lambda =
        // L / (1 - kF), and kB * lambda then equals kA * L, the arc of the equator.
        const double next =
            L +
            (1.0 - C) * kF * sinAlpha *
                (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
        // The last evaluation ends the loop without taking its new lambda, as a converged one does.
        if (std::fabs(next - lambda) <= tolerance || evaluation == kMaxInverseEvaluations)
        {
            break;
        }
        lambda = next;
    }

    const SAB ab = ABfactors(cos2Alpha);
    SGeoInverse r;
    r.distance = kB * ab.A * (sigma - DeltaSigma(ab.B, sinSigma, cosSigma, cos2SigmaM));
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    r.initialAzimuth =
        Azimuth(std::atan2(u2.cosU * sinLambda, u1.cosU * u2.sinU - u1.sinU * u2.cosU * cosLambda));
    // Direction of travel on arriving at p2, not the bearing back to p1.
    r.finalAzimuth =
        Azimuth(std::atan2(u1.cosU * sinLambda, u1.cosU * u2.sinU * cosLambda - u1.sinU * u2.cosU));
    return r;
}

} // namespace

GeoLocation::GeoLocation(SLatLong origin, Angle bearing)
    : m_Origin(origin), m_Bearing(WrapBearing(bearing)), m_bDefaultOrigin(false), m_bBearingSet(true)
{
}

void GeoLocation::SetOriginPos(SLatLong origin, Angle bearing)
{
    m_Origin = origin;
    m_Bearing = WrapBearing(bearing);
    m_bBearingSet = true;
    m_bDefaultOrigin = false;
}

// Leaves the default-origin flag alone, so AdjustEarthLocation can still place the origin later
// and will then keep this bearing.
void GeoLocation::SetBearing(Angle bearing)
{
    m_Bearing = WrapBearing(bearing);
    m_bBearingSet = true;
}

// Raises the default flag again, which lets the next AdjustEarthLocation place the origin anew.
void GeoLocation::ResetToDefault()
{
    m_Origin = kDefaultOrigin;
    m_Bearing = Angle();
    m_bDefaultOrigin = true;
}

// Azimuth of the local y axis for the current axis mode. The sum is not wrapped: bearing 350 in
// mode 2 gives 440, which is harmless to the sines and cosines that ToWorld and ToLocal feed it
// to.
Angle GeoLocation::UpBearing() const
{
    switch (m_AxisMode)
    {
    case 1:
        return Angle();
    case 2:
        return m_Bearing + Angle(90.0);
    case 3:
        return m_Bearing - Angle(90.0);
    default:
        return m_Bearing;
    }
}

// A negative distance walks backwards along the same geodesic, while finalAzimuth still points the
// forward way. ToWorld depends on both for negative offsets.
SGeoDirect GeoLocation::GetGeoLoc(SLatLong start, Angle azimuth, double distance) const
{
    const double phi1 = start.lat * DEG_TO_RAD;
    const double lambda1 = start.lon * DEG_TO_RAD;
    const double alpha1 = azimuth.rad();
    const double sinAlpha1 = std::sin(alpha1);
    const double cosAlpha1 = std::cos(alpha1);
    const SReduced u1 = ReducedLatitude(phi1);

    // Arc on the sphere from the point where the geodesic crosses the equator to the start.
    const double sigma1 = std::atan2(u1.tanU, cosAlpha1);
    const double sinAlpha = u1.cosU * sinAlpha1;
    const double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
    const SAB ab = ABfactors(cos2Alpha);

    const double sigma0 = distance / (kB * ab.A);
    double sigma = sigma0;
    // For a practically zero distance the first estimate is already within the tolerance, so no
    // iteration is needed.
    if (std::fabs(sigma) > m_Tolerance)
    {
        for (int iteration = 0; iteration < kMaxDirectIterations; ++iteration)
        {
            const double cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
            const double next = sigma0 + DeltaSigma(ab.B, std::sin(sigma), std::cos(sigma), cos2SigmaM);
            const bool converged = std::fabs(next - sigma) <= m_Tolerance;
            sigma = next;
            if (converged)
            {
                break;
            }
        }
    }

    const double sinSigma = std::sin(sigma);
    const double cosSigma = std::cos(sigma);
    const double cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    // Serves both results below: its square plus that of sinAlpha is the squared cosine of the end
    // point's reduced latitude, and -t is the northward part of the final azimuth.
    const double t = u1.sinU * sinSigma - u1.cosU * cosSigma * cosAlpha1;
    // The factor kOneMinusF turns the reduced latitude back into a geodetic one, undoing
    // ReducedLatitude.
    const double phi2 = std::atan2(u1.sinU * cosSigma + u1.cosU * sinSigma * cosAlpha1,
                                   kOneMinusF * std::sqrt(sinAlpha * sinAlpha + t * t));
    const double lambda =
        std::atan2(sinSigma * sinAlpha1, u1.cosU * cosSigma - u1.sinU * sinSigma * cosAlpha1);
    const double C = Cfactor(cos2Alpha);
    const double L =
        lambda -
        (1.0 - C) * kF * sinAlpha *
            (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));

    SGeoDirect r;
    r.finalAzimuth = Angle::FromRad(std::atan2(sinAlpha, -t));
    // Far along a parallel the longitude passes a whole turn: it is written on the -180 to 180 form.
    r.point = {phi2 * RAD_TO_DEG, WrapLongitude((lambda1 + L) * RAD_TO_DEG)};
    return r;
}

SGeoInverse GeoLocation::BearingsDistance(SLatLong point) const
{
    return Inverse(m_Origin, point, m_Tolerance);
}

std::pair<double, Angle> GeoLocation::BearingDistance(SLatLong point) const
{
    const SGeoInverse r = BearingsDistance(point);
    return {r.distance, r.initialAzimuth};
}

SLatLong GeoLocation::ToWorld(double x, double y) const
{
    // Goes y along the up axis first, then x at a right angle to the direction on arrival, since a
    // geodesic's azimuth changes on the way. ToLocal resolves a single geodesic instead, so over
    // long distances a round trip agrees only approximately.
    const SGeoDirect alongUp = GetGeoLoc(m_Origin, UpBearing(), y);
    return GetGeoLoc(alongUp.point, alongUp.finalAzimuth + Angle(90.0), x).point;
}

// Returns the component along the up axis first and the one to its right second. A point 100 m
// away at azimuth 90 with the up axis at 0 gives about (0, 100). A positive extra turns the result
// clockwise.
std::pair<double, double> GeoLocation::ToLocal(SLatLong point, Angle extra) const
{
    const auto [d, azimuth] = BearingDistance(point);
    const double theta = (azimuth - UpBearing() + extra).rad();
    return {d * std::cos(theta), d * std::sin(theta)};
}

void GeoLocation::ToLocal(SLatLong point, double& x, double& y, Angle extra) const
{
    // The pair is in up, right order, so it is crossed over here into x = right, y = up.
    const auto [alongUp, right] = ToLocal(point, extra);
    x = right;
    y = alongUp;
}

Angle GeoLocation::ToYaw(Angle heading) const
{
    // Uses the stored bearing directly, so unlike ToLocal the axis mode has no effect here.
    return ConvertHeadingToYaw(heading, m_Bearing);
}

Angle GeoLocation::ToHeading(Angle yaw) const
{
    return ConvertYawToHeading(yaw, m_Bearing);
}

double WrapLongitude(double degrees)
{
    // fmod is exact and keeps the sign: the remainder lies in (-360, 360).
    double wrapped = std::fmod(degrees, 360.0);
    // 190 becomes -170 and -190 becomes 170, while 180 and -180 both stay as they are.
    if (wrapped > 180.0)
        wrapped -= 360.0;
    else if (wrapped < -180.0)
        wrapped += 360.0;
    return wrapped;
}

Angle WorldBearing(SLatLong p1, SLatLong p2)
{
    // Equal points define no direction, so a default Angle is returned instead of an azimuth from
    // the iteration.
    if (p1 == p2)
    {
        return Angle();
    }
    // 1e-12 radians corresponds to a few micrometres on the ground.
    return Inverse(p1, p2, 1e-12).initialAzimuth;
}

double WorldDistance(SLatLong p1, SLatLong p2)
{
    return Inverse(p1, p2, 1e-12).distance;
}

Angle ConvertYawToHeading(Angle yaw, Angle bearing)
{
    // Yaw turns opposite to heading and starts 90 degrees away from it. The mapping is its own
    // inverse, so both functions use one formula: with bearing 30, yaw 0 gives heading 120, and
    // heading 120 gives yaw 0. The result is not wrapped.
    return Angle(90.0) - yaw + bearing;
}

Angle ConvertHeadingToYaw(Angle heading, Angle bearing)
{
    return Angle(90.0) - heading + bearing;
}

// Places the origin at p1 once: SetOriginPos clears the default flag, so later calls return at the
// first test until the object is reset.
void AdjustEarthLocation(GeoLocation* g, SLatLong p1, SLatLong p2)
{
    if (g == nullptr || !g->IsDefaultOrigin())
    {
        return;
    }
    if (p1 == p2)
    {
        g->SetOriginPos(p1, Angle());
        return;
    }
    // A bearing that was set explicitly takes precedence over the direction from p1 to p2.
    const Angle bearing = g->IsBearingSet() ? g->Bearing() : WorldBearing(p1, p2);
    g->SetOriginPos(p1, bearing);
}

} // namespace talv
