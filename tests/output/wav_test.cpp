/*
 * Checks the wave-file writer and reader against each other and against known byte offsets. The
 * write tests inspect a file's header and samples, read it back, and provoke failures of opening
 * and of writing. The read tests take fixtures from the test data folder, or build a file in
 * memory with MakeWav and Append and store it in a temporary folder. Refused input is expected to
 * give an empty sample matrix and, where the test captures the log, an error there. Numbers are
 * copied in the host's byte order, so the expected header fields hold on a little-endian machine.
 */
#include "output/Wav.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using talv::test::LogCapture;
using talv::test::TempFolder;
using cd = std::complex<double>;

const std::string kData = std::string(TALV_TEST_DATA_DIR) + "/output/";

// Reads a T from the raw bytes at `offset`. Copying with memcpy avoids the alignment and aliasing
// trouble of a pointer cast. Nothing checks the range: offset + sizeof(T) must lie within `bytes`,
// and T must be trivially copyable.
template <typename T> T At(const std::string& bytes, std::size_t offset)
{
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

// The type of `v` sets how many bytes are written, so a literal needs its type spelled out:
// Append<std::uint32_t>(s, 0) adds four bytes, while a std::uint16_t variable adds two without it.
template <typename T> void Append(std::string& s, T v)
{
    s.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

// A file of the given format fields with `extra` between the format chunk and the data chunk.
std::string MakeWav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const std::string& data, const std::string& extra = "", std::int64_t declared = -1)
{
    std::string s = "RIFF";
    // The RIFF size stays 0. Files built this way are still expected to load in the tests below,
    // so the reader must not depend on this field.
    Append<std::uint32_t>(s, 0);
    s += "WAVEfmt ";
    Append<std::uint32_t>(s, 16);
    Append(s, tag);
    Append(s, channels);
    Append(s, rate);
    // Bytes per second, which must agree with the other fields or the header is refused: 8000 Hz,
    // 2 channels and 32 bits give 8000 * 2 * 32 / 8 = 64000.
    Append<std::uint32_t>(s, rate * channels * bits / 8);
    Append<std::uint16_t>(s, static_cast<std::uint16_t>(channels * bits / 8));
    Append(s, bits);
    // Goes in verbatim, so `extra` must hold whole chunks, each with its own id and size field.
    s += extra;
    s += "data";
    // A negative `declared` writes the true size of `data`; zero or more writes that number
    // instead and leaves the bytes that follow unchanged.
    Append<std::uint32_t>(s, declared < 0 ? static_cast<std::uint32_t>(data.size())
                                          : static_cast<std::uint32_t>(declared));
    s += data;
    return s;
}

// Samples whose parts mostly have no exact single-precision form (the third in the imaginary part
// sees to that), so a round trip shows the rounding to float. The first sample is 0 - i/3. The
// times step by 1/48000.7 s to match the rate the tests pass.
std::pair<std::vector<double>, std::vector<cd>> TestSignal(std::size_t n)
{
    std::vector<double> t(n);
    std::vector<cd> x(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        t[k] = static_cast<double>(k) / 48000.7;
        x[k] = cd(std::sin(0.1 * static_cast<double>(k)), -std::cos(0.37 * static_cast<double>(k)) / 3.0);
    }
    return {t, x};
}

// The sizes follow from 72 bytes before the samples and 1000 frames of two 4-byte floats: 72 +
// 8000 = 8072 in the file, and 8072 - 8 = 8064 in the RIFF field, which leaves out its own id and
// size.
TEST(WavWrite, HeaderFieldsOfAThousandSampleBasebandSignal)
{
    TempFolder tmp;
    const auto [t, x] = TestSignal(1000);
    const std::string name = tmp / "sig.wav";
    ASSERT_TRUE(talv::WriteWavFile(name, 48000.7, true, t, x));
    const std::string bytes = talv::test::ReadAll(name);
    // Stops the test on a wrong size, since the reads below go to fixed offsets without a range
    // check.
    ASSERT_EQ(bytes.size(), 8072u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(At<std::uint32_t>(bytes, 4), 8064u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(At<std::uint32_t>(bytes, 16), 16u);
    // Format tag 3 is IEEE float; the two channels below it are the real and the imaginary part.
    EXPECT_EQ(At<std::uint16_t>(bytes, 20), 3u);
    EXPECT_EQ(At<std::uint16_t>(bytes, 22), 2u);
    // The rate field is a whole number and the fraction is cut off, not rounded: 48000.7 becomes
    // 48000. The byte rate follows from the cut value, 48000 * 2 * 4 = 384000.
    EXPECT_EQ(At<std::uint32_t>(bytes, 24), 48000u);
    EXPECT_EQ(At<std::uint32_t>(bytes, 28), 384000u);
    EXPECT_EQ(At<std::uint16_t>(bytes, 32), 8u);
    EXPECT_EQ(At<std::uint16_t>(bytes, 34), 32u);
    EXPECT_EQ(bytes.substr(36, 4), "LIST");
    // The list holds "INFO", the id "TALV", a 4-byte size and 8 characters of text: 4 + 4 + 4 + 8
    // = 20.
    EXPECT_EQ(At<std::uint32_t>(bytes, 40), 20u);
    EXPECT_EQ(bytes.substr(44, 8), "INFOTALV");
    EXPECT_EQ(At<std::uint32_t>(bytes, 52), 8u);
    EXPECT_EQ(bytes.substr(56, 8), "baseband");
    EXPECT_EQ(bytes.substr(64, 4), "data");
    EXPECT_EQ(At<std::uint32_t>(bytes, 68), 8000u);
    EXPECT_EQ(At<float>(bytes, 72), static_cast<float>(x[0].real()));
    EXPECT_EQ(At<float>(bytes, 76), static_cast<float>(x[0].imag()));
}

TEST(WavWrite, RoundTripGivesSinglePrecisionSamplesAndTheMark)
{
    TempFolder tmp;
    const auto [t, x] = TestSignal(1000);
    for (bool baseband : {true, false})
    {
        const std::string name = tmp / (baseband ? "b.wav" : "p.wav");
        ASSERT_TRUE(talv::WriteWavFile(name, 48000.7, baseband, t, x));
        const std::string bytes = talv::test::ReadAll(name);
        // Both marks have eight characters, so the chunk sizes and the start of the samples are
        // the same for either kind of signal.
        EXPECT_EQ(bytes.substr(56, 8), baseband ? "baseband" : "passband");
        const talv::SWavData w = talv::ReadWavFile(name);
        EXPECT_EQ(w.sampleRate, 48000u);
        EXPECT_EQ(w.baseband, baseband);
        ASSERT_EQ(w.samples.rows(), 2);
        ASSERT_EQ(w.samples.cols(), 1000);
        for (int k = 0; k < 1000; ++k)
        {
            // Exact comparison is right here: the expected value takes the same rounding to float,
            // and widening a float to double loses nothing. Row 0 holds the real parts, row 1 the
            // imaginary parts.
            EXPECT_EQ(w.samples(0, k),
                      static_cast<double>(static_cast<float>(x[static_cast<std::size_t>(k)].real())));
            EXPECT_EQ(w.samples(1, k),
                      static_cast<double>(static_cast<float>(x[static_cast<std::size_t>(k)].imag())));
        }
    }
}

// Writing no samples succeeds and leaves the 72 bytes that precede the data. Reading treats the
// lack of samples as an error and returns a blank result: even the rate is 0, although 20000 was
// written.
TEST(WavWrite, EmptySignalIsAHeaderOnlyFileThatDoesNotReadBack)
{
    TempFolder tmp;
    LogCapture log;
    const std::string name = tmp / "empty.wav";
    ASSERT_TRUE(talv::WriteWavFile(name, 20000.0, false, {}, {}));
    EXPECT_EQ(std::filesystem::file_size(name), 72u);
    const talv::SWavData w = talv::ReadWavFile(name);
    EXPECT_EQ(w.samples.size(), 0);
    EXPECT_EQ(w.sampleRate, 0u);
    EXPECT_TRUE(
        talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file data from " + name));
}

TEST(WavWrite, OpenFailureIsReported)
{
    TempFolder tmp;
    LogCapture log;
    // The parent folders do not exist, and the writer is expected to report that rather than
    // create them.
    const std::string name = tmp / "missing/folder/x.wav";
    EXPECT_FALSE(talv::WriteWavFile(name, 20000.0, false, {0.0}, {cd(1, 0)}));
    EXPECT_TRUE(
        log.HasError("Could not open " + name + " for writing wave file data: no such file or directory"));
}

TEST(WavWrite, WriteFailureAfterOpeningIsReported)
{
    // A full disc fails the write of the partial file: the earlier file stays, and no partial file
    // is left. A device is never written over.
    talv::test::TempFolder tmp;
    // The earlier file has to be written before the size limit is set, or this set-up would itself
    // fail.
    const std::string name = tmp.Write("x.wav", "earlier result");
    LogCapture log;
    const auto [t, x] = TestSignal(4000);
    {
        // The block confines the limit to this one write, so it has ended before the result is
        // read back and /dev/full is tried.
        talv::test::FileSizeLimit full(0);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(talv::WriteWavFile(name, 20000.0, false, t, x));
    }
    EXPECT_TRUE(log.HasError("Could not write wave file data to " + name +
                             ": file too large (the file-size limit is 0 bytes)"));
    EXPECT_EQ(talv::test::ReadAll(name), "earlier result");
    // Counts the entries of the folder: x.wav alone gives 1, and a partial file left beside it
    // would give 2.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator()),
        1);
    // The device does not exist on every system, so this part runs just where it does.
    if (std::filesystem::exists("/dev/full"))
    {
        EXPECT_FALSE(talv::WriteWavFile("/dev/full", 20000.0, false, t, x));
        EXPECT_TRUE(log.HasError("Output files - /dev/full is not a regular file and is not replaced"));
    }
}

// One file below kData and what it must read as. The reader returns a matrix, so the channels of a
// case must all have the same number of frames.
struct SFixture
{
    const char* file;
    std::uint32_t rate;
    std::vector<std::vector<double>> channels; // channel by frame
};

TEST(WavRead, FixturesOfEachSampleFormat)
{
    const std::vector<SFixture> cases{
        // -32768 * 2^-15 = -1, 16384 * 2^-15 = 0.5, 32767 * 2^-15 = 0.999969482421875.
        {"pcm16_stereo.wav", 8000, {{-1.0, 0.0, 0.999969482421875}, {0.5, -0.5, 1.0 / 32768.0}}},
        {"pcm16_mono.wav", 11025, {{0.25, -0.25, 0.0, 0.125}}},
        {"float32_mono.wav", 44100, {{0.5, -0.25, 1.0}}},
        {"float64_stereo.wav", 20000, {{0.1, 0.3}, {-0.2, 0.4}}},
        // Odd-sized "fact" chunk with its pad byte and a LIST/INFO of another size before the data.
        {"odd_chunk.wav", 48000, {{0.5, -1.0}, {-0.5, 0.0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const talv::SWavData w = talv::ReadWavFile(kData + c.file);
        EXPECT_EQ(w.sampleRate, c.rate);
        // None of the fixtures may count as baseband, not even the one that carries a LIST/INFO
        // chunk.
        EXPECT_FALSE(w.baseband);
        // The shape is asserted before the elements are compared, so that no index runs outside
        // the matrix.
        ASSERT_EQ(static_cast<std::size_t>(w.samples.rows()), c.channels.size());
        for (std::size_t ch = 0; ch < c.channels.size(); ++ch)
        {
            ASSERT_EQ(static_cast<std::size_t>(w.samples.cols()), c.channels[ch].size());
            for (std::size_t k = 0; k < c.channels[ch].size(); ++k)
                EXPECT_EQ(w.samples(static_cast<Eigen::Index>(ch), static_cast<Eigen::Index>(k)),
                          c.channels[ch][k]);
        }
    }
}

// The message is the one for the data, not for the header, so the file is expected to get past the
// header check and fail on the size its data chunk claims.
TEST(WavRead, DataSizeBeyondTheFileIsRefusedBeforeReading)
{
    LogCapture log;
    const std::string name = kData + "truncated.wav";
    const talv::SWavData w = talv::ReadWavFile(name);
    EXPECT_EQ(w.samples.size(), 0);
    EXPECT_TRUE(
        talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file data from " + name));
}

// Each case fails at its own stage, and the message names that stage. The messages also hold the
// file's name, so an error from an earlier case in the shared log cannot satisfy a later check.
TEST(WavRead, MissingFileAndBadHeaders)
{
    TempFolder tmp;
    LogCapture log;
    const std::string missing = tmp / "none.wav";
    EXPECT_EQ(talv::ReadWavFile(missing).samples.size(), 0);
    EXPECT_TRUE(talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file " + missing));

    // 12 bytes are two whole frames of 2 channels * 3 bytes, so the size is in order and the depth
    // of 24 bits is what gets refused.
    const std::string pcm24 = tmp.Write("pcm24.wav", MakeWav(1, 2, 8000, 24, std::string(12, '\0')));
    EXPECT_EQ(talv::ReadWavFile(pcm24).samples.size(), 0);
    EXPECT_TRUE(
        talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file header from " + pcm24));

    const std::string shortFile = tmp.Write("short.wav", "RIFF");
    EXPECT_EQ(talv::ReadWavFile(shortFile).samples.size(), 0);
    EXPECT_TRUE(
        talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file header from " + shortFile));

    std::string badRate = MakeWav(3, 2, 8000, 32, std::string(16, '\0'));
    // Offset 28 is the low byte of the byte rate; 64000 is 0xFA00, so this byte was 0 and the
    // field becomes 64001.
    badRate[28] = 1; // byte rate no longer rate x channels x bits / 8
    const std::string badRateFile = tmp.Write("badrate.wav", badRate);
    EXPECT_EQ(talv::ReadWavFile(badRateFile).samples.size(), 0);
    EXPECT_TRUE(talv::test::HasPart(log, talv::eLogType::Error,
                                    "Could not read wave file header from " + badRateFile));
}

// Read through a key, each refusal says what is wrong and names the key.
TEST(WavRead, RefusalsSayWhyAndNameTheKey)
{
    TempFolder tmp;
    const std::string key = "sonars.projector.usersignal.file";
    const std::string missing = tmp / "none.wav";
    const std::string empty = tmp.Write("empty.wav", "");
    const std::string header = tmp.Write("short.wav", "RIFF");
    const std::string headerOnly = tmp / "header.wav";
    ASSERT_TRUE(talv::WriteWavFile(headerOnly, 20000.0, false, {}, {}));
    const std::pair<std::string, std::string> cases[] = {
        {missing, "Could not read wave file " + missing + ": no such file or directory"},
        {empty, "Wave file - " + empty + " is empty, not a wave file"},
        {header,
         "Could not read wave file header from " + header +
             ": it is not a RIFF/WAVE file of 16-, 32- or 64-bit samples with a 16-byte format chunk"},
        {headerOnly, "Could not read wave file data from " + headerOnly +
                         ": the \"data\" chunk is cut short or holds no sample"},
    };
    for (const auto& [file, message] : cases)
    {
        // A fresh capture for each file, as the whole list of errors is compared: exactly one
        // message may appear, with the key in brackets at its end.
        LogCapture log;
        EXPECT_EQ(talv::ReadWavFile(file, key).samples.size(), 0);
        EXPECT_EQ(log.Texts(talv::eLogType::Error), std::vector<std::string>{message + " (" + key + ")"});
    }
}

TEST(WavRead, UnsupportedDepthAndPartialFramesGiveNoData)
{
    TempFolder tmp;
    LogCapture log;
    // 64-bit integer PCM passes the header but has no reader.
    const std::string pcm64 = tmp.Write("pcm64.wav", MakeWav(1, 1, 8000, 64, std::string(16, '\0')));
    // The 16 bytes make two whole 8-byte samples, so the refusal comes from the format and not
    // from the size.
    EXPECT_EQ(talv::ReadWavFile(pcm64).samples.size(), 0);
    EXPECT_TRUE(
        talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file data from " + pcm64));
    // 6 bytes of stereo 16-bit: one and a half frames.
    const std::string partial = tmp.Write("partial.wav", MakeWav(1, 2, 8000, 16, std::string(6, '\0')));
    // The one whole frame is not kept either: a data size that is no multiple of the frame size
    // gives no samples at all.
    EXPECT_EQ(talv::ReadWavFile(partial).samples.size(), 0);
    EXPECT_TRUE(
        talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file data from " + partial));
}

TEST(WavRead, Int32PcmScalesByTwoToTheMinus31)
{
    TempFolder tmp;
    std::string data;
    // The smallest 32-bit value, written as a subtraction because 2147483648 does not fit an int.
    // Times 2^-31 it gives -1, and 1073741824 = 2^30 gives 0.5. The two values form one frame of
    // two channels.
    Append<std::int32_t>(data, -2147483647 - 1);
    Append<std::int32_t>(data, 1073741824);
    const std::string name = tmp.Write("pcm32.wav", MakeWav(1, 2, 1000, 32, data));
    const talv::SWavData w = talv::ReadWavFile(name);
    ASSERT_EQ(w.samples.rows(), 2);
    ASSERT_EQ(w.samples.cols(), 1);
    EXPECT_EQ(w.samples(0, 0), -1.0);
    EXPECT_EQ(w.samples(1, 0), 0.5);
}

TEST(WavRead, InfoEntryWithWrongSizeFailsTheWalkSayingSo)
{
    TempFolder tmp;
    LogCapture log;
    std::string list = "LIST";
    Append<std::uint32_t>(list, 20);
    list += "INFOTALV";
    // The entry claims 7 bytes where the text has 8, while the list's own size of 20 is right. The
    // walk over the chunks must stop here, which is why the error speaks of no "data" chunk
    // although one follows.
    Append<std::uint32_t>(list, 7);
    list += "baseband";
    const std::string name = tmp.Write("badinfo.wav", MakeWav(3, 2, 8000, 32, std::string(8, '\0'), list));
    EXPECT_EQ(talv::ReadWavFile(name).samples.size(), 0);
    EXPECT_EQ(log.Texts(talv::eLogType::Error),
              std::vector<std::string>{"Could not read wave file data from " + name +
                                       ": no \"data\" chunk follows the header"});
}

// The first list has the same sizes and text as a real baseband mark and differs just in the id,
// ISFT instead of TALV, so the id has to be compared. The second is not an INFO list at all. Both
// must be stepped over to reach the single mono sample.
TEST(WavRead, OtherInfoEntriesAndListsAreSkipped)
{
    TempFolder tmp;
    std::string other = "LIST";
    Append<std::uint32_t>(other, 20);
    other += "INFOISFT";
    Append<std::uint32_t>(other, 8);
    other += "baseband";
    std::string adtl = "LIST";
    Append<std::uint32_t>(adtl, 20);
    adtl += "adtl" + std::string(16, 'x');
    const std::string name =
        tmp.Write("lists.wav", MakeWav(3, 1, 8000, 32, std::string(4, '\0'), other + adtl));
    const talv::SWavData w = talv::ReadWavFile(name);
    EXPECT_EQ(w.samples.cols(), 1);
    EXPECT_FALSE(w.baseband);
}

TEST(WavRead, HugeChunkSizeEndsTheWalk)
{
    TempFolder tmp;
    std::string junk = "junk";
    // The chunk's content starts at offset 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32-bit
    // arithmetic, which would send the walk back into the header. The data chunk behind it must
    // not be found.
    Append<std::uint32_t>(junk, 0xFFFFFFF0u);
    const std::string name = tmp.Write("huge.wav", MakeWav(3, 1, 8000, 32, std::string(4, '\0'), junk));
    EXPECT_EQ(talv::ReadWavFile(name).samples.size(), 0);
}

} // namespace
