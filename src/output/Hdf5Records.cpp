/*
 * Turns vectors of platform records into one-dimensional HDF5 datasets with one element per
 * record. Poses are first copied into packed rows of doubles, latitude/longitude pairs are written
 * straight from memory, and time stamps become 64-bit integers passed to the integer overload of
 * WriteEntry. For the compound records, the type built by DoubleRecord serves as both file and
 * memory layout, so their doubles are stored in the machine's own byte order.
 */
#include "output/Hdf5Records.h"

#include "core/DateTime.h"
#include "core/Logger.h"
#include "numerics/GeoLocation.h"
#include "output/Hdf5Writer.h"
#include "platform/Pose.h"

#include <H5Cpp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace talv
{

namespace
{

// A compound of native doubles named in order, at offsets 0, 8, 16, ...
H5::CompType DoubleRecord(std::initializer_list<const char*> names)
{
    // Sized without padding so that it equals a row of as many doubles: 8 names give 64 bytes.
    H5::CompType type(names.size() * sizeof(double));
    std::size_t offset = 0;
    for (const char* name : names)
    {
        type.insertMember(name, offset, H5::PredType::NATIVE_DOUBLE);
        offset += sizeof(double);
    }
    return type;
}

// Writes packed records of N doubles as a rank-1 dataset of the compound type.
template <std::size_t N>
void WriteRecords(H5::H5File& file, const std::string& path, const H5::CompType& type,
                  const std::vector<std::array<double, N>>& rows)
{
    // The rows are handed over as raw memory, so each must be exactly N doubles; the type must
    // name N members as well.
    static_assert(sizeof(std::array<double, N>) == N * sizeof(double));
    const hsize_t dims[1] = {rows.size()};
    H5::DataSpace space(1, dims);
    WriteDataset(file, path, type, space, rows.data(), type);
}

} // namespace

void WriteEntry(H5::H5File& file, std::string path, const std::vector<Motion>& records)
{
    // No dataset is created in this case, so a reader must expect the path to be absent.
    if (records.empty())
    {
        LogWarningFmt("Empty vector of Motion provided to WriteEntry for {}", path);
        return;
    }
    std::vector<std::array<double, 8>> rows;
    rows.reserve(records.size());
    for (const Motion& m : records)
    {
        const Dof& d = m.m_Dof;
        // Values must follow the order of the names below: they are matched by offset alone, so a
        // swap would silently mislabel them.
        rows.push_back({d.m_Pos.x(), d.m_Pos.y(), d.m_Pos.z(), d.m_Roll.deg(), d.m_Pitch.deg(), d.m_Yaw.deg(),
                        m.m_Speed, m.m_Time});
    }
    WriteRecords(file, path, DoubleRecord({"x", "y", "z", "roll", "pitch", "yaw", "speed", "time"}), rows);
}

void WriteEntry(H5::H5File& file, std::string path, const std::vector<MotionWorld>& records)
{
    if (records.empty())
    {
        LogWarningFmt("Empty vector of MotionWorld provided to WriteEntry for {}", path);
        return;
    }
    std::vector<std::array<double, 9>> rows;
    rows.reserve(records.size());
    // Time comes first here, but last in a Motion row.
    for (const MotionWorld& m : records)
        rows.push_back({m.m_Time, m.m_LatLong.lat, m.m_LatLong.lon, m.m_Depth, m.m_Altitude, m.m_Roll.deg(),
                        m.m_Pitch.deg(), m.m_Heading.deg(), m.m_Speed});
    WriteRecords(file, path,
                 DoubleRecord({"time", "latitude", "longitude", "depth", "altitude", "roll", "pitch",
                               "heading", "speed"}),
                 rows);
}

void WriteEntry(H5::H5File& file, std::string path, const std::vector<SLatLong>& records)
{
    if (records.empty())
    {
        LogWarningFmt("Empty vector of SLatLong provided to WriteEntry for {}", path);
        return;
    }
    // The in-memory pair has the record's layout, so it is written straight from the vector.
    static_assert(sizeof(SLatLong) == 2 * sizeof(double) && offsetof(SLatLong, lat) == 0 &&
                  offsetof(SLatLong, lon) == sizeof(double));
    // The names must follow the member order of SLatLong, whose memory is read through this type.
    const H5::CompType type = DoubleRecord({"latitude", "longitude"});
    const hsize_t dims[1] = {records.size()};
    H5::DataSpace space(1, dims);
    WriteDataset(file, path, type, space, records.data(), type);
}

void WriteEntry(H5::H5File& file, std::string path, const std::vector<EpochTimeMs>& times)
{
    if (times.empty())
    {
        LogWarningFmt("Empty vector of EpochTimeMs provided to WriteEntry for {}", path);
        return;
    }
    // Copying the counts out keeps the stored form independent of how EpochTimeMs is laid out.
    std::vector<std::int64_t> ms;
    ms.reserve(times.size());
    for (const EpochTimeMs& t : times)
        ms.push_back(t.count());
    WriteEntry(file, std::move(path), ms);
}

} // namespace talv
