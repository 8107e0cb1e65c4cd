/*
 * Makes the transmit replica from an already generated signal and writes it out. CreateFinalSignal
 * copies the samples and their times, cropped if asked, shifts the samples to baseband, then keeps
 * every D-th, and WriteSignalToFile hands the pair to a WAV or text writer. The shifts for vectors
 * and matrices share one factor function. One decimation test serves both the early check and the
 * replica itself, so the two agree.
 */
#include "platform/SignalFinal.h"
#include "platform/Signal.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/StringUtilities.h"
#include "output/Wav.h"

#include <algorithm>
#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>

namespace talv
{

namespace
{

// Factor of sample n for a shift by f at fs; sign -1 to baseband, +1 to passband.
std::complex<double> ShiftFactor(std::int32_t n, double f, double fs, double sign)
{
    // The factor has magnitude 1, so only the phase turns. For f = 5000, fs = 20000 and sign -1 it
    // runs 1, -i, -1, i and then repeats.
    const double a = sign * 2.0 * std::numbers::pi * f * static_cast<double>(n) / fs;
    return {std::cos(a), std::sin(a)};
}

void ShiftVector(std::vector<std::complex<double>>& x, double f, double fs, double sign)
{
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        // n counts from the start of the vector handed in, so a cropped vector begins with the
        // factor 1 whatever the time of its first sample.
        x[n] *= ShiftFactor(static_cast<std::int32_t>(n), f, fs, sign);
    }
}

void ShiftMatrix(Eigen::MatrixXcd& m, double f, double fs, double sign)
{
    for (Eigen::Index c = 0; c < m.cols(); ++c)
    {
        m.col(c) *= ShiftFactor(static_cast<std::int32_t>(c), f, fs, sign);
    }
}

// Every d-th value, starting with the first.
template <typename T> std::vector<T> Decimate(const std::vector<T>& v, std::uint32_t d)
{
    std::vector<T> out;
    // Rounds up, as index 0 is kept: 10 values with d = 4 give (10 + 3) / 4 = 3, for indices 0, 4
    // and 8. d must not be 0, which would divide by zero here.
    out.reserve((v.size() + d - 1) / d);
    for (std::size_t k = 0; k < v.size(); k += d)
    {
        out.push_back(v[k]);
    }
    return out;
}

} // namespace

void BasebandIP(std::vector<std::complex<double>>& x, double f, double fs)
{
    ShiftVector(x, f, fs, -1.0);
}

std::vector<std::complex<double>> Baseband(const std::vector<std::complex<double>>& x, double f, double fs)
{
    auto y = x;
    ShiftVector(y, f, fs, -1.0);
    return y;
}

void BasebandIP(Eigen::MatrixXcd& m, double f, double fs)
{
    ShiftMatrix(m, f, fs, -1.0);
}

Eigen::MatrixXcd Baseband(const Eigen::MatrixXcd& m, double f, double fs)
{
    Eigen::MatrixXcd y = m;
    ShiftMatrix(y, f, fs, -1.0);
    return y;
}

// Undoes BasebandIP up to rounding when f and fs are the same, since the two factors are
// conjugates.
void PassbandIP(std::vector<std::complex<double>>& x, double f, double fs)
{
    ShiftVector(x, f, fs, 1.0);
}

std::vector<std::complex<double>> Passband(const std::vector<std::complex<double>>& x, double f, double fs)
{
    auto y = x;
    ShiftVector(y, f, fs, 1.0);
    return y;
}

void PassbandIP(Eigen::MatrixXcd& m, double f, double fs)
{
    ShiftMatrix(m, f, fs, 1.0);
}

Eigen::MatrixXcd Passband(const Eigen::MatrixXcd& m, double f, double fs)
{
    Eigen::MatrixXcd y = m;
    ShiftMatrix(y, f, fs, 1.0);
    return y;
}

std::uint32_t SignalLength(double duration, double fs)
{
    const double n = duration * fs;
    // Written as a negation so that NaN, which fails the comparison, also gives 0.
    if (!(n > 0.0))
    {
        return 0;
    }
    if (n >= 4294967295.0)
    {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(n);
}

namespace
{
// A factor of 2 or more must be below the sample count; otherwise the error naming the key.
bool DecimationFits(std::uint32_t decimation, std::size_t samples)
{
    // A factor below the count leaves at least two samples: of 100, a factor of 99 keeps indices 0
    // and 99, while 100 would keep only the first and is refused.
    if (decimation >= 2 && decimation >= samples)
    {
        LogErrorFmt("Signal cannot be decimated ({}) more than its length ({}) (sonars.receiver.decimate)",
                    decimation, samples);
        return false;
    }
    return true;
}
} // namespace

std::size_t CroppedPulseSamples(const Signal& signal)
{
    // The cropped length as Signal::SignalCropped gives it (one sample for a pulse of zeros), counted
    // without its warning.
    const std::vector<std::complex<double>>& samples = signal.SignalFull();
    const auto nonZero = [](const std::complex<double>& v) { return v != std::complex<double>(0.0, 0.0); };
    const auto first = std::find_if(samples.begin(), samples.end(), nonZero);
    std::size_t length = samples.empty() ? 0 : 1;
    // base() of the reverse search points one past the last non-zero sample, so a pulse from index
    // 3 to 7 gives 8 - 3 = 5. Zeros inside it count too.
    if (first != samples.end())
        length =
            static_cast<std::size_t>(std::find_if(samples.rbegin(), samples.rend(), nonZero).base() - first);
    return length;
}

bool PulseLastsItsLength(const Signal& signal)
{
    // Decided by the text of Name(), so renaming one of these kinds, or adding another with its
    // own length, means changing this line.
    const std::string kind = signal.Name();
    return kind != "Delta" && kind != "Null" && kind != "Ricker";
}

double AppliedPulseLength(const Signal& signal)
{
    if (PulseLastsItsLength(signal) || !(signal.SampleFrequency() > 0.0))
        return signal.PulseLength();
    return static_cast<double>(CroppedPulseSamples(signal)) / signal.SampleFrequency();
}

bool FinalSignalDecimates(const Signal& signal, std::uint32_t decimation)
{
    return DecimationFits(decimation, CroppedPulseSamples(signal));
}

FinalSignal CreateFinalSignal(const Signal* signal, bool crop, bool baseband, std::uint32_t decimation)
{
    if (signal == nullptr)
    {
        LogErrorFmt("Signal has not been initialized");
        return {};
    }
    std::vector<double> times = crop ? signal->TimesCropped() : signal->Times();
    std::vector<std::complex<double>> samples = crop ? signal->SignalCropped() : signal->SignalFull();
    // DecimationFits turns down only factors from 2 up, so 0 needs its own refusal;
    // WriteSignalToFile later divides the sample rate by the factor.
    if (decimation == 0)
    {
        LogErrorFmt("Signal cannot be decimated ({}) - the decimation factor must be at least 1 "
                    "(sonars.receiver.decimate)",
                    decimation);
        return {};
    }
    if (!DecimationFits(decimation, samples.size()))
        return {};
    if (samples.empty() || times.empty())
    {
        LogErrorFmt("Signal has not been initialized");
        return {};
    }
    if (baseband)
    {
        // Comes before decimation because the factor counts samples at the full rate; afterwards
        // neighbours would be D / fs apart.
        BasebandIP(samples, signal->Frequency(), signal->SampleFrequency());
    }
    if (decimation > 1)
    {
        times = Decimate(times, decimation);
        samples = Decimate(samples, decimation);
    }
    return {std::move(samples), std::move(times)};
}

bool WriteSignalToFile(const std::shared_ptr<Signal>& signal, std::string fileName, bool crop, bool baseband,
                       std::uint32_t decimation)
{
    // A null signal is caught in CreateFinalSignal and gives empty samples, so the return below
    // comes before signal is dereferenced.
    const auto [samples, times] = CreateFinalSignal(signal.get(), crop, baseband, decimation);
    // CreateFinalSignal has said why: nothing is written and the failure is passed on.
    if (samples.empty())
    {
        return false;
    }
    if (CaseInsStringCompare(GetExtension(fileName), ".wav"))
    {
        // The rate of the samples handed in: decimation divides it.
        return WriteWavFile(fileName, signal->SampleFrequency() / static_cast<double>(decimation), baseband,
                            times, samples);
    }
    return WriteOutputFile(fileName,
                           {fmt::format("Signal - Could not open file {}", fileName),
                            fmt::format("Signal - Could not write file {}", fileName)},
                           [&values = samples, &at = times](std::ostream& out)
                           {
                               for (std::size_t k = 0; k < values.size() && k < at.size(); ++k)
                                   out << fmt::format("{:.15g} {:.9g} {:.9g}\n", at[k], values[k].real(),
                                                      values[k].imag());
                               return true;
                           });
}

} // namespace talv
