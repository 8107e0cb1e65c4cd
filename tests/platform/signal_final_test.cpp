/*
 * Checks the path a generated signal takes to become a replica: frequency shifts by complex
 * rotation, cropping to the non-zero span, an optional baseband shift, decimation, and writing to
 * a WAV or text file. The shift and length helpers are tested alone first, and the later tests
 * build on them through one default chirp. That chirp has 101 non-zero samples at 20 kHz, so the
 * expected counts, times and file sizes follow from those two numbers. Refused input must give
 * empty vectors or a false return, with a logged error where the tests look for one.
 */
#include "platform/SignalFinal.h"
#include "platform/SignalKinds.h"

#include "output/Wav.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

namespace
{

using cd = std::complex<double>;
using talv::test::LogCapture;
using talv::test::TempFolder;

TEST(SignalShifts, QuarterSampleRateBasebandTurnsByMinusQuarterTurns)
{
    // f / fs = 5000 / 20000 is a quarter turn per sample, so ones become 1, -i, -1, i and are back
    // at 1 on sample 4.
    std::vector<cd> x(5, cd(1, 0));
    talv::BasebandIP(x, 5000.0, 20000.0);
    const std::vector<cd> expected{cd(1, 0), cd(0, -1), cd(-1, 0), cd(0, 1), cd(1, 0)};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(std::abs(x[i] - expected[i]), 0.0, 1e-15) << i;

    // In a matrix, time runs along the columns: both rows get the same phases, starting from no
    // rotation at column 0.
    Eigen::MatrixXcd m = Eigen::MatrixXcd::Ones(2, 3);
    talv::BasebandIP(m, 5000.0, 20000.0);
    for (int r = 0; r < 2; ++r)
    {
        EXPECT_NEAR(std::abs(m(r, 0) - cd(1, 0)), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(m(r, 1) - cd(0, -1)), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(m(r, 2) - cd(-1, 0)), 0.0, 1e-15);
    }
}

TEST(SignalShifts, BasebandThenPassbandReturnsTheInput)
{
    // 1234.5 / 9876 is an eighth of a turn per sample, so the phases also fall between the axes,
    // unlike the quarter turns above.
    const std::vector<cd> x{cd(0.3, -1), cd(2, 0.5), cd(-1, 1), cd(0, 0.25), cd(4, 4)};
    const auto b = talv::Baseband(x, 1234.5, 9876.0);
    EXPECT_EQ(x[1], cd(2, 0.5)); // the copying form leaves its input
    const auto back = talv::Passband(b, 1234.5, 9876.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(std::abs(back[i] - x[i]), 0.0, 1e-14);
    // Passband of sample n is e^(+i 2 pi f n / fs).
    EXPECT_NEAR(std::abs(talv::Passband(std::vector<cd>{1, 1}, 1000.0, 8000.0)[1] -
                         std::polar(1.0, std::numbers::pi / 4.0)),
                0.0, 1e-15);

    Eigen::MatrixXcd m(2, 4);
    m << cd(1, 2), cd(3, 4), cd(5, 6), cd(7, 8), cd(-1, 0), cd(0, -1), cd(2, 2), cd(0.5, 0);
    const Eigen::MatrixXcd mb = talv::Baseband(m, 700.0, 3000.0);
    // Without this check the round trip would also pass if both shifts did nothing.
    EXPECT_FALSE(mb.isApprox(m));
    EXPECT_TRUE(talv::Passband(mb, 700.0, 3000.0).isApprox(m, 1e-14));
    // The in-place forms run in the opposite order, since the two rotations must cancel either way
    // round.
    Eigen::MatrixXcd ip = m;
    talv::PassbandIP(ip, 700.0, 3000.0);
    talv::BasebandIP(ip, 700.0, 3000.0);
    EXPECT_TRUE(ip.isApprox(m, 1e-14));
}

TEST(SignalShifts, SignalLengthTruncates)
{
    // Duration times rate, cut to a whole number: 0.00009 * 20000 = 1.8 gives 1. A negative
    // duration gives 0, and a product of 1e18 stops at the largest 32-bit value instead of
    // wrapping.
    EXPECT_EQ(talv::SignalLength(0.025, 20000.0), 500u);
    EXPECT_EQ(talv::SignalLength(0.005, 20000.0), 100u);
    EXPECT_EQ(talv::SignalLength(0.00009, 20000.0), 1u);
    EXPECT_EQ(talv::SignalLength(-1.0, 20000.0), 0u);
    EXPECT_EQ(talv::SignalLength(1e9, 1e9), 4294967295u);
}

// Linear FM with the defaults and no window: non-zero from sample 0 to 100.
std::shared_ptr<talv::SignalFM> DefaultChirp()
{
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a pointer.
    auto s = std::make_shared<talv::SignalFM>();
    EXPECT_TRUE(s->Generate());
    return s;
}

TEST(FinalSignal, CroppedAndDecimatedSampleCounts)
{
    const auto s = DefaultChirp();
    // Samples 0 to 100 are both kept, hence 101 and not 100; the last one lies at 100 / 20000 =
    // 0.005 s.
    const auto [x1, t1] = talv::CreateFinalSignal(s.get(), true, false, 1);
    ASSERT_EQ(x1.size(), 101u);
    ASSERT_EQ(t1.size(), 101u);
    EXPECT_DOUBLE_EQ(t1.front(), 0.0);
    EXPECT_DOUBLE_EQ(t1.back(), 0.005);

    // ceil(101 / 4) = 26 samples: 0, 4, ..., 100, times every 0.2 ms.
    const auto [x4, t4] = talv::CreateFinalSignal(s.get(), true, false, 4);
    ASSERT_EQ(x4.size(), 26u);
    ASSERT_EQ(t4.size(), 26u);
    for (std::size_t k = 0; k < 26; ++k)
    {
        EXPECT_EQ(x4[k], s->SignalFull()[4 * k]);
        EXPECT_NEAR(t4[k], 0.0002 * static_cast<double>(k), 1e-15);
    }

    // The largest factor that still works here: ceil(101 / 100) = 2 keeps samples 0 and 100.
    const auto [x100, t100] = talv::CreateFinalSignal(s.get(), true, false, 100);
    ASSERT_EQ(x100.size(), 2u);
    EXPECT_EQ(x100[1], s->SignalFull()[100]);

    // Not cropped: the whole buffer.
    EXPECT_EQ(talv::CreateFinalSignal(s.get(), false, false, 1).first.size(), 601u);
}

TEST(FinalSignal, DecimationBeyondTheLengthOrZeroIsRefused)
{
    LogCapture log;
    const auto s = DefaultChirp();
    // A factor equal to the cropped length is already refused, although it would leave one sample.
    const auto big = talv::CreateFinalSignal(s.get(), true, false, 101);
    EXPECT_TRUE(big.first.empty());
    EXPECT_TRUE(big.second.empty());
    EXPECT_TRUE(log.HasError(
        "Signal cannot be decimated (101) more than its length (101) (sonars.receiver.decimate)"));
    const auto zero = talv::CreateFinalSignal(s.get(), true, false, 0);
    EXPECT_TRUE(zero.first.empty());
    EXPECT_TRUE(zero.second.empty());
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Signal cannot be decimated (0)"), 1);
    EXPECT_TRUE(talv::CreateFinalSignal(nullptr, true, false, 1).first.empty());
    EXPECT_TRUE(log.HasError("Signal has not been initialized"));
}

TEST(FinalSignal, NullSignalCropsToOneZero)
{
    // With no non-zero sample to crop to, the result is a single zero at time 0 and a warning, so
    // callers do not get an empty signal.
    LogCapture log;
    talv::SignalNull s;
    ASSERT_TRUE(s.Generate());
    const auto [x, t] = talv::CreateFinalSignal(&s, true, false, 1);
    EXPECT_EQ(x, std::vector<cd>{cd(0, 0)});
    EXPECT_EQ(t, std::vector<double>{0.0});
    EXPECT_TRUE(log.HasWarning("Signal - Signal is all zeros"));
}

TEST(FinalSignal, BasebandShiftCountsFromTheFirstKeptSampleBeforeDecimation)
{
    const auto s = DefaultChirp();
    const auto [x, t] = talv::CreateFinalSignal(s.get(), true, true, 4);
    ASSERT_EQ(x.size(), 26u);
    for (std::size_t k = 0; k < 26; ++k)
    {
        // n counts samples before decimation. At 10000 / 20000 each one turns by half a turn, so
        // the kept samples, 4 apart, turn by whole turns and keep their values. Counting k at the
        // full rate instead would flip the sign of every odd k.
        const double n = static_cast<double>(4 * k);
        const cd expected =
            s->SignalFull()[4 * k] * std::polar(1.0, -2.0 * std::numbers::pi * 10000.0 * n / 20000.0);
        EXPECT_NEAR(std::abs(x[k] - expected), 0.0, 1e-12) << k;
    }
}

TEST(SignalFile, WavFileCarriesTheDecimatedRate)
{
    TempFolder tmp;
    const auto s = DefaultChirp();
    // The upper-case extension must still select the WAV format.
    const std::string name = tmp / "replica.WAV";
    ASSERT_TRUE(talv::WriteSignalToFile(s, name, true, true, 4));
    const talv::SWavData w = talv::ReadWavFile(name);
    // fs / D = 20000 / 4.
    EXPECT_EQ(w.sampleRate, 5000u);
    EXPECT_TRUE(w.baseband);
    // One row per part, real then imaginary, and one column per sample: ceil(101 / 4) = 26.
    ASSERT_EQ(w.samples.rows(), 2);
    ASSERT_EQ(w.samples.cols(), 26);

    const std::string full = tmp / "full.wav";
    ASSERT_TRUE(talv::WriteSignalToFile(s, full, true, false, 1));
    const talv::SWavData wf = talv::ReadWavFile(full);
    EXPECT_EQ(wf.sampleRate, 20000u);
    EXPECT_FALSE(wf.baseband);
    EXPECT_EQ(wf.samples.cols(), 101);
    // The chirp starts at phase -pi/2, that is at -i, so the imaginary row begins with -1. The
    // comparison is in single precision.
    EXPECT_FLOAT_EQ(static_cast<float>(wf.samples(1, 0)), -1.0f);
}

TEST(SignalFile, TextFileLines)
{
    TempFolder tmp;
    const auto s = DefaultChirp();
    const std::string name = tmp / "replica.txt";
    ASSERT_TRUE(talv::WriteSignalToFile(s, name, true, false, 1));
    std::ifstream in(name);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // cos(-pi/2) to 9 digits, then -1.
    EXPECT_EQ(line, "0 6.123234e-17 -1");
    // Starts at 1 because the first line has already been read above.
    std::size_t lines = 1;
    std::string last;
    while (std::getline(in, line))
    {
        ++lines;
        last = line;
    }
    EXPECT_EQ(lines, 101u);
    // The trailing space makes sure that the time field is exactly 0.005 and not just a number
    // that begins that way.
    EXPECT_EQ(last.substr(0, 6), "0.005 ");
}

TEST(SignalFile, FailuresWriteNothing)
{
    TempFolder tmp;
    LogCapture log;
    const auto s = DefaultChirp();
    // The parent folders do not exist and are not created, so opening the file fails.
    const std::string name = tmp / "no/such/folder.txt";
    EXPECT_FALSE(talv::WriteSignalToFile(s, name, true, false, 1));
    EXPECT_TRUE(log.HasError("Signal - Could not open file " + name + ": no such file or directory"));
    // A refused decimation factor must be noticed before the file is opened, or an empty file
    // would be left behind. The same holds for 500, which exceeds the 101 samples.
    const std::string zero = tmp / "zero.txt";
    EXPECT_FALSE(talv::WriteSignalToFile(s, zero, true, false, 0));
    EXPECT_FALSE(std::filesystem::exists(zero));
    const std::string big = tmp / "big.wav";
    EXPECT_FALSE(talv::WriteSignalToFile(s, big, true, false, 500));
    EXPECT_FALSE(std::filesystem::exists(big));
}

} // namespace
