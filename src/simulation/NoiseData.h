#pragma once
// Recorded or prepared noise read from a text file, added to the receiver elements' time series in
// place of synthesised noise: each element continues where the previous element (or ping) stopped,
// wrapping at the end of the record.
//
// The file: the word "real" or "complex", then the sample frequency (Hz) and the sample count as
// integers, then one sample per line (one number, or real and imaginary parts). A real record is
// turned into its analytic signal.

#include "simulation/Noise.h"

#include <complex>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}

/// The key that names a noise file.
inline constexpr const char* kNoiseFileKey = "noise.file";

/// Reads a noise record from a stream named `path` (for messages) for a simulation sampled at
/// `sampleFrequency`. The declared count only bounds the reading: samples are appended as they are
/// read, so a short file fails at its first missing sample instead of allocating what it claims.
/// Real records come back as their analytic signal. False, with the error logged, on a bad header,
/// a frequency mismatch or a bad or missing sample, each saying what is wrong, followed by `key` (the
/// key that named the file) when it is given.
bool ReadNoiseRecord(std::istream& in, const std::string& path, double sampleFrequency,
                     std::vector<std::complex<double>>& record, const std::string& key = {});

class NoiseData : public Noise
{
public:
    using Noise::Noise;

    /// Reads the file at exactly this path; each refusal names it and the key `noise.file`.
    bool SetFile(const std::string& path);
    /// The analytic signal of the samples becomes the record; empty input is refused.
    bool SetData(const std::vector<double>& samples);
    /// The samples become the record; empty input is refused.
    bool SetData(const std::vector<std::complex<double>>& samples);

    /// Refuses an empty record; rewinds the read position. No spectrum is computed.
    bool Init() override;
    /// Adds the next samples of the record to every receiver element's time series, reading the record
    /// again from its start when it ends (with a warning, the first time). True.
    bool CreateNoise() override;

    const std::vector<std::complex<double>>& Record() const { return m_Record; }
    std::uint64_t ReadPosition() const { return m_Position; }

private:
    std::vector<std::complex<double>> m_Record;
    std::uint64_t m_Position = 0;
    std::string m_Path;              // the file read, for messages
    std::uint64_t m_SamplesRead = 0; // samples read since Init
    bool m_bRepeatSaid = false;      // the record's repetition has been warned about
};

/// The noise set-up step of the engines: with noise off logs "Ambient noise disabled" and makes no
/// object; otherwise builds file noise ("noise.file") or synthesised noise on the given models,
/// seeds it ("noise.seed", 314159 by default), passes the surface rain rate, wind and temperature
/// difference when configured, and computes its spectra. The object is handed out through `noise`.
bool SetupNoise(bool calcNoise, config::Config& config, std::shared_ptr<prop::Propagation> propagation,
                std::shared_ptr<Grid> grid, std::shared_ptr<ReceiverArray> receivers,
                std::shared_ptr<ReceivedSignals> signals, std::shared_ptr<Noise>& noise);

} // namespace talv
