#pragma once
// Navigation files: earth poses, one per line, latitude and longitude (degrees), depth (m, positive
// down), roll, pitch (degrees, earth sign convention) and compass heading (degrees), by the text rules
// of path files except that the first empty line ends the list. They are converted to local poses
// through the run's geolocation.

#include "platform/Pose.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

class GeoLocation;

/// Earth records of a navigation text (time, altitude and speed 0). Reading stops after maxPoints
/// records when maxPoints is not negative (0 keeps the first). With checkDepth a negative depth
/// refuses the text by its line number. False, after logging, on any bad line.
bool ReadNavigationStream(std::istream& in, const std::string& name, int maxPoints, bool checkDepth,
                          std::vector<MotionWorld>& records);

/// Opens a navigation file whose name ends in ".txt" and reads it with depths checked by line.
/// Refuses a missing geolocation.
bool ReadNavigationFile(const std::string& name, const GeoLocation* geo, int maxPoints,
                        std::vector<MotionWorld>& records);

/// While geo has no origin and records are given: the origin becomes the first record's position,
/// with bearing 0 for a single record, else geo's own bearing when one was set, else the bearing
/// from the first to the last record.
void SetNavigationOrigin(const std::vector<MotionWorld>& records, GeoLocation& geo);

/// The local poses of a navigation file through geo's current origin and bearing (the origin is not
/// changed; the extension is not tested); empty on any failure.
std::vector<Dof> ReadPathNavFileTxt(const std::string& name, const GeoLocation* geo);
/// No reader exists for this form: always empty.
std::vector<Dof> ReadPathNavFileScience(const std::string& name, const GeoLocation* geo);

/// Local pose of one earth pose: x to the right of and y along the geolocation's up axis, roll and
/// pitch negated, yaw from the heading. Empty, after an error, without a geolocation.
std::optional<Dof> NavToPath(const MotionWorld& record, const GeoLocation* geo);
/// The same for a list; empty, after an error, without a geolocation.
std::vector<Dof> NavToPath(const std::vector<MotionWorld>& records, const GeoLocation* geo);

} // namespace talv
