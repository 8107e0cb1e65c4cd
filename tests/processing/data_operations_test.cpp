// Matched filter, range-power gain, clipping, range axes and side names.

#include "processing/DataOperations.h"
#include "processing/SonarProperties.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

using cd = std::complex<double>;

std::vector<cd> DataOpsReplica()
{
    // A short chirp-like sequence with unequal magnitudes.
    return {{1.0, 0.5}, {-0.25, 2.0}, {0.75, -1.0}, {2.0, 0.0}, {0.0, -0.5}};
}

double DataOpsEnergy(const std::vector<cd>& s)
{
    double e = 0.0;
    for (const cd& v : s)
        e += std::norm(v);
    return e;
}

} // namespace

TEST(MatchedFilter, DelayedReplicaPeaksAtItsDelayWithNTimesItsEnergy)
{
    const std::vector<cd> s = DataOpsReplica();
    const int n = 32;
    // Energy by hand: 1.25 + 4.0625 + 1.5625 + 4 + 0.25 = 11.125.
    ASSERT_DOUBLE_EQ(DataOpsEnergy(s), 11.125);
    for (int delay : {0, 3, 30}) // 30: the replica wraps round the end of the row
    {
        Eigen::MatrixXcd data = Eigen::MatrixXcd::Zero(2, n);
        for (std::size_t m = 0; m < s.size(); ++m)
        {
            data(0, (delay + static_cast<int>(m)) % n) = s[m];
            data(1, (delay + static_cast<int>(m)) % n) = 2.0 * s[m];
        }
        ASSERT_TRUE(talv::MatchedFilter(s, data));
        Eigen::Index peak = 0;
        data.row(0).cwiseAbs().maxCoeff(&peak);
        EXPECT_EQ(peak, delay);
        // N * sum |s|^2, unnormalised transforms; the second row is twice the first.
        EXPECT_NEAR(data(0, delay).real(), n * 11.125, 1e-9);
        EXPECT_NEAR(data(0, delay).imag(), 0.0, 1e-9);
        EXPECT_NEAR(std::abs(data(1, delay)), 2.0 * n * 11.125, 1e-9);
    }
}

TEST(MatchedFilter, ReplicaCroppedAfterThePulseOriginPeaksAtThePulseStart)
{
    // The pulse is the replica after two zero samples that cropping left out: a pulse whose origin is
    // at sample j has its replica at j + 2. Told the replica starts 2 samples late, the filter peaks at
    // j with N times the replica's energy, as an uncropped replica would.
    const std::vector<cd> s = DataOpsReplica();
    const int n = 32;
    for (int origin : {0, 5, 29}) // 29: the pulse wraps round the end of the row
    {
        Eigen::MatrixXcd data = Eigen::MatrixXcd::Zero(1, n);
        for (std::size_t m = 0; m < s.size(); ++m)
            data(0, (origin + 2 + static_cast<int>(m)) % n) = s[m];
        ASSERT_TRUE(talv::MatchedFilter(s, data, 2.0, 0.0));
        Eigen::Index peak = 0;
        data.row(0).cwiseAbs().maxCoeff(&peak);
        EXPECT_EQ(peak, origin);
        EXPECT_NEAR(data(0, origin).real(), n * 11.125, 1e-9);
        EXPECT_NEAR(data(0, origin).imag(), 0.0, 1e-9);
    }
}

TEST(MatchedFilter, FractionalReplicaStartIsADelayAtTheBandsOwnFrequencies)
{
    // A Gaussian pulse p(t) = exp(-((t - 20) / 4)^2 / 2) e^(i 2 pi nu t) (t in samples, origin 0),
    // received with its origin at sample 30; the replica is p sampled from t0 = 2.5 on, that is
    // cropped half a sample off the data grid. The filter output at the origin is then
    // N sum_m p(2.5 + m + 30 - 30) conj(p(2.5 + m)) = N sum |replica|^2, real; the neighbours either
    // side are equal in magnitude (the autocorrelation is symmetric) and smaller. nu = 0.5 has a band
    // that straddles half the sampling frequency, nu = 1.5 the same samples at another alias: only
    // the delay taken at the band's own frequencies (the centre given) gives the real peak.
    const int n = 128;
    const double t0 = 2.5;
    for (double nu : {0.0, 0.5, 1.5, 0.3})
    {
        const auto pulse = [nu](double t) {
            return std::exp(-0.5 * std::pow((t - 20.0) / 4.0, 2)) *
                   std::polar(1.0, 2.0 * std::numbers::pi * nu * t);
        };
        std::vector<cd> replica(40);
        double energy = 0.0;
        for (std::size_t m = 0; m < replica.size(); ++m)
        {
            replica[m] = pulse(t0 + static_cast<double>(m));
            energy += std::norm(replica[m]);
        }
        Eigen::MatrixXcd data(1, n);
        for (int j = 0; j < n; ++j)
            data(0, j) = pulse(j - 30.0);
        ASSERT_TRUE(talv::MatchedFilter(replica, data, t0, nu));
        EXPECT_NEAR(data(0, 30).real(), n * energy, 1e-9 * n * energy) << nu;
        EXPECT_NEAR(data(0, 30).imag(), 0.0, 1e-9 * n * energy) << nu;
        EXPECT_NEAR(std::abs(data(0, 29)), std::abs(data(0, 31)), 1e-7 * n * energy) << nu;
        EXPECT_LT(std::abs(data(0, 31)), std::abs(data(0, 30))) << nu;
    }
}

TEST(MatchedFilter, ReplicaAsLongAsTheRowIsAcceptedOneLongerIsRefused)
{
    talv::test::LogCapture log;
    const std::vector<cd> s = DataOpsReplica();
    Eigen::MatrixXcd fits = Eigen::MatrixXcd::Zero(1, 5);
    for (int m = 0; m < 5; ++m)
        fits(0, m) = s[static_cast<std::size_t>(m)];
    ASSERT_TRUE(talv::MatchedFilter(s, fits));
    EXPECT_NEAR(fits(0, 0).real(), 5 * 11.125, 1e-9);

    Eigen::MatrixXcd shorter = Eigen::MatrixXcd::Constant(2, 4, cd(1.0, -1.0));
    const Eigen::MatrixXcd before = shorter;
    EXPECT_FALSE(talv::MatchedFilter(s, shorter));
    EXPECT_TRUE(log.HasError("Matched filter - Signal length currently must be less than data size"));
    EXPECT_EQ(shorter, before);

    Eigen::MatrixXcd empty;
    EXPECT_FALSE(talv::MatchedFilter(s, empty));
    EXPECT_FALSE(talv::MatchedFilter({}, shorter));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Matched filter - Signal and data size must be > 0"), 2);
}

TEST(AGC, PowerOneOnTheTwoWayRangesMultipliesColumnJByThreeQuartersJ)
{
    // 1500 m/s and 1000 Hz: two-way range step 0.5 * 1500 / 1000 = 0.75 m.
    const std::vector<double> ranges = talv::RangeVectorTwoWay(talv::Speed(1500.0), 1000.0, 6);
    Eigen::MatrixXcd data = Eigen::MatrixXcd::Constant(3, 6, cd(2.0, -1.0));
    EXPECT_TRUE(talv::AGC(data, ranges, 1.0));
    for (int j = 0; j < 6; ++j)
        for (int r = 0; r < 3; ++r)
        {
            EXPECT_DOUBLE_EQ(data(r, j).real(), 2.0 * 0.75 * j);
            EXPECT_DOUBLE_EQ(data(r, j).imag(), -1.0 * 0.75 * j);
        }
    // Power 2: column 2 (1.5 m) times 2.25.
    Eigen::MatrixXcd squared = Eigen::MatrixXcd::Constant(1, 6, cd(1.0, 0.0));
    talv::AGC(squared, ranges, 2.0);
    EXPECT_DOUBLE_EQ(squared(0, 2).real(), 2.25);
}

TEST(ClipData, ElementsAboveTheMeanTimesTheFactorAreCut)
{
    Eigen::MatrixXf image(2, 2);
    image << 1.0F, 1.0F, 1.0F, 5.0F; // mean 2
    const Eigen::MatrixXf original = image;
    const Eigen::MatrixXf copy = talv::ClipData(image, 1.0F);
    EXPECT_EQ(image, original);
    EXPECT_FLOAT_EQ(copy(1, 1), 2.0F);
    EXPECT_FLOAT_EQ(copy(0, 0), 1.0F);

    const Eigen::MatrixXf returned = talv::ClipDataIP(image, 1.0F);
    EXPECT_FLOAT_EQ(image(1, 1), 2.0F);
    EXPECT_EQ(returned, image);

    // Factor 2: threshold 4, still above 1 and below 5.
    Eigen::MatrixXf twice = original;
    talv::ClipDataIP(twice, 2.0F);
    EXPECT_FLOAT_EQ(twice(1, 1), 4.0F);
    EXPECT_FLOAT_EQ(twice(0, 1), 1.0F);
}

TEST(RangeVectors, OneWayAndTwoWaySteps)
{
    const auto one = talv::RangeVector(talv::Speed(1500.0), 1000.0, 4);
    const auto two = talv::RangeVectorTwoWay(talv::Speed(1500.0), 1000.0, 4);
    EXPECT_EQ(one, (std::vector<double>{0.0, 1.5, 3.0, 4.5}));
    EXPECT_EQ(two, (std::vector<double>{0.0, 0.75, 1.5, 2.25}));
    EXPECT_TRUE(talv::RangeVector(talv::Speed(1500.0), 1000.0, 0).empty());
}

TEST(SideString, NamesEachSide)
{
    const std::vector<std::pair<talv::eSonarSide, std::string>> cases = {
        {talv::eSidePort, "port"},
        {talv::eSideStarboard, "starboard"},
        {talv::eSideForward, "forward"},
        {talv::eSideDownward, "downward"},
        {talv::eSideAngles, "unknown"},
        {talv::eSidePortStarboard, "port-starboard"},
        {static_cast<talv::eSonarSide>(17), "unknown"},
    };
    for (const auto& [side, text] : cases)
        EXPECT_EQ(talv::SideString(side), text);
}
