// Time-varied gain: the smoothed per-channel mean profile, its outlier rules and the images whose
// rows are not pings x channels.

#include "processing/TVG.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// v / (N v + 1e-8) with the denominator in single precision, as the gain divides.
double TvgConstantResult(double v, int n)
{
    const float denom = static_cast<float>(n * v) + 1e-8F;
    return v / static_cast<double>(denom);
}

} // namespace

TEST(TVG, ConstantImageComesOutAsVOverNvAtEveryColumn)
{
    // Single channel and two channels; 150 columns and 40 (fewer than the 100-bin box).
    for (int cols : {150, 40})
        for (int channels : {1, 2})
        {
            const int pings = 3;
            Eigen::MatrixXd image = Eigen::MatrixXd::Constant(pings * channels, cols, 4.0);
            talv::TVG_IP(image, pings, channels);
            for (Eigen::Index r = 0; r < image.rows(); ++r)
                for (Eigen::Index i = 0; i < cols; i += 13)
                    EXPECT_NEAR(image(r, i), TvgConstantResult(4.0, cols), 1e-9)
                        << cols << " columns, " << channels << " channels, row " << r << " column " << i;
        }
    Eigen::MatrixXf floats = Eigen::MatrixXf::Constant(2, 120, 0.5F);
    const Eigen::MatrixXf gained = talv::TVG(floats, 2, 1);
    EXPECT_FLOAT_EQ(floats(0, 0), 0.5F);
    EXPECT_NEAR(gained(1, 119), TvgConstantResult(0.5, 120), 1e-6);
}

TEST(TVG, FarRangeDoesNotWrapIntoNearRange)
{
    // Level 1 out to column 149, level 10 beyond (300 columns). At column 0 the triangle (199 bins)
    // covers columns 0-99 only, all at level 1, so the smoothed profile is N * 1 = 300; at column 299
    // it covers 200-299, all at 10, giving 3000. A circular smoothing would mix the two levels.
    const int cols = 300;
    Eigen::MatrixXd image(2, cols);
    for (int i = 0; i < cols; ++i)
        image.col(i).setConstant(i < 150 ? 1.0 : 10.0);
    talv::TVG_IP(image, 2, 1);
    EXPECT_NEAR(image(0, 0), 1.0 / 300.0, 1e-9);
    EXPECT_NEAR(image(1, 299), 10.0 / 3000.0, 1e-9);
    // Column 150, the first at level 10: the triangle's weights 0.01 (100 - |m|) / 100 on columns
    // 51 ... 149 (level 1) sum to (1 - 0.01) / 2 = 0.495 and the other 0.505 lie on level 10.
    EXPECT_NEAR(image(0, 150), 10.0 / (300.0 * (0.495 * 1.0 + 0.505 * 10.0)), 1e-9);
}

TEST(TVG, RowsThatAreNotPingsTimesChannelsAreOneChannel)
{
    // An omega-k image with overlap: 10 rows where P * C = 3 * 2 = 6. Every row is gained, none
    // beyond the matrix.
    Eigen::MatrixXd image = Eigen::MatrixXd::Constant(10, 120, 2.0);
    talv::TVG_IP(image, 3, 2);
    for (Eigen::Index r = 0; r < 10; ++r)
        EXPECT_NEAR(image(r, 60), TvgConstantResult(2.0, 120), 1e-9) << r;

    Eigen::MatrixXd unchanged = Eigen::MatrixXd::Constant(4, 120, 2.0);
    talv::TVG_IP(unchanged, 4, 0);
    EXPECT_EQ(unchanged(3, 3), 2.0);
}

TEST(TVG, PerChannelMeans)
{
    // Two channels of three pings: channel 0 rows 0, 2, 4 and channel 1 rows 1, 3, 5.
    Eigen::MatrixXd data(6, 2);
    data << 1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60;
    const Eigen::MatrixXd m = talv::MeanRangeBinPerChannel(data, 3, 2);
    ASSERT_EQ(m.rows(), 2);
    EXPECT_DOUBLE_EQ(m(0, 0), 3.0);  // (1 + 3 + 5) / 3
    EXPECT_DOUBLE_EQ(m(1, 1), 40.0); // (20 + 40 + 60) / 3

    const auto [mean, sd] = talv::MeanStdDevRangeBinPerChannel(data, 3);
    EXPECT_DOUBLE_EQ(mean(0, 0), 2.0); // rows 0-2 of column 0: 1, 2, 3
    EXPECT_DOUBLE_EQ(sd(0, 0), 1.0);   // sqrt((1 + 0 + 1) / 2)
    EXPECT_DOUBLE_EQ(sd(0, 1), 10.0);  // 10, 20, 30
}

TEST(TVG, OutlyingPingsAreLeftOutOfTheSingleChannelMean)
{
    // Four pings of 100 columns at 1, ping 0 holding 1000 in column 0. Column 0: mean 250.75,
    // sd = sqrt(3 * 249.75^2 + 749.25^2) / sqrt(3) = 499.5; the other columns have sd 0, so
    // sigma = 4.995 and the threshold 250.75 + 124.9 = 375.6 is passed by ping 0 only.
    Eigen::MatrixXd data = Eigen::MatrixXd::Ones(4, 100);
    data(0, 0) = 1000.0;
    const Eigen::MatrixXd kept = talv::MeanRangeBinPerChannelRejectOutliers(data, 4);
    // Sums over pings 1-3 divided by the 4 - 1 rows that are not outliers.
    EXPECT_DOUBLE_EQ(kept(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(kept(0, 50), 1.0);

    // No outlier: the sum over the first P rows divided by all rows of the matrix (5 here).
    Eigen::MatrixXd plain(5, 2);
    plain << 1, 2, 3, 4, 5, 6, 7, 8, 100, 100;
    const Eigen::MatrixXd none = talv::MeanRangeBinPerChannelRejectOutliers(plain, 4);
    EXPECT_DOUBLE_EQ(none(0, 0), (1.0 + 3 + 5 + 7) / 5.0);

    // One ping: the deviation is not a number and no row is an outlier.
    Eigen::MatrixXd one(1, 3);
    one << 1, 2, 3;
    const Eigen::MatrixXd single = talv::MeanRangeBinPerChannelRejectOutliers(one, 1);
    EXPECT_DOUBLE_EQ(single(0, 2), 3.0);
}
