#pragma once
// The imaging stave HDF5 file: the whole stave matrix of a run with everything needed to read it
// (arrays, motion and navigation, environment, transmit signal and sampling, program version and
// the run's configuration text), written once after the last ping.

#include <Eigen/Core>

#include <string>

namespace talv
{

struct StaveParams;

/// Creates (truncating) and writes the whole file. The stave matrix holds one row per ping and
/// receiver element and one column per sample; it is stored as "/data" with dimensions {samples,
/// staves}. False after any failure, which is logged ("Writing HDF5 error: {}, {}" for the HDF5
/// library's); what was written before a failure stays in the file.
bool WriteHdf5StaveData(const std::string& fileName, const Eigen::MatrixXcd& staves,
                        const StaveParams& params);

} // namespace talv
