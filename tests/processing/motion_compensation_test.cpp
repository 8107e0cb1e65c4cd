// T/R correction: the path difference of an offset receiver, and the corrected echo of a point
// scatterer compared with the echo a co-located transmitter and receiver at the phase centre gets.

#include "processing/MotionCompensation.h"

#include "simulation/BeamformerParams.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{

using talv::imaging::internal::TRPathDifference;
using cd = std::complex<double>;

constexpr double kMcFc = 100e3;
constexpr double kMcC = 1500.0;
constexpr double kMcFs = 1e6; // range step 0.75 mm
constexpr double kMcRangeStart = 29.5;
constexpr int kMcColumns = 1334;  // to 30.5 m
constexpr double kMcSigma = 0.02; // Gaussian envelope, metres of range

double McWavenumber()
{
    return 2.0 * std::numbers::pi * kMcFc / kMcC;
}

double McRange(int j)
{
    return kMcRangeStart + j * 0.5 * kMcC / kMcFs;
}

// Analytic passband echo at range samples of a return whose one-way equivalent range is `half`
// (half the two-way path); basebanded by e^{-i 2 k r} when asked.
cd McEcho(int j, double half, bool basebanded)
{
    const double r = McRange(j);
    const double x = r - half;
    const cd echo =
        std::exp(-x * x / (2.0 * kMcSigma * kMcSigma)) * std::polar(1.0, 2.0 * McWavenumber() * x);
    return basebanded ? echo * std::polar(1.0, -2.0 * McWavenumber() * r) : echo;
}

// One transmitter at the origin and two receiver elements per ping, the second `offset` away in
// world x and y; nPings pings at the same place, depth 0.
talv::SBeamformerParams McParams(int nPings, double offsetX, double offsetY, bool basebanded)
{
    talv::SBeamformerParams p;
    p.centreFreq = kMcFc;
    p.soundSpeed = kMcC;
    p.sampleFreq = kMcFs;
    p.rangeMin = kMcRangeStart;
    p.basebanded = basebanded;
    p.recvElemHor = 2;
    p.recvElemVer = 1;
    p.projElemHor = 1;
    p.projElemVer = 1;
    p.receiverBearing = -90.0; // starboard
    p.sourcePositions = Eigen::MatrixXd::Zero(nPings, 4);
    p.receiverPositions = Eigen::MatrixXd::Zero(nPings, 7);
    p.receiverPositions.col(4).setConstant(offsetX);
    p.receiverPositions.col(5).setConstant(offsetY);
    return p;
}

} // namespace

TEST(TRCorrection, PathDifferenceCases)
{
    struct SCase
    {
        double r, across, along, dz, zBar, expected;
        const char* what;
    };
    const SCase cases[] = {
        {10.0, 0.0, 0.0, 0.0, 5.0, 0.0, "receiver at the transmitter"},
        {0.0, 0.0, 0.2, 0.0, 0.0, 0.1, "r = 0: |dy| / 2"},
        {5.0, 0.0, 0.4, 0.0, 10.0, 0.003998401278721531, "closer than the depth: sqrt(25 + 0.04) - 5"},
        {2.0, 0.0, 1.0, 0.0, 0.0, 0.06155281280883029, "along track only: sqrt(4 + 0.25) - 2"},
        // End element of 32 at 0.1 m from a centred projector (1.55 m along), 30 m, depth 10 m:
        // g = sqrt(800), V = S = sqrt(800 + 0.775^2 + 100), Pc = 30.
        {30.0, 0.0, 1.55, 0.0, 10.0, 0.010008747083031011, "end element at 30 m, depth 10 m"},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(TRPathDifference(c.r, 1.0, c.across, c.along, c.dz, c.zBar), c.expected, 1e-12) << c.what;
}

TEST(TRCorrection, ReceiverAtTheTransmitterLeavesTheRowUnchanged)
{
    const auto p = McParams(2, 0.0, 0.0, true);
    Eigen::MatrixXcd data(4, kMcColumns);
    for (int j = 0; j < kMcColumns; ++j)
        for (int r = 0; r < 4; ++r)
            data(r, j) = McEcho(j, 30.0 + 0.1 * r, true);
    const Eigen::MatrixXcd out = talv::MotionCompensate(data, p);
    ASSERT_EQ(out.rows(), 4);
    EXPECT_LT((out - data).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(TRCorrection, OffsetReceiverEchoMovesToThePhaseCentre)
{
    // Scatterer 30 m to starboard and 0.5 m along track, level with both; the second receiver is
    // 1 m along track from the transmitter. Its echo travels 2 sqrt(900.25) m; the phase centre
    // (0.5 m along) sees the scatterer at 30 m. The correction is d = 4.17 mm, 2kd = 3.49 rad.
    const double half = std::sqrt(900.25);
    for (bool basebanded : {false, true})
    {
        const auto p = McParams(1, 0.0, 1.0, basebanded);
        Eigen::MatrixXcd data(2, kMcColumns);
        for (int j = 0; j < kMcColumns; ++j)
        {
            data(0, j) = McEcho(j, half, basebanded);
            data(1, j) = McEcho(j, half, basebanded);
        }
        const Eigen::MatrixXcd out = talv::MotionCompensate(data, p);
        ASSERT_EQ(out.cols(), kMcColumns);
        double worst = 0.0;
        double before = 0.0;
        for (int j = 0; j < kMcColumns; ++j)
        {
            if (std::abs(McRange(j) - 30.0) > 0.04)
                continue;
            const cd expected = McEcho(j, 30.0, basebanded);
            worst = std::max(worst, std::abs(out(1, j) - expected));
            before = std::max(before, std::abs(data(1, j) - expected));
        }
        EXPECT_LT(worst, 0.01) << (basebanded ? "basebanded" : "passband");
        EXPECT_GT(before, 1.0); // the uncorrected echo is far off: the test can fail
    }
}

TEST(TRCorrection, OffsetsAreTurnedByThePingsYaw)
{
    // Heading along x (yaw 0): a receiver 1 m ahead in world x is corrected as one 1 m along +y is
    // when the yaw is 90 degrees (or unknown).
    Eigen::MatrixXcd data(2, kMcColumns);
    for (int j = 0; j < kMcColumns; ++j)
        data(0, j) = data(1, j) = McEcho(j, std::sqrt(900.25), true);
    auto alongX = McParams(1, 1.0, 0.0, true);
    alongX.motion.resize(1);
    alongX.motion[0].m_Dof.m_Yaw = talv::Angle(0.0);
    const auto alongY = McParams(1, 0.0, 1.0, true);
    const Eigen::MatrixXcd a = talv::MotionCompensate(data, alongX);
    const Eigen::MatrixXcd b = talv::MotionCompensate(data, alongY);
    EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_GT((a - data).cwiseAbs().maxCoeff(), 0.5);
}

TEST(TRCorrection, RowsPastTheLastWholePingPassUnchanged)
{
    const auto p = McParams(3, 0.0, 1.0, true);
    Eigen::MatrixXcd data(5, kMcColumns); // two whole pings of two elements and one more row
    for (int j = 0; j < kMcColumns; ++j)
        for (int r = 0; r < 5; ++r)
            data(r, j) = McEcho(j, 30.0, true);
    const Eigen::MatrixXcd out = talv::MotionCompensate(data, p);
    EXPECT_EQ(out.row(4), data.row(4));
    EXPECT_GT((out.row(3) - data.row(3)).cwiseAbs().maxCoeff(), 0.1);
}

TEST(TRCorrection, ArraySideAndEmptyInput)
{
    const Eigen::MatrixXcd data = Eigen::MatrixXcd::Ones(2, 8);
    auto p = McParams(1, 0.0, 0.0, true);
    {
        talv::test::LogCapture log;
        talv::MotionCompensate(data, p); // bearing -90: starboard, no warning
        EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);
    }
    {
        talv::test::LogCapture log;
        p.receiverBearing = 45.0;
        talv::MotionCompensate(data, p);
        EXPECT_EQ(log.Count(talv::eLogType::Warning,
                            "Could not determine array side for T/R correction - assuming starboard"),
                  1);
    }
    EXPECT_EQ(talv::MotionCompensate(Eigen::MatrixXcd(2, 0), p).size(), 0);
    EXPECT_EQ(talv::MotionCompensate(Eigen::MatrixXcd::Ones(2, 1), p), Eigen::MatrixXcd::Ones(2, 1));
    {
        talv::test::LogCapture log;
        p.sampleFreq = 0.0;
        EXPECT_EQ(talv::MotionCompensate(data, p).size(), 0);
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    }
}

// Below the phase centre's height (r < h) no scatterer of the correction's plane lies at the range: the
// difference there meets the one beyond it, whatever the offsets, so the corrected ranges do not jump.
TEST(TRCorrection, PathDifferenceIsContinuousAtThePhaseCentresHeight)
{
    struct SCase
    {
        double across, along, dz, zBar;
        const char* what;
    };
    const SCase cases[] = {
        {0.0, 5.0, 15.0, 10.0, "receiver 5 m ahead and 15 m below"},
        {0.0, 20.0, 20.0, 10.0, "receiver 20 m ahead and 20 m below"},
        {5.0, 5.0, 15.0, 10.0, "receiver across, ahead and below"},
        {0.0, 0.4, 0.0, 10.0, "along track only"},
    };
    for (const SCase& c : cases)
    {
        const double h = c.zBar + 0.5 * c.dz;
        // Just beyond h the difference grows as the square root of the distance from it: 1e-12 of h
        // moves it by some 1e-6 m at the most, while the jump it replaces was centimetres.
        const double below = TRPathDifference(h * (1.0 - 1e-12), 1.0, c.across, c.along, c.dz, c.zBar);
        const double above = TRPathDifference(h * (1.0 + 1e-12), 1.0, c.across, c.along, c.dz, c.zBar);
        EXPECT_NEAR(below, above, 1e-5) << c.what;
    }
}

// A receiver 5 m ahead of the transmitter and 15 m below it (transmitter 10 m deep), the phase centre at
// (0, 2.5, 17.5). The correction moves a sample of stave range R by d(R): the half path less R of the
// scatterer at the surface, abeam of the phase centre and R from it. The echo at R = 30.7288 m (half the
// path to and from the surface point 30 m from the phase centre: (sqrt(700) + 35) / 2) moves to R - d(R).
// The window (10 m to 31 m) holds the phase centre's height, 17.5 m, where the corrected ranges used to
// fold back and the row was refused.
TEST(TRCorrection, ReceiverBelowTheTransmitterIsCorrectedOverTheWholeWindow)
{
    constexpr double start = 10.0;
    constexpr int columns = 28000; // 0.75 mm steps to 31 m
    const auto halfPath = [](double pcRange)
    {
        const double x2 = pcRange * pcRange - 17.5 * 17.5;
        return 0.5 * (std::sqrt(x2 + 2.5 * 2.5 + 10.0 * 10.0) + std::sqrt(x2 + 2.5 * 2.5 + 25.0 * 25.0));
    };
    const double stave = halfPath(30.0);
    ASSERT_NEAR(stave, 30.7288, 1e-4);
    const double moved = stave - (halfPath(stave) - stave);
    const auto echo = [](int j, double at)
    {
        const double x = start + j * 0.5 * kMcC / kMcFs - at;
        return std::exp(-x * x / (2.0 * kMcSigma * kMcSigma)) * std::polar(1.0, 2.0 * McWavenumber() * x);
    };
    auto p = McParams(1, 0.0, 5.0, false);
    p.rangeMin = start;
    p.sourcePositions(0, 3) = 10.0;
    p.receiverPositions(0, 3) = 10.0;
    p.receiverPositions(0, 6) = 25.0;
    Eigen::MatrixXcd data(2, columns);
    for (int j = 0; j < columns; ++j)
        data(0, j) = data(1, j) = echo(j, stave);
    talv::test::LogCapture log;
    const Eigen::MatrixXcd out = talv::MotionCompensate(data, p);
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
    ASSERT_EQ(out.cols(), columns);
    // Within a quarter of the envelope's width of the peak: d falls by 5.6 mm a metre of range there,
    // which turns the carrier by 2 k x 5.6e-3 x 5 mm = 0.023 rad at the ends.
    double worst = 0.0;
    double before = 0.0;
    for (int j = 0; j < columns; ++j)
        if (std::abs(start + j * 0.5 * kMcC / kMcFs - moved) < 0.25 * kMcSigma)
        {
            worst = std::max(worst, std::abs(out(1, j) - echo(j, moved)));
            before = std::max(before, std::abs(data(1, j) - echo(j, moved)));
        }
    EXPECT_LT(worst, 0.03);
    EXPECT_GT(before, 0.9); // the echo moved
}
