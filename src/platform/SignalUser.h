#pragma once
// The transmit signal whose samples the user supplies: from the configuration (samples and times),
// from a text file of "time real imaginary" lines, or from a two-channel WAV file.

#include "platform/Signal.h"

namespace talv
{

class SignalUser : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "User"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;

    void SetBasebanded(bool basebanded) { m_bBasebanded = basebanded; }
    /// Checks and stores the samples and their times (at least two, equal counts, starting at 0,
    /// evenly spaced at the sample frequency, ending within the listening time). `source` says where
    /// they came from (the file and its key, or the keys), after each message about them.
    bool SetSignal(const std::vector<std::complex<double>>& samples, const std::vector<double>& times,
                   const std::string& source = {});
    /// The user sample rate (from the first step) against the sample frequency.
    bool CheckFs();
    void CalcPulseLength();

private:
    std::vector<std::complex<double>> m_UserSignal;
    std::vector<double> m_UserTimes;
    bool m_bSignalSet = false;
    bool m_bBasebanded = false;
    // Where the samples came from, as SetSignal was told.
    std::string m_Source;
};

/// " in "{file}" ({key})": where a signal read from a file came from, after a message about it.
std::string SignalFileNote(const std::string& fileName, const std::string& key);
/// Reads a ".wav" (any case) or text signal file and hands it to SetSignal. Each refusal names the
/// file and `key`, the key that named it, when given.
bool SetUserSignalFile(const std::string& fileName, SignalUser* signal, const std::string& key = {});
/// Text form: comment lines ("#", "%", "//") skipped, an empty line ends the data (a data line after
/// it is refused); each data line three numbers and nothing else, separated by blanks or any of
/// ( ) , ; [ ] { }, values within [-1, 1]. False when the file is missing or empty, a line cannot be
/// parsed or a value is out of range.
bool ReadSignalFileText(const std::string& fileName, std::vector<double>& times,
                        std::vector<std::complex<double>>& samples, const std::string& key = {});
/// WAV form: exactly two channels (real, imaginary); times k / rate.
bool ReadSignalFileWave(const std::string& fileName, std::vector<double>& times,
                        std::vector<std::complex<double>>& samples, const std::string& key = {});

} // namespace talv
