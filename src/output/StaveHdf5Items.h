#pragma once
// The items that the imaging stave file and the time-series file share, written in their order
// through the HDF5 entry writers. HDF5 failures propagate as H5::Exception to the file's writer.

#include <Eigen/Core>

#include <cstdint>
#include <string>

namespace H5
{
class H5File;
} // namespace H5

namespace talv
{

struct StaveParams;

/// Turns off the library's own error printing, checks the header against the library and opens it.
void PrepareHdf5Library();

/// False with an error when the record lacks the projector or receiver array, which the sonar
/// items describe.
bool CheckStaveArrays(const StaveParams& params);

/// "/simulation" (the given text), "/version", "/git_hash", "/name" (when set), "/config_filename",
/// "/config_file", "/time_stamp" and the "/computer" group.
void WriteStaveRunItems(H5::H5File& file, const std::string& simulation, const StaveParams& params);

/// The "/sonars" group: the projector and receiver array groups and "/sonars/receiver/range_max".
void WriteStaveSonarItems(H5::H5File& file, const StaveParams& params);

/// An element-position matrix at `path`. The engines keep per-ping element positions only under the
/// stop-and-hop approximation; without them the item is left out, with no message.
void WriteStavePositions(H5::H5File& file, const std::string& path, const Eigen::MatrixXd& positions);

/// The "/environment" group and, when the record holds motion, "/vehicle/altitude".
void WriteStaveEnvironmentItems(H5::H5File& file, const StaveParams& params);

/// The "/signal" group. With the signal applied, its samples, times and pulse length come first;
/// when the applied pulse comes back empty this logs "Signal has not been initialized" and returns
/// false before writing anything of the group but the group itself.
bool WriteStaveSignalItems(H5::H5File& file, const StaveParams& params, std::int64_t numSamples);

} // namespace talv
