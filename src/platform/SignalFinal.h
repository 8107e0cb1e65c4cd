#pragma once
// Frequency shifts between passband and baseband, sample counts of durations, the final transmit
// replica (cropped, basebanded, decimated copy of a generated signal) and its output file.

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace talv
{

class Signal;

/// Samples and their times; both empty on failure.
using FinalSignal = std::pair<std::vector<std::complex<double>>, std::vector<double>>;

/// Sample n multiplied by e^(-i 2 pi f n / fs) (baseband) or e^(+i 2 pi f n / fs) (passband); in a
/// matrix, n is the column. The IP forms allocate nothing.
void BasebandIP(std::vector<std::complex<double>>& x, double f, double fs);
std::vector<std::complex<double>> Baseband(const std::vector<std::complex<double>>& x, double f, double fs);
void BasebandIP(Eigen::MatrixXcd& m, double f, double fs);
Eigen::MatrixXcd Baseband(const Eigen::MatrixXcd& m, double f, double fs);
void PassbandIP(std::vector<std::complex<double>>& x, double f, double fs);
std::vector<std::complex<double>> Passband(const std::vector<std::complex<double>>& x, double f, double fs);
void PassbandIP(Eigen::MatrixXcd& m, double f, double fs);
Eigen::MatrixXcd Passband(const Eigen::MatrixXcd& m, double f, double fs);

/// floor(duration * fs) as an unsigned 32-bit count (saturating; 0 for negative or NaN products).
std::uint32_t SignalLength(double duration, double fs);

/// The signal's samples and times (from the first to the last non-zero sample when cropping),
/// shifted to baseband when asked, and every D-th kept. Empty with an error for a factor of 0, a
/// factor not below the sample count, or a signal without samples.
FinalSignal CreateFinalSignal(const Signal* signal, bool crop, bool baseband, std::uint32_t decimation);

/// True when the cropped pulse CreateFinalSignal makes can be decimated by `decimation` (a factor of 2 or
/// more below its sample count); otherwise the error CreateFinalSignal gives, so that a run whose outputs
/// carry the pulse says it at set-up instead of after its pings. Logs nothing else.
bool FinalSignalDecimates(const Signal& signal, std::uint32_t decimation);

/// The number of samples CreateFinalSignal keeps when cropping, before decimation: from the first to the
/// last non-zero sample (one for a pulse of zeros, none for a signal without samples). Logs nothing.
std::size_t CroppedPulseSamples(const Signal& signal);

/// True for the kinds that last `pulse_length`; false for those whose length follows from elsewhere:
/// "Delta" and "Null" (one sample) and "Ricker" (a few periods of its frequency, `pulse_length` only
/// bounding it).
bool PulseLastsItsLength(const Signal& signal);

/// The length of the pulse as applied, in s: `pulse_length` for the kinds that last it, otherwise its
/// cropped samples over the sample frequency (1 / fs for one sample).
double AppliedPulseLength(const Signal& signal);

/// The final signal as a two-channel WAV file (".wav" in any case; rate fs / D) or a text file of
/// "time real imaginary" lines. False with an error when it cannot be made or written.
bool WriteSignalToFile(const std::shared_ptr<Signal>& signal, std::string fileName, bool crop, bool baseband,
                       std::uint32_t decimation);

} // namespace talv
