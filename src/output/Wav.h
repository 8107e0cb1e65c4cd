#pragma once
// Signals in RIFF/WAVE files: a complex signal is two channels, the real part then the imaginary
// part. The writer writes two-channel 32-bit float with an INFO entry "TALV" holding "baseband" or
// "passband"; the reader takes 16/32-bit integer or 32/64-bit float samples of any channel count.

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talv
{

/// The first 36 bytes of a file, in file order, and whether they describe a file this reader takes.
struct WaveHeader
{
    char riff[4] = {};
    std::uint32_t riffSize = 0;
    char wave[4] = {};
    char fmt[4] = {};
    std::uint32_t fmtSize = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    bool valid = false;
};

/// What ReadWavFile gives: rate in Hz, the baseband mark, and channels x frames samples. An empty
/// result (rate 0, no samples) means the file could not be read.
struct SWavData
{
    std::uint32_t sampleRate = 0;
    bool baseband = false;
    Eigen::MatrixXd samples;
};

/// Writes the samples as two-channel 32-bit float at `sampleRate` (truncated to whole hertz): the rate
/// of the samples handed in, so a decimated signal carries its decimated rate. `times` gives the
/// sample count. False with an error when the file cannot be opened or written.
bool WriteWavFile(const std::string& fileName, double sampleRate, bool baseband,
                  const std::vector<double>& times, const std::vector<std::complex<double>>& samples);

/// Reads a WAVE file; the empty result after an error entry that says what is wrong, followed by `key`
/// (the key that named the file) when given.
SWavData ReadWavFile(const std::string& fileName, const std::string& key = {});

/// Reads and checks the 36-byte header.
WaveHeader ReadWavHeader(std::istream& in);
/// Walks the chunks after the format chunk up to the "data" identifier, reading the baseband mark
/// of a "LIST"/"INFO"/"TALV" entry. False when the stream ends first or the entry is malformed.
bool ReadIntermediateChunks(std::istream& in, bool& baseband);
/// Reads the data chunk's size and samples (the stream standing at the size field); an empty matrix
/// when the size is not whole frames, exceeds what the file holds, or the format is not supported.
Eigen::MatrixXd ReadWavData(const WaveHeader& header, std::istream& in);
Eigen::MatrixXd ReadWavDataInt(const WaveHeader& header, std::istream& in);
Eigen::MatrixXd ReadWavDataFloat(const WaveHeader& header, std::istream& in);
template <typename T> Eigen::MatrixXd ReadWavDataT(const WaveHeader& header, std::istream& in);

} // namespace talv
