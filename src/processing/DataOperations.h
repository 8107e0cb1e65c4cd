#pragma once
// Row operations of image formation: pulse compression by the matched filter, the range-power gain
// (AGC), clipping of an image at a multiple of its mean, and the range axes of a sampled ping.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <complex>
#include <vector>

namespace talv
{

/// Correlates every row of `data` with the replica, in place: sample k of a row becomes
/// N * sum over m of d[(k + m + s0) mod N] * conj(s[m]) (N = columns, s the replica zero padded to
/// N), so that a pulse starting at sample j of a row peaks at sample j whatever the replica leaves
/// out of its start. `start` = s0 is the time of the replica's first sample after the pulse's own
/// time origin, in data samples (a transmit signal cropped where its window is zero starts late); a
/// fraction of a sample is applied as a delay in frequency, each frequency bin taken at the alias
/// nearest `centre`, the data's band centre in cycles per sample (0 for basebanded data, carrier /
/// sampling frequency for passband data). False with an error for an empty replica or data, a
/// replica longer than a row, or a failed transform; the data are then untouched.
bool MatchedFilter(const std::vector<std::complex<double>>& replica, Eigen::MatrixXcd& data,
                   double start = 0.0, double centre = 0.0);

/// Multiplies column j of `data` by ranges[j]^power; `ranges` holds one value per column (a shorter
/// vector leaves the columns past its end unchanged).
bool AGC(Eigen::MatrixXcd& data, const std::vector<double>& ranges, double power);

/// Sets every element above mean * factor to mean * factor, in place, and returns a copy.
Eigen::MatrixXf ClipDataIP(Eigen::MatrixXf& image, float factor);
/// The clipped copy; the argument is unchanged.
Eigen::MatrixXf ClipData(const Eigen::MatrixXf& image, float factor);

/// n one-way ranges: element k is k * c / fs.
std::vector<double> RangeVector(const Speed& c, double fs, unsigned n);
/// n two-way ranges: element k is k * c / (2 fs).
std::vector<double> RangeVectorTwoWay(const Speed& c, double fs, unsigned n);

} // namespace talv
