#pragma once
// Time-varied gain: flattens the fall-off of echo level with range in a magnitude image. Each
// channel's mean range profile (over its pings) is smoothed with a zero-phase triangle of 199 bins
// and every sample of the channel is divided by it.
//
// Row p * C + k of a matrix holds ping p of channel k. A matrix whose row count is not P * C (the
// image of a beamformer that forms its own rows) is taken as one channel of `rows` pings.

#include <Eigen/Core>

#include <utility>

namespace talv
{

void TVG_IP(Eigen::MatrixXf& data, int P, int C);
void TVG_IP(Eigen::MatrixXd& data, int P, int C);
/// The gained copy of a float matrix.
Eigen::MatrixXf TVG(const Eigen::MatrixXf& data, int P, int C);

/// The algorithm behind the three forms above.
void TVG_IP_internal(Eigen::MatrixXf& data, int P, int C);
void TVG_IP_internal(Eigen::MatrixXd& data, int P, int C);

/// C x N: M(k, i) = mean over pings p < P of data(k + p C, i).
Eigen::MatrixXd MeanRangeBinPerChannel(const Eigen::MatrixXf& data, int P, int C);
Eigen::MatrixXd MeanRangeBinPerChannel(const Eigen::MatrixXd& data, int P, int C);

/// Mean and sample standard deviation (divided by P - 1) of each column over the first P rows.
std::pair<Eigen::MatrixXd, Eigen::MatrixXd> MeanStdDevRangeBinPerChannel(const Eigen::MatrixXf& data, int P);
std::pair<Eigen::MatrixXd, Eigen::MatrixXd> MeanStdDevRangeBinPerChannel(const Eigen::MatrixXd& data, int P);

/// 1 x N means over the first P rows leaving out the rows with a sample above its column's mean
/// plus 25 times the mean standard deviation; the sum is divided by (rows of the matrix - outliers).
/// The plain means when every row of the matrix is an outlier.
Eigen::MatrixXd MeanRangeBinPerChannelRejectOutliers(const Eigen::MatrixXf& data, int P);
Eigen::MatrixXd MeanRangeBinPerChannelRejectOutliers(const Eigen::MatrixXd& data, int P);

namespace imaging::internal
{
/// The smoothed profiles: each row of `profiles` linearly convolved with the 199-bin triangle of
/// sum 1 (the autocorrelation of a 100-bin box of 0.01), divided by the part of the triangle's
/// weight that falls on the row, times the row length N.
Eigen::MatrixXd SmoothProfiles(const Eigen::MatrixXd& profiles);
} // namespace imaging::internal

} // namespace talv
