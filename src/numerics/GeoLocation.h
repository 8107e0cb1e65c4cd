#pragma once
// Local scene metres (x, y, z positive down) against latitude and longitude on the WGS-84
// ellipsoid, through Vincenty's direct and inverse formulae.

#include "numerics/PhysicalTypes.h"

#include <string>
#include <utility>

// Latitude then longitude, in degrees.
struct SLatLong
{
    double lat = 0.0;
    double lon = 0.0;
    friend constexpr bool operator==(const SLatLong&, const SLatLong&) = default;
};

namespace talv
{

// Vincenty inverse: distance in metres, azimuth at the second point and azimuth at the first
// point, both in [0, 360) degrees.
struct SGeoInverse
{
    double distance = 0.0;
    Angle finalAzimuth;
    Angle initialAzimuth;
};

// Vincenty direct: azimuth at the reached point (not wrapped) and the point itself.
struct SGeoDirect
{
    Angle finalAzimuth;
    SLatLong point;
};

class GeoLocation
{
public:
    static constexpr SLatLong kDefaultOrigin{11.3733, 142.5917};

    GeoLocation() = default;
    // Origin and compass bearing of the local up axis (wrapped into [0, 360)).
    GeoLocation(SLatLong origin, Angle bearing);

    void SetOriginPos(SLatLong origin, Angle bearing);
    void SetBearing(Angle bearing);
    void SetConvergence(double tolerance) { m_Tolerance = tolerance; }
    // Origin and bearing back to the built-in default (axis mode and bearing-set flag kept).
    void ResetToDefault();

    // Compass direction of the local up (y) axis.
    Angle UpBearing() const;

    SGeoDirect GetGeoLoc(SLatLong start, Angle azimuth, double distance) const;
    SGeoInverse BearingsDistance(SLatLong point) const;
    // Distance and initial azimuth from the origin.
    std::pair<double, Angle> BearingDistance(SLatLong point) const;

    // The point x metres to the right of and y metres along the up axis from the origin.
    SLatLong ToWorld(double x, double y) const;
    // (distance along the up axis, distance to its right) of a point.
    std::pair<double, double> ToLocal(SLatLong point, Angle extra = Angle()) const;
    // x and y of a point: the inverse of ToWorld up to the difference between straight and
    // geodesic paths.
    void ToLocal(SLatLong point, double& x, double& y, Angle extra = Angle()) const;

    // 90 degrees - heading + bearing, and 90 degrees - yaw + bearing; not wrapped.
    Angle ToYaw(Angle heading) const;
    Angle ToHeading(Angle yaw) const;

    SLatLong Origin() const { return m_Origin; }
    Angle Bearing() const { return m_Bearing; }
    bool IsDefaultOrigin() const { return m_bDefaultOrigin; }
    bool IsBearingSet() const { return m_bBearingSet; }
    double Tolerance() const { return m_Tolerance; }
    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }

private:
    int m_AxisMode = 0;
    double m_Tolerance = 1e-12;
    SLatLong m_Origin = kDefaultOrigin;
    Angle m_Bearing;
    bool m_bDefaultOrigin = true;
    bool m_bBearingSet = false;
    std::string m_Name;
};

// The same meridian as `degrees`, in [-180, 180]: whole turns are taken off towards zero, so 180 and -180
// stay as they are and 540 gives 180. Every longitude the program computes passes through it.
double WrapLongitude(double degrees);

// Initial azimuth from p1 to p2 (0 for equal points) and the geodesic distance in metres.
Angle WorldBearing(SLatLong p1, SLatLong p2);
double WorldDistance(SLatLong p1, SLatLong p2);

// 90 degrees - first + bearing.
Angle ConvertYawToHeading(Angle yaw, Angle bearing);
Angle ConvertHeadingToYaw(Angle heading, Angle bearing);

// While g still has the default origin: origin p1 and bearing from p1 to p2 (g's own bearing
// when one was set; 0 when the points are equal).
void AdjustEarthLocation(GeoLocation* g, SLatLong p1, SLatLong p2);

} // namespace talv
