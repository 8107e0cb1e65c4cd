/*
 * Reads motion records in earth coordinates from text and converts them to local poses. Reading
 * and conversion are separate steps, so that SetNavigationOrigin can place the origin at the first
 * record between them. ReadPathNavFileTxt runs both steps in one call and leaves the origin as it
 * is. NavToPath needs a geolocation and gives an empty result without one.
 */
#include "platform/NavigationFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "numerics/GeoLocation.h"
#include "platform/PathFile.h"

namespace talv
{
namespace
{

constexpr const char* kNoGeoLocation =
    "Navigation - Cannot convert to local coordinates without a geolocation";

// Depth becomes z unchanged, but roll and pitch change sign and the heading goes through ToYaw, so
// a record's angles cannot be copied straight into a Dof: a roll of 2 degrees becomes -2.
Dof LocalPose(const MotionWorld& record, const GeoLocation& geo)
{
    double x = 0.0;
    double y = 0.0;
    geo.ToLocal(record.m_LatLong, x, y);
    return Dof(Eigen::Vector3d(x, y, record.m_Depth), -record.m_Roll, -record.m_Pitch,
               geo.ToYaw(record.m_Heading));
}

bool OpenNavigation(const std::string& name, ReadStream& in)
{
    in = OpenInputFile(name, SInputFile{"Motion file", "a navigation file", ""});
    if (in)
        return true;
    LogErrorFmt("Motion file - could not open {}", name);
    return false;
}

} // namespace

bool ReadNavigationStream(std::istream& in, const std::string& name, int maxPoints, bool checkDepth,
                          std::vector<MotionWorld>& records)
{
    // Cleared before reading, so a failed read leaves no records of an earlier file behind.
    records.clear();
    SPoseLineRules rules;
    rules.m_bStopAtEmptyLine = true;
    rules.m_bCheckDepth = checkDepth;
    rules.m_bFirstIsLatitude = true;
    rules.m_MaxPoints = maxPoints;
    rules.m_FileKind = "Navigation file";
    std::vector<SPoseLine> lines;
    if (!ReadPoseLines(in, name, rules, lines))
        return false;
    records.reserve(lines.size());
    for (const SPoseLine& l : lines)
    {
        // The order of the values on a line: latitude, longitude, depth, roll, pitch, heading.
        const auto& v = l.m_Values;
        MotionWorld r;
        r.m_LatLong = {v[0], v[1]};
        r.m_Depth = v[2];
        r.m_Roll = Angle(v[3]);
        r.m_Pitch = Angle(v[4]);
        r.m_Heading = Angle(v[5]);
        records.push_back(r);
    }
    return true;
}

bool ReadNavigationFile(const std::string& name, const GeoLocation* geo, int maxPoints,
                        std::vector<MotionWorld>& records)
{
    records.clear();
    // Reading itself does not use geo; the early refusal spares opening a file whose records could
    // not be converted.
    if (geo == nullptr)
    {
        LogErrorFmt(kNoGeoLocation);
        return false;
    }
    if (!CheckMotionFileExtension(name))
        return false;
    ReadStream in;
    if (!OpenNavigation(name, in))
        return false;
    return ReadNavigationStream(in, name, maxPoints, true, records);
}

void SetNavigationOrigin(const std::vector<MotionWorld>& records, GeoLocation& geo)
{
    // An origin that is no longer the default is kept, so further files read with the same
    // geolocation share one local frame.
    if (records.empty() || !geo.IsDefaultOrigin())
        return;
    Angle bearing;
    // Two records are needed for a direction. A bearing already set in geo takes precedence;
    // otherwise it runs from the first record to the last, whatever turns lie between.
    if (records.size() > 1)
        bearing = geo.IsBearingSet() ? geo.Bearing()
                                     : WorldBearing(records.front().m_LatLong, records.back().m_LatLong);
    geo.SetOriginPos(records.front().m_LatLong, bearing);
}

std::vector<Dof> ReadPathNavFileTxt(const std::string& name, const GeoLocation* geo)
{
    if (geo == nullptr)
    {
        LogErrorFmt(kNoGeoLocation);
        return {};
    }
    ReadStream in;
    if (!OpenNavigation(name, in))
        return {};
    std::vector<MotionWorld> records;
    // Depth checking is off while reading, since each converted pose goes through CheckDofEntry
    // below; -1 sets no limit on the number of points.
    if (!ReadNavigationStream(in, name, -1, false, records))
        return {};
    std::vector<Dof> poses = NavToPath(records, geo);
    for (std::size_t i = 0; i < poses.size(); ++i)
    {
        if (!CheckDofEntry(poses[i]))
        {
            LogErrorFmt("Motion file - Invalid value(s) in entry #{}", i);
            // One refused pose discards the whole path, so a caller does not get a track with
            // gaps.
            return {};
        }
    }
    return poses;
}

std::vector<Dof> ReadPathNavFileScience(const std::string& /*name*/, const GeoLocation* /*geo*/)
{
    return {};
}

std::optional<Dof> NavToPath(const MotionWorld& record, const GeoLocation* geo)
{
    if (geo == nullptr)
    {
        LogErrorFmt(kNoGeoLocation);
        return std::nullopt;
    }
    return LocalPose(record, *geo);
}

std::vector<Dof> NavToPath(const std::vector<MotionWorld>& records, const GeoLocation* geo)
{
    if (geo == nullptr)
    {
        LogErrorFmt(kNoGeoLocation);
        return {};
    }
    // Poses keep the order and number of the records, so an index means the same entry in both
    // lists.
    std::vector<Dof> poses;
    poses.reserve(records.size());
    for (const MotionWorld& r : records)
        poses.push_back(LocalPose(r, *geo));
    return poses;
}

} // namespace talv
