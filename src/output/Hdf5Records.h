#pragma once
// HDF5 entries for vectors of platform records: poses, earth-referenced poses, latitude/longitude
// pairs and time stamps, each as one rank-1 dataset. They follow the entry writers' conventions:
// full dataset path, parent groups made by the caller, HDF5 failures raised as H5::Exception, an
// empty vector skipped with a warning.

#include <string>
#include <vector>

namespace H5
{
class H5File;
} // namespace H5

struct SLatLong;

namespace talv
{

struct Motion;
struct MotionWorld;
class EpochTimeMs;

/// Compound records of 8 native doubles: "x", "y", "z", "roll", "pitch", "yaw" (degrees), "speed",
/// "time".
void WriteEntry(H5::H5File& file, std::string path, const std::vector<Motion>& records);
/// Compound records of 9 native doubles: "time", "latitude", "longitude", "depth", "altitude",
/// "roll", "pitch", "heading" (degrees), "speed".
void WriteEntry(H5::H5File& file, std::string path, const std::vector<MotionWorld>& records);
/// Compound records of 2 native doubles: "latitude", "longitude".
void WriteEntry(H5::H5File& file, std::string path, const std::vector<SLatLong>& records);
/// 64-bit signed little-endian integers: milliseconds since the Unix epoch.
void WriteEntry(H5::H5File& file, std::string path, const std::vector<EpochTimeMs>& times);

} // namespace talv
