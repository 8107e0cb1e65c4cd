#pragma once
// Transmit/receive (T/R) correction: turns each receiver element's samples into those of a
// co-located transmitter and receiver at the phase centre, the midpoint between them.

#include <Eigen/Core>

namespace talv
{

struct SBeamformerParams;

/// The corrected stave matrix (same shape as `data`), or an empty matrix when `data` has no columns.
/// Row p * D + e holds ping p of receiver element e (D = receiver elements per ping); rows past the
/// last whole ping are copied through.
Eigen::MatrixXcd MotionCompensate(const Eigen::MatrixXcd& data, const SBeamformerParams& params);

namespace imaging::internal
{
/// How much longer the transmitter-scatterer-receiver path is than twice the phase-centre path for
/// a sample at range r: s is +1 for starboard, -1 for port; the receiver sits `across` to starboard,
/// `along` ahead and `dz` below the transmitter, which is at mean depth zBar.
double TRPathDifference(double r, double s, double across, double along, double dz, double zBar);
} // namespace imaging::internal

} // namespace talv
