// Received signals of one ping: sizing, time positions, the single Doppler bin and clearing.

#include "simulation/ReceivedSignal.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

using talv::ReceivedSignal;
using talv::ReceivedSignals;
using talv::test::LogCapture;

namespace
{

TEST(ReceivedSignals, SizingIsCommonToEveryElement)
{
    // 1000 samples at 20 kHz: Dt = 1/20000 = 5e-5 s, TMax = 1000 * 5e-5 + 0.01 = 0.06 s.
    ReceivedSignals set(3, 1000, 20000.0, 0.01);
    ASSERT_TRUE(static_cast<bool>(set));
    EXPECT_EQ(set.NumElem(), 3u);
    EXPECT_EQ(set.NumTime(), 1000u);
    EXPECT_DOUBLE_EQ(set.Dt(), 5e-5);
    EXPECT_DOUBLE_EQ(set.TMax(), 0.06);
    const auto params = set.GetParams();
    EXPECT_EQ(params.m_NumElem, 3u);
    EXPECT_DOUBLE_EQ(params.m_Fs, 20000.0);
    for (std::uint64_t e = 0; e < set.NumElem(); ++e)
    {
        const auto& el = set.Signal(e);
        EXPECT_TRUE(static_cast<bool>(el));
        EXPECT_EQ(el.NumTime(), 1000u);
        EXPECT_DOUBLE_EQ(el.Dt(), 5e-5);
        EXPECT_DOUBLE_EQ(el.TMin(), 0.01);
        EXPECT_DOUBLE_EQ(el.TMax(), 0.06);
        EXPECT_DOUBLE_EQ(el.SampleFrequency(), 20000.0);
        EXPECT_EQ(el.GetSignal().size(), 1000u);
        EXPECT_EQ(el.GetDopplerSignal().rows(), 1);
        EXPECT_EQ(el.GetDopplerSignal().cols(), 1000);
    }
}

TEST(ReceivedSignals, RefusesEmptyOrUnsampledSets)
{
    struct Case
    {
        std::uint64_t nElem, nTime;
        double fs;
        const char* error;
    };
    const Case cases[] = {
        {0, 10, 1000.0, "Received signal - number elements and number of time samples must be ≥1 (0, 10)"},
        {2, 0, 1000.0, "Received signal - number elements and number of time samples must be ≥1 (2, 0)"},
        {2, 10, 0.0, "Received signal - sampling frequency must be > 0"},
        {2, 10, -5.0, "Received signal - sampling frequency must be > 0"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        ReceivedSignals set(c.nElem, c.nTime, c.fs, 0.0);
        EXPECT_FALSE(static_cast<bool>(set)) << c.error;
        EXPECT_EQ(set.NumElem(), 0u);
        EXPECT_TRUE(log.HasError(c.error)) << c.error;
    }
}

TEST(ReceivedSignals, FailedResetKeepsTheSet)
{
    ReceivedSignals set(2, 10, 1000.0, 0.5);
    LogCapture log;
    EXPECT_FALSE(set.Set(4, 20, -1.0, 0.0));
    EXPECT_TRUE(static_cast<bool>(set));
    EXPECT_EQ(set.NumElem(), 2u);
    EXPECT_EQ(set.NumTime(), 10u);
    EXPECT_DOUBLE_EQ(set.TMin(), 0.5);
}

TEST(ReceivedSignal, TimePositionsAroundTheWindow)
{
    // Dt = 1 ms, 100 samples from 0.2 s.
    ReceivedSignals set(1, 100, 1000.0, 0.2);
    const double dt = 1e-3;
    const double tmin = 0.2;
    struct Case
    {
        double t;
        std::int32_t index;
    };
    const Case cases[] = {
        {tmin, 0},
        {tmin - 0.5 * dt, 0},    // the first sample takes up to one interval before the start
        {tmin - 0.9 * dt, 0},    //
        {tmin - 1.5 * dt, -1},   // before the window
        {tmin + 42.3 * dt, 42},  // the nearest sample: below ...
        {tmin + 42.7 * dt, 43},  // ... or above
        {tmin + 42.5 * dt, 43},  // halves go up
        {tmin + 98.6 * dt, 99},  // last sample
        {tmin + 99.5 * dt, 99},  // the last sample takes up to one interval after it
        {tmin + 99.9 * dt, 99},  //
        {tmin + 100.5 * dt, -1}, // after the window
        {-1.0e300, -1},          // far before: no overflow into the index
        {1.0e300, -1},           // far after: no overflow into the index
        {std::numeric_limits<double>::quiet_NaN(), -1},
        {std::numeric_limits<double>::infinity(), -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(set.GetTimePos(c.t), c.index) << c.t;
        EXPECT_EQ(set.Signal(0).GetTimePos(c.t), c.index) << c.t;
    }
}

TEST(ReceivedSignal, PlacementIsWithinHalfASampleAndUnbiased)
{
    // Arrivals spread evenly over ten intervals of a 1 ms grid starting at 0.2 s: each lands within
    // half an interval of its time and the errors average to zero (the sample below would put them
    // half an interval early on average).
    const double dt = 1e-3;
    const double tmin = 0.2;
    const int count = 10000;
    double largest = 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double p = 10.0 + (i + 0.5) / 1000.0; // intervals after the start
        const std::int32_t k = talv::TimeToSampleIndex(tmin + p * dt, tmin, dt, 100);
        largest = std::max(largest, std::abs(k - p));
        sum += k - p;
    }
    EXPECT_LE(largest, 0.5 + 1e-9);
    EXPECT_NEAR(sum / count, 0.0, 1e-3);
}

TEST(ReceivedSignal, HugeGridKeepsTheIndexIn32Bits)
{
    // A time 3e9 samples after the start would wrap a 32-bit index; it is outside the index range.
    EXPECT_EQ(talv::TimeToSampleIndex(3.0e9, 0.0, 1.0, 4'000'000'000ULL), -1);
    EXPECT_EQ(talv::TimeToSampleIndex(2147483646.4, 0.0, 1.0, 4'000'000'000ULL), 2147483646);
    EXPECT_EQ(talv::TimeToSampleIndex(2147483647.6, 0.0, 1.0, 4'000'000'000ULL), 2147483647);
}

TEST(ReceivedSignal, OneDopplerBinWithFactorOne)
{
    ReceivedSignal element(16, 1000.0, 0.0);
    // Freshly built: the factor list keeps the first bound, the range is (1, 1).
    ASSERT_EQ(element.DopplerFactors().size(), 1u);
    EXPECT_DOUBLE_EQ(element.DopplerFactors()[0], 0.995);
    EXPECT_DOUBLE_EQ(element.DopplerMin(), 1.0);
    EXPECT_DOUBLE_EQ(element.DopplerMax(), 1.0);
    EXPECT_EQ(element.NumDopplerBins(), 1);
    EXPECT_EQ(element.DopplerBin(1.003), 0);

    // A reversed range leaves the list empty, still one zeroed bin.
    element.GetDopplerSignal()(0, 3) = {1.0, 1.0};
    EXPECT_TRUE(element.SetDoppler(1.01, 0.99, 7));
    EXPECT_TRUE(element.DopplerFactors().empty());
    EXPECT_EQ(element.GetDopplerSignal().rows(), 1);
    EXPECT_EQ(element.GetDopplerSignal()(0, 3), std::complex<double>(0.0, 0.0));

    element.SetUseDoppler(true);
    EXPECT_FALSE(element.UseDoppler());
    ASSERT_EQ(element.DopplerFactors().size(), 1u);
    EXPECT_DOUBLE_EQ(element.DopplerFactors()[0], 1.0);
}

TEST(ReceivedSignals, SetUseDopplerKeepsElementsOnOneBin)
{
    ReceivedSignals set(3, 8, 1000.0, 0.0);
    set.SetUseDoppler(true);
    EXPECT_TRUE(set.UseDoppler());
    for (std::uint64_t e = 0; e < 3; ++e)
    {
        EXPECT_FALSE(set.Signal(e).UseDoppler());
        EXPECT_EQ(set.Signal(e).NumDopplerBins(), 1);
        ASSERT_EQ(set.Signal(e).DopplerFactors().size(), 1u);
        EXPECT_DOUBLE_EQ(set.Signal(e).DopplerFactors()[0], 1.0);
        EXPECT_EQ(set.Signal(e).GetDopplerSignal().cols(), 8);
    }
}

TEST(ReceivedSignals, ClearZeroesSamplesAndImpulsesKeepingSizes)
{
    ReceivedSignals set(2, 5, 1000.0, 0.0);
    set(1, 4) = {3.0, -1.0};
    set.Signal(0).GetDopplerSignal()(0, 2) = {2.0, 2.0};
    set.Clear();
    for (std::uint64_t e = 0; e < 2; ++e)
    {
        EXPECT_EQ(set.GetSignal(e).size(), 5u);
        for (const auto& s : set.GetSignal(e))
            EXPECT_EQ(s, std::complex<double>(0.0, 0.0));
        EXPECT_TRUE(set.Signal(e).GetDopplerSignal().isZero(0.0));
    }
    set(0, 1) = {1.0, 0.0};
    set.Clear(0);
    EXPECT_EQ(set(0, 1), std::complex<double>(0.0, 0.0));
}

TEST(ReceivedSignal, CopyIsDeep)
{
    ReceivedSignal a(4, 100.0, 0.0);
    a[std::uint32_t{2}] = {5.0, 0.0};
    a.GetDopplerSignal()(0, 1) = {0.0, 7.0};
    ReceivedSignal b = a;
    a.Clear();
    EXPECT_EQ(b[std::uint32_t{2}], std::complex<double>(5.0, 0.0));
    EXPECT_EQ(b.GetDopplerSignal()(0, 1), std::complex<double>(0.0, 7.0));
    EXPECT_DOUBLE_EQ(b.DopplerFactors()[0], 0.995);
}

TEST(ReceivedSignal, ResizeKeepsExistingSamples)
{
    ReceivedSignal a(4, 100.0, 0.0);
    a[std::uint32_t{1}] = {1.0, 2.0};
    ASSERT_TRUE(a.Set(6, 200.0, 0.1));
    EXPECT_EQ(a[std::uint32_t{1}], std::complex<double>(1.0, 2.0));
    EXPECT_EQ(a[std::uint32_t{5}], std::complex<double>(0.0, 0.0));
    EXPECT_DOUBLE_EQ(a.TMax(), 6 * 0.005 + 0.1);
    LogCapture log;
    EXPECT_FALSE(a.Set(0, 200.0, 0.1));
    EXPECT_TRUE(log.HasError("Received signal - number of time samples must be ≥1 (0 given)"));
    EXPECT_EQ(a.NumTime(), 6u);
}

} // namespace
