// Applying the transmit signal to the impulse responses of every receiver element.

#include "simulation/ApplySignal.h"

#include "SignalStub.h"
#include "simulation/ReceivedSignal.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <complex>
#include <memory>
#include <vector>

using cd = std::complex<double>;
using talv::ApplySignal;
using talv::ReceivedSignals;
using talv::test::LogCapture;
using talv::test::MakePulseSignal;

namespace
{

const double FS = 1000.0;
// 50 ms of listening at 1 kHz: 50 received samples; the spectrum holds 50 + pulse samples.
const double LISTEN = 0.05;
// Has to equal LISTEN * FS, 0.05 * 1000 = 50, because the tests size the received series with it
// and expect N + pulse samples in the spectrum.
const std::size_t N = 50;

// y[j] = sum_k conj(h[k]) * s[(j - k) mod L] for j < n: the circular convolution of the conjugated
// impulse response with the pulse, written out directly.
std::vector<cd> DirectConvolution(const std::vector<cd>& h, const std::vector<cd>& pulse, std::size_t L,
                                  std::size_t n)
{
    // Padding the pulse with zeros to L keeps the wrap-around harmless. With N = 50, a 5-sample
    // pulse and L = 55, the lowest wrapped index is 0 + 55 - 49 = 6, already past the pulse, so
    // the circular sum equals the linear one. The pulse must not be longer than L.
    std::vector<cd> s(L, cd(0.0, 0.0));
    std::copy(pulse.begin(), pulse.end(), s.begin());
    std::vector<cd> y(n, cd(0.0, 0.0));
    // L is added before k is subtracted because the indices are unsigned: j = 0, k = 1 gives 54
    // for L = 55 instead of wrapping below zero. This holds as long as h is no longer than L.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < h.size(); ++k)
            y[j] += std::conj(h[k]) * s[(j + L - k) % L];
    return y;
}

// A unit impulse at sample k must reproduce the pulse unchanged from k onwards, which checks both
// the delay and the scaling of the transforms.
TEST(ApplySignal, SingleImpulseStartsTheReplicaAtItsSample)
{
    const std::vector<cd> pulse{{1.0, 0.0}, {0.0, 2.0}, {-1.0, 0.0}, {0.5, -0.5}};
    auto signal = MakePulseSignal(pulse, FS, LISTEN);
    ASSERT_NE(signal, nullptr);
    // Here 50 + 4 = 54 values, leaving room for the pulse's tail beyond the received series.
    ASSERT_EQ(signal->SpectrumLen(), N + pulse.size());
    auto received = std::make_shared<ReceivedSignals>(2, N, FS, 0.0);
    const std::size_t k = 10;
    // Only element 1 gets an impulse, so anything found in element 0 would have leaked across
    // elements.
    received->Signal(1).GetDopplerSignal()(0, k) = {1.0, 0.0};

    ApplySignal apply(received, signal, true);
    ASSERT_TRUE(apply.Init());
    ASSERT_TRUE(apply.Apply());

    const auto& series = received->GetSignal(1);
    for (std::size_t j = 0; j < N; ++j)
    {
        // The pulse occupies samples 10 to 13; for example j = 11 expects pulse[1] = 2i. The four
        // samples differ, so a reversed or conjugated replica fails.
        const cd expected = (j >= k && j < k + pulse.size()) ? pulse[j - k] : cd(0.0, 0.0);
        EXPECT_NEAR(series[j].real(), expected.real(), 1e-12) << j;
        EXPECT_NEAR(series[j].imag(), expected.imag(), 1e-12) << j;
    }
    // The element without an impulse stays silent.
    for (const auto& s : received->GetSignal(0))
        EXPECT_NEAR(std::abs(s), 0.0, 1e-12);
    // The impulse matrix is left conjugated (here real, so unchanged).
    EXPECT_EQ(received->Signal(1).GetDopplerSignal()(0, k), cd(1.0, 0.0));
}

// Compares the result with the directly written sum, once with a single thread and once with
// three, so that sharing work among threads cannot change a series unnoticed.
TEST(ApplySignal, EveryElementMatchesAHandMadeConvolutionOnAnyThreadCount)
{
    const std::vector<cd> pulse{{0.3, 0.1}, {-0.2, 0.7}, {1.0, 0.0}, {0.0, -1.0}, {0.25, 0.25}};
    auto signal = MakePulseSignal(pulse, FS, LISTEN);
    ASSERT_NE(signal, nullptr);
    const std::size_t L = signal->SpectrumLen();
    const int saved = omp_get_max_threads();
    for (int threads : {1, 3})
    {
        // Set before Init, since the number of workspaces checked below follows the thread count
        // in force at that point.
        omp_set_num_threads(threads);
        // Seven elements do not divide evenly by three threads, so unequal shares are covered too.
        const std::uint64_t elements = 7;
        auto received = std::make_shared<ReceivedSignals>(elements, N, FS, 0.0);
        // Keeps the impulses as they were before Apply, which conjugates the matrix in place; the
        // expected series and the final check both need the originals.
        std::vector<std::vector<cd>> h(elements, std::vector<cd>(N, cd(0.0, 0.0)));
        for (std::uint64_t e = 0; e < elements; ++e)
        {
            // Two complex impulses per element at element-dependent places, one near the end.
            h[e][e + 2] = cd(1.0 + static_cast<double>(e), -0.5);
            // For element 0 this lands on sample 49, so only the first pulse sample fits in the
            // series and the other four fall in the spectrum's extra room. For element 6 it lands
            // on 43 and the whole pulse fits.
            h[e][N - 1 - e] = cd(-0.25, 0.75 * static_cast<double>(e));
            for (std::size_t j = 0; j < N; ++j)
                received->Signal(e).GetDopplerSignal()(0, static_cast<Eigen::Index>(j)) = h[e][j];
        }
        ApplySignal apply(received, signal, true);
        ASSERT_TRUE(apply.Init());
        EXPECT_EQ(apply.NumWorkspaces(), static_cast<std::size_t>(threads));
        ASSERT_TRUE(apply.Apply());
        for (std::uint64_t e = 0; e < elements; ++e)
        {
            const auto expected = DirectConvolution(h[e], pulse, L, N);
            const auto& series = received->GetSignal(e);
            for (std::size_t j = 0; j < N; ++j)
            {
                EXPECT_NEAR(series[j].real(), expected[j].real(), 1e-12) << threads << " " << e << " " << j;
                EXPECT_NEAR(series[j].imag(), expected[j].imag(), 1e-12) << threads << " " << e << " " << j;
            }
            // The impulse matrix is left conjugated.
            EXPECT_EQ(received->Signal(e).GetDopplerSignal()(0, static_cast<Eigen::Index>(e + 2)),
                      std::conj(h[e][e + 2]));
        }
    }
    omp_set_num_threads(saved);
}

// One initialised object serves several pings, with the received signals cleared and refilled
// between them.
TEST(ApplySignal, ApplyingTwiceAfterClearGivesTheSameSeries)
{
    const std::vector<cd> pulse{{1.0, 1.0}, {0.5, 0.0}};
    auto signal = MakePulseSignal(pulse, FS, LISTEN);
    ASSERT_NE(signal, nullptr);
    auto received = std::make_shared<ReceivedSignals>(1, N, FS, 0.0);
    ApplySignal apply(received, signal, true);
    ASSERT_TRUE(apply.Init());
    for (int ping = 0; ping < 2; ++ping)
    {
        // Without clearing and refilling, the second pass would start from the matrix the first
        // one left conjugated, and the signs of the result would flip.
        received->Clear();
        received->Signal(0).GetDopplerSignal()(0, 3) = {0.0, 1.0};
        ASSERT_TRUE(apply.Apply());
        // conj(i) * (1 + i) = 1 - i at sample 3; conj(i) * 0.5 = -0.5i at sample 4.
        EXPECT_NEAR(received->GetSignal(0)[3].real(), 1.0, 1e-12);
        EXPECT_NEAR(received->GetSignal(0)[3].imag(), -1.0, 1e-12);
        EXPECT_NEAR(received->GetSignal(0)[4].imag(), -0.5, 1e-12);
        // Sample 5 is the first one after the two-sample pulse. Together with the unchanged values
        // at 3 and 4 it shows that the second ping does not add to the first.
        EXPECT_NEAR(std::abs(received->GetSignal(0)[5]), 0.0, 1e-12);
    }
}

// With the switch off, a null signal is accepted and the series is just the conjugated impulse
// row.
TEST(ApplySignal, WithoutTheSignalCopiesTheConjugatedImpulses)
{
    auto received = std::make_shared<ReceivedSignals>(1, N, FS, 0.0);
    received->Signal(0).GetDopplerSignal()(0, 5) = {1.0, 2.0};
    ApplySignal apply(received, nullptr, false);
    ASSERT_TRUE(apply.Init());
    // No transform is needed on this path, so no per-thread workspace is made.
    EXPECT_EQ(apply.NumWorkspaces(), 0u);
    ASSERT_TRUE(apply.Apply());
    const auto& series = received->GetSignal(0);
    // Exact equality is fair here: conjugation only flips a sign and brings no rounding, unlike
    // the convolution tests with their 1e-12 tolerance.
    for (std::size_t j = 0; j < N; ++j)
        EXPECT_EQ(series[j], j == 5 ? cd(1.0, -2.0) : cd(0.0, 0.0)) << j;
    EXPECT_TRUE(apply.Finalize());
}

TEST(ApplySignal, SpectrumShorterThanTheSeriesIsRefused)
{
    // 20 ms of listening and a 2-sample pulse: 22 spectrum values for 50 received samples.
    auto signal = MakePulseSignal({{1.0, 0.0}, {1.0, 0.0}}, FS, 0.02);
    // The signal is valid in itself; it is Init that must refuse the pairing with a longer series.
    ASSERT_NE(signal, nullptr);
    auto received = std::make_shared<ReceivedSignals>(1, N, FS, 0.0);
    // Created before Init so that the error it logs is captured.
    LogCapture log;
    ApplySignal apply(received, signal, true);
    EXPECT_FALSE(apply.Init());
    EXPECT_TRUE(log.HasError("Signal size is too small"));
}

} // namespace
