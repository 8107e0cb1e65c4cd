/*
 * Writes complex signals as two-channel float WAVE files and reads WAVE files back into a channels
 * x frames matrix. Reading is one forward pass over a shared stream: ReadWavHeader takes the first
 * 36 bytes, ReadIntermediateChunks stops just behind the "data" identifier, and ReadWavData picks
 * the sample type and reads from the size field there. These three must therefore run in that
 * order on the same stream. ReadWavFile does so and turns a failure of any stage into a log entry
 * and an empty result.
 */
#include "output/Wav.h"

#include "core/DataFile.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <type_traits>

namespace talv
{

namespace
{

static_assert(std::endian::native == std::endian::little,
              "WAV fields are written in native little-endian order");

// Copies the bytes as they lie in memory, so the template argument fixes the width of the field in
// the file. Callers with literals name it, as in Put<std::uint16_t>, since a plain literal would
// be written as a four-byte int.
template <typename T> void Put(std::ostream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

void PutId(std::ostream& out, const char* id)
{
    out.write(id, 4);
}

// A short read counts as a failure: the stream sets failbit and the conversion gives false.
template <typename T> bool Get(std::istream& in, T& value)
{
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof(T)));
}

bool GetId(std::istream& in, std::array<char, 4>& id)
{
    return static_cast<bool>(in.read(id.data(), 4));
}

// Compares exactly four bytes because identifiers in the file carry no terminator; a shorter name
// needs its blank, as in "fmt ".
bool IdIs(const std::array<char, 4>& id, const char* text)
{
    return std::memcmp(id.data(), text, 4) == 0;
}

bool IdIs(const char (&id)[4], const char* text)
{
    return std::memcmp(id, text, 4) == 0;
}

// Bytes from the stream's position to its end; 0 when it cannot tell.
std::uint64_t BytesLeft(std::istream& in)
{
    const auto pos = in.tellg();
    if (pos < 0)
    {
        return 0;
    }
    // The length is found by going to the end; the old position is then restored so that the
    // caller reads on from where it stood.
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(pos);
    return end > pos ? static_cast<std::uint64_t>(end - pos) : 0;
}

// Skips n bytes; false when that runs past the end of the stream.
bool Skip(std::istream& in, std::uint64_t n)
{
    // A file stream can accept a seek past its end without failing, so the length is compared
    // first and failbit is set by hand. Later reads on the stream then fail as well.
    if (n > BytesLeft(in))
    {
        in.setstate(std::ios::failbit);
        return false;
    }
    in.seekg(static_cast<std::streamoff>(n), std::ios::cur);
    return static_cast<bool>(in);
}

// Everything before the samples: 12 bytes of RIFF/WAVE, 24 of format chunk, 28 of LIST chunk and 8
// of data identifier and size.
constexpr std::uint32_t kHeaderBytes = 72;

} // namespace

bool WriteWavFile(const std::string& fileName, double sampleRate, bool baseband,
                  const std::vector<double>& times, const std::vector<std::complex<double>>& samples)
{
    // The limit is found by division, so nothing can wrap: (4294967295 - 64) / 8 allows 536870903
    // frames, for which 8 n + 64 is 4294967288 and still fits. Samples beyond n are not written.
    const std::size_t n = times.size();
    // The RIFF size field must hold 8 n + 64.
    if (n > (std::numeric_limits<std::uint32_t>::max() - (kHeaderBytes - 8)) / 8 || samples.size() < n)
    {
        LogErrorFmt("Could not write wave file data to {} - {} samples do not fit", fileName, n);
        return false;
    }
    const auto dataBytes = static_cast<std::uint32_t>(8 * n);
    // Converting a double outside the target's range is undefined in C++, hence the clamp; NaN and
    // infinity become 0. A rate of 48000.9 is stored as 48000.
    const double clamped = std::isfinite(sampleRate) ? std::clamp(sampleRate, 0.0, 4294967295.0) : 0.0;
    const auto rate = static_cast<std::uint32_t>(clamped);

    return WriteOutputFile(fileName,
                           {fmt::format("Could not open {} for writing wave file data", fileName),
                            fmt::format("Could not write wave file data to {}", fileName)},
                           [&](std::ostream& out)
                           {
                               PutId(out, "RIFF");
                               // The RIFF size leaves out its own field and the identifier before
                               // it: 100 frames give 800 + 64 = 864 in a file of 872 bytes.
                               Put<std::uint32_t>(out, dataBytes + kHeaderBytes - 8);
                               PutId(out, "WAVE");
                               PutId(out, "fmt ");
                               Put<std::uint32_t>(out, 16);
                               // Tag 3 means IEEE float. Two channels of 4 bytes make a frame of 8
                               // bytes, and ReadWavHeader checks the byte rate and block size
                               // below against these fields.
                               Put<std::uint16_t>(out, 3);
                               Put<std::uint16_t>(out, 2);
                               Put<std::uint32_t>(out, rate);
                               Put<std::uint32_t>(out, rate * 8U);
                               Put<std::uint16_t>(out, 8);
                               Put<std::uint16_t>(out, 32);
                               PutId(out, "LIST");
                               // The 20 bytes are "INFO", "TALV", the entry size and eight
                               // characters of text. ReadIntermediateChunks looks into a LIST
                               // chunk only at this size, so the two must change together.
                               Put<std::uint32_t>(out, 20);
                               PutId(out, "INFO");
                               PutId(out, "TALV");
                               Put<std::uint32_t>(out, 8);
                               out.write(baseband ? "baseband" : "passband", 8);
                               PutId(out, "data");
                               Put<std::uint32_t>(out, dataBytes);

                               // Real and imaginary parts alternate: sample 3 goes to frames[6]
                               // and frames[7].
                               std::vector<float> frames(2 * n);
                               for (std::size_t k = 0; k < n; ++k)
                               {
                                   frames[2 * k] = static_cast<float>(samples[k].real());
                                   frames[2 * k + 1] = static_cast<float>(samples[k].imag());
                               }
                               out.write(reinterpret_cast<const char*>(frames.data()),
                                         static_cast<std::streamsize>(dataBytes));
                               return true;
                           });
}

WaveHeader ReadWavHeader(std::istream& in)
{
    WaveHeader h;
    // The chain must keep the order of the fields in the file. It stops at the first short read,
    // and the header goes back with valid still false.
    const bool ok = in.read(h.riff, 4) && Get(in, h.riffSize) && in.read(h.wave, 4) && in.read(h.fmt, 4) &&
                    Get(in, h.fmtSize) && Get(in, h.formatTag) && Get(in, h.channels) &&
                    Get(in, h.sampleRate) && Get(in, h.byteRate) && Get(in, h.blockAlign) &&
                    Get(in, h.bitsPerSample);
    if (!ok)
    {
        return h;
    }
    // Widened to 64 bits so that the products below cannot wrap. For example, 48000 Hz, 2 channels
    // and 32 bits require a byte rate of 384000 and a block of 8. Tag and width are not paired
    // here: 64-bit integers pass and are turned down later by ReadWavDataInt.
    const std::uint64_t bits = h.bitsPerSample;
    const bool bitsOk = bits != 0 && bits % 8 == 0 && (bits == 16 || bits == 32 || bits == 64);
    h.valid = IdIs(h.riff, "RIFF") && IdIs(h.wave, "WAVE") && IdIs(h.fmt, "fmt ") && h.fmtSize == 16 &&
              (h.formatTag == 1 || h.formatTag == 3) && h.sampleRate != 0 && h.channels != 0 && bitsOk &&
              static_cast<std::uint64_t>(h.byteRate) ==
                  static_cast<std::uint64_t>(h.sampleRate) * h.channels * bits / 8 &&
              static_cast<std::uint64_t>(h.blockAlign) == h.channels * bits / 8;
    return h;
}

bool ReadIntermediateChunks(std::istream& in, bool& baseband)
{
    baseband = false;
    std::array<char, 4> id{};
    while (GetId(in, id))
    {
        if (IdIs(id, "data"))
        {
            // The stream is left on the chunk's size field, which ReadWavDataT reads first.
            return true;
        }
        std::uint32_t size = 0;
        if (!Get(in, size))
        {
            return false;
        }
        if (!IdIs(id, "LIST") || size != 20)
        {
            // A chunk of odd size is followed by one pad byte.
            if (!Skip(in, static_cast<std::uint64_t>(size) + (size % 2)))
            {
                return false;
            }
            continue;
        }
        std::array<char, 4> listType{};
        if (!GetId(in, listType))
        {
            return false;
        }
        if (!IdIs(listType, "INFO"))
        {
            // The list type took 4 of the 20 bytes, so 16 remain; below, after the entry name, it
            // is 12. The result can be ignored because a failed Skip sets failbit, which ends the
            // loop at the next GetId.
            Skip(in, 16);
            continue;
        }
        std::array<char, 4> entry{};
        if (!GetId(in, entry))
        {
            return false;
        }
        if (!IdIs(entry, "TALV"))
        {
            Skip(in, 12);
            continue;
        }
        std::uint32_t entrySize = 0;
        // Only a size of 8 fills the 20-byte list exactly, so that the next read starts at a chunk
        // identifier.
        if (!Get(in, entrySize) || entrySize != 8)
        {
            return false;
        }
        std::array<char, 8> text{};
        if (!in.read(text.data(), 8))
        {
            return false;
        }
        // Any other text, "passband" included, leaves the flag as it was.
        if (std::memcmp(text.data(), "baseband", 8) == 0)
        {
            baseband = true;
        }
    }
    return false;
}

template <typename T> Eigen::MatrixXd ReadWavDataT(const WaveHeader& header, std::istream& in)
{
    std::uint32_t dataBytes = 0;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(header.channels) * header.bitsPerSample / 8;
    if (!Get(in, dataBytes) || frameBytes == 0 || dataBytes % frameBytes != 0 ||
        sizeof(T) * 8 != header.bitsPerSample)
    {
        return {};
    }
    // The declared size is trusted only as far as the file reaches.
    if (dataBytes > BytesLeft(in))
    {
        return {};
    }
    std::vector<T> raw(dataBytes / sizeof(T));
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(dataBytes)))
    {
        return {};
    }
    const Eigen::Index channels = header.channels;
    const Eigen::Index frames = static_cast<Eigen::Index>(raw.size()) / channels;
    // Integers are scaled by their negative full range, so 16-bit -32768 becomes -1.0 and 16384
    // becomes 0.5; float samples keep their values.
    double scale = 1.0;
    if constexpr (std::is_same_v<T, std::int16_t>)
    {
        scale = 1.0 / 32768.0;
    }
    else if constexpr (std::is_same_v<T, std::int32_t>)
    {
        scale = 1.0 / 2147483648.0;
    }
    Eigen::MatrixXd m(channels, frames);
    for (Eigen::Index f = 0; f < frames; ++f)
    {
        for (Eigen::Index c = 0; c < channels; ++c)
        {
            // Channels alternate within a frame: with two channels, channel 1 of frame 3 is
            // raw[7].
            m(c, f) = static_cast<double>(raw[static_cast<std::size_t>(f * channels + c)]) * scale;
        }
    }
    return m;
}

// The header only declares the template, so the sample types that other sources may link against
// are instantiated here.
template Eigen::MatrixXd ReadWavDataT<std::int16_t>(const WaveHeader&, std::istream&);
template Eigen::MatrixXd ReadWavDataT<std::int32_t>(const WaveHeader&, std::istream&);
template Eigen::MatrixXd ReadWavDataT<float>(const WaveHeader&, std::istream&);
template Eigen::MatrixXd ReadWavDataT<double>(const WaveHeader&, std::istream&);

Eigen::MatrixXd ReadWavDataInt(const WaveHeader& header, std::istream& in)
{
    switch (header.bitsPerSample)
    {
    case 16:
        return ReadWavDataT<std::int16_t>(header, in);
    case 32:
        return ReadWavDataT<std::int32_t>(header, in);
    default:
        return {};
    }
}

Eigen::MatrixXd ReadWavDataFloat(const WaveHeader& header, std::istream& in)
{
    switch (header.bitsPerSample)
    {
    case 32:
        return ReadWavDataT<float>(header, in);
    case 64:
        return ReadWavDataT<double>(header, in);
    default:
        return {};
    }
}

Eigen::MatrixXd ReadWavData(const WaveHeader& header, std::istream& in)
{
    if (header.formatTag == 1)
    {
        return ReadWavDataInt(header, in);
    }
    if (header.formatTag == 3)
    {
        return ReadWavDataFloat(header, in);
    }
    return {};
}

SWavData ReadWavFile(const std::string& fileName, const std::string& key)
{
    ReadStream in =
        OpenDataFile(fileName, SInputFile{"Wave file", "a wave file", key},
                     fmt::format("Could not read wave file {}", fileName), std::ios::in | std::ios::binary);
    if (!in.is_open())
    {
        return {};
    }
    const WaveHeader header = ReadWavHeader(in);
    if (!header.valid)
    {
        LogErrorFmt(
            "Could not read wave file header from {}: it is not a RIFF/WAVE file of 16-, 32- or 64-bit "
            "samples with a 16-byte format chunk{}",
            fileName, KeyNote(key));
        return {};
    }
    bool baseband = false;
    if (!ReadIntermediateChunks(in, baseband))
    {
        LogErrorFmt("Could not read wave file data from {}: no \"data\" chunk follows the header{}", fileName,
                    KeyNote(key));
        return {};
    }
    Eigen::MatrixXd samples = ReadWavData(header, in);
    // A data chunk of size 0 gives a matrix with no columns, so it is reported in the same way as
    // a failed read.
    if (samples.size() == 0)
    {
        LogErrorFmt("Could not read wave file data from {}: the \"data\" chunk is cut short or holds no "
                    "sample{}",
                    fileName, KeyNote(key));
        return {};
    }
    SWavData result;
    result.sampleRate = header.sampleRate;
    result.baseband = baseband;
    result.samples = std::move(samples);
    return result;
}

} // namespace talv
