/*
 * Holds a sonar pulse as time samples and as a spectrum. The setters check and store parameters;
 * Resize turns durations and sample rate into buffer lengths. Generate then runs the chain: times,
 * waveform, window, the copy in the first Doppler slot and the transforms. Each stage reads what
 * the previous one left in the shared buffers, so the order is fixed. The cropped getters return
 * the stretch between the first and last nonzero samples.
 */
#include "platform/Signal.h"

#include "core/Logger.h"
#include "numerics/Units.h"
#include "processing/FFT.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talv
{

namespace
{

// floor(x) as an unsigned 32-bit count; values past the range saturate, NaN and negatives give 0.
std::uint32_t TruncU32(double x)
{
    // Written as a negation so that NaN lands here too. Converting a negative, NaN or too large
    // double to an unsigned integer is undefined, hence both guards.
    if (!(x > 0.0))
    {
        return 0;
    }
    if (x >= 4294967295.0)
    {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(x);
}

bool PositiveFinite(double x)
{
    return x > 0.0 && std::isfinite(x);
}

} // namespace

Signal::Signal()
{
    Resize();
}

// Counts both ends of the pulse, so it is at least 1: 0.01 s at 1000 Hz gives 10 + 1 = 11. The sum
// is 64-bit, so a saturated count does not wrap to 0.
std::uint64_t Signal::PulseSamples() const
{
    return static_cast<std::uint64_t>(TruncU32(m_Fs * m_PulseLength)) + 1;
}

bool Signal::SetFrequency(double f)
{
    if (!PositiveFinite(f))
    {
        LogErrorFmt("Signal - Frequency must be positive");
        return false;
    }
    m_Frequency = f;
    return true;
}

bool Signal::SetBandwidth(double b)
{
    if (!PositiveFinite(b))
    {
        LogErrorFmt("Signal - Bandwidth must be positive");
        return false;
    }
    m_Bandwidth = b;
    return true;
}

bool Signal::SetPulseLength(Time t)
{
    if (!PositiveFinite(t.s()))
    {
        LogWarningFmt("Signal - Pulse length must be positive");
        return false;
    }
    // Does not resize the buffers; Generate does that before it computes the waveform.
    m_PulseLength = t.s();
    return true;
}

bool Signal::SetSampleFrequency(double fs)
{
    if (!PositiveFinite(fs))
    {
        LogWarningFmt("Signal - Sample frequency must be positive");
        return false;
    }
    m_Fs = fs;
    // Kept in step with the rate, since ComputeTimes spaces the samples by it.
    m_Dt = 1.0 / fs;
    // A size the buffers cannot take fails the setter: the caller must not go on with the old buffers.
    return Resize();
}

bool Signal::SetSamplingDuration(Time t)
{
    if (!PositiveFinite(t.s()))
    {
        LogErrorFmt("Signal - Sampling duration must be positive");
        return false;
    }
    m_SamplingDuration = t.s();
    return Resize();
}

bool Signal::SetWindow(const std::vector<double>& window)
{
    m_PulseSamples = PulseSamples();
    if (window.size() != m_PulseSamples)
    {
        LogErrorFmt("Signal window size of {} does not match signal length of {}", window.size(),
                    m_PulseSamples);
        return false;
    }
    m_Window = window;
    return true;
}

bool Signal::ClearWindow()
{
    m_Window.clear();
    return true;
}

// Whatever the argument, the result is one copy with a factor of 1.
bool Signal::SetUseDoppler(bool /*use*/)
{
    m_bUseDoppler = false;
    m_NumDoppler = 1;
    m_DopplerMin = 1.0;
    m_DopplerMax = 1.0;
    m_DopplerFactors.assign(1, 1.0);
    return Resize();
}

bool Signal::SetDoppler(double /*minFactor*/, double /*maxFactor*/, std::uint32_t n)
{
    m_NumDoppler = 1;
    m_DopplerMin = 1.0;
    m_DopplerMax = 1.0;
    m_DopplerFactors.assign(n, 1.0);
    Resize();
    return true;
}

bool Signal::Resize()
{
    m_SamplingLen = TruncU32(m_SamplingDuration * m_Fs);
    m_PulseSamples = PulseSamples();
    // Added in 64 bits so that an oversized total is caught below rather than wrapping. One second
    // at 1000 Hz with a pulse of 11 samples gives 1011; the extra pulse length leaves room after
    // the sampling time.
    const std::uint64_t total = static_cast<std::uint64_t>(m_SamplingLen) + m_PulseSamples;
    // Fails before any buffer is touched, so they keep their old sizes.
    if (total > std::numeric_limits<std::uint32_t>::max())
    {
        LogErrorFmt("Signal - Size of {} samples is too large", total);
        return false;
    }
    m_TotalLen = static_cast<std::uint32_t>(total);
    m_Spectrum.resize(m_TotalLen);
    if (m_TotalLen == 0)
    {
        LogErrorFmt("Signal - Size is 0");
        return false;
    }
    m_Signal.resize(m_TotalLen);
    m_Times.resize(m_TotalLen);
    // The count is signed; a negative one would turn into a huge size without the clamp.
    const auto copies = static_cast<std::size_t>(std::max(m_NumDoppler, 0));
    m_SignalDoppler.resize(copies);
    m_SpectrumDoppler.resize(copies);
    for (std::size_t i = 0; i < copies; ++i)
    {
        m_SignalDoppler[i].resize(m_TotalLen);
        m_SpectrumDoppler[i].resize(m_TotalLen);
    }
    return true;
}

bool Signal::Generate()
{
    Resize();
    return GenerateSignal();
}

bool Signal::GenerateSignal()
{
    // The result is not used: too low a sample rate is noted in the log but does not stop the
    // generation.
    CheckSamplingRate();
    ComputeTimes();
    if (!ComputeSignal())
    {
        return false;
    }
    if (!ApplyWindow())
    {
        return false;
    }
    // ApplyWindow weights m_Signal only, so the finished signal is copied to the first slot before
    // the spectra are taken; otherwise that slot would be transformed without its window.
    if (!m_bUseDoppler && !m_SignalDoppler.empty())
    {
        m_SignalDoppler[0] = m_Signal;
    }
    return ComputeSpectrum();
}

void Signal::ComputeTimes()
{
    m_Times.resize(m_Signal.size());
    for (std::size_t i = 0; i < m_Times.size(); ++i)
    {
        m_Times[i] = static_cast<double>(i) * m_Dt;
    }
}

bool Signal::ComputeSignal()
{
    // Lets Limits warn again, once, about the newly computed waveform.
    m_bZerosSaid = false;
    if (!ComputeSignal(1.0, m_Signal))
    {
        return false;
    }
    for (std::size_t i = 0; i < m_SignalDoppler.size() && static_cast<std::int64_t>(i) < m_NumDoppler; ++i)
    {
        if (!ComputeSignal(1.0, m_SignalDoppler[i]))
        {
            return false;
        }
    }
    m_PulseSamples = PulseSamples();
    m_PulseBegin = 0;
    // The end is inclusive: 11 samples run from 0 to 10. ApplyWindow checks this relation.
    m_PulseEnd = m_PulseSamples - 1;
    return true;
}

// An empty window skips the loop and leaves the signal unweighted.
bool Signal::ApplyWindow()
{
    if (m_PulseEnd - m_PulseBegin + 1 != m_PulseSamples)
    {
        LogErrorFmt("Signal internal error - Pulse length does not match with beginning and end");
        return false;
    }
    // A window set before the pulse or sample frequency changed may no longer fit: only the samples
    // the buffer holds are weighted.
    for (std::size_t k = 0; k < m_Window.size(); ++k)
    {
        const std::uint64_t i = m_PulseBegin + k;
        if (i >= m_Signal.size())
        {
            break;
        }
        m_Signal[static_cast<std::size_t>(i)] *= m_Window[k];
    }
    return true;
}

bool Signal::ComputeSpectrum()
{
    return ConvertSignalToSpectrum();
}

bool Signal::ConvertSignalToSpectrum()
{
    if (m_Spectrum.size() < m_Signal.size())
    {
        LogWarningFmt("Signal - Spectrum size too small");
        m_Spectrum.resize(m_Signal.size());
    }
    ConvertSignalToSpectrum(m_Signal, m_Spectrum);
    for (std::size_t i = 0; i < m_SignalDoppler.size() && static_cast<std::int64_t>(i) < m_NumDoppler; ++i)
    {
        if (m_SpectrumDoppler.size() <= i)
        {
            break;
        }
        ConvertSignalToSpectrum(m_SignalDoppler[i], m_SpectrumDoppler[i]);
    }
    return true;
}

// Transforms in place inside out, whose size sets the transform length. With 5 samples in and 8
// out, 3 zeros are appended and each bin is scaled by 1/8; input beyond the size of out is
// dropped.
bool Signal::ConvertSignalToSpectrum(const std::vector<std::complex<double>>& in,
                                     std::vector<std::complex<double>>& out) const
{
    const std::size_t n = std::min(in.size(), out.size());
    std::copy_n(in.begin(), n, out.begin());
    // Clears what an earlier transform left in the tail, which would otherwise be taken as signal.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::complex<double>(0.0, 0.0));
    if (out.empty())
    {
        return true;
    }
    fftIP(out, FFTDir::Forward);
    const double scale = 1.0 / static_cast<double>(out.size());
    for (auto& v : out)
    {
        v *= scale;
    }
    return true;
}

// Compares the rate with twice the top of the band: 100 kHz with a 20 kHz bandwidth reaches 110
// kHz, so 220 kHz just passes.
bool Signal::CheckSamplingRate()
{
    const double highest = m_Frequency + 0.5 * m_Bandwidth;
    if (m_Fs < 2.0 * highest)
    {
        LogNote("Signal - Highest frequency is {}Hz compared to Fs = {}Hz", UnitsSI(std::trunc(highest)),
                UnitsSI(std::trunc(m_Fs)));
        return false;
    }
    return true;
}

// Gives inclusive indices of the outermost samples that are not exactly zero, so edges zeroed by a
// window are left out. An all-zero signal gives 0, 0 and false, and warns only once per computed
// waveform.
bool Signal::Limits(std::int32_t& first, std::int32_t& last) const
{
    const auto nonZero = [](const std::complex<double>& v) { return !(v.real() == 0.0 && v.imag() == 0.0); };
    const auto f = std::find_if(m_Signal.begin(), m_Signal.end(), nonZero);
    if (f == m_Signal.end())
    {
        if (!m_bZerosSaid)
            LogWarningFmt("Signal - Signal is all zeros");
        m_bZerosSaid = true;
        first = 0;
        last = 0;
        return false;
    }
    const auto l = std::find_if(m_Signal.rbegin(), m_Signal.rend(), nonZero);
    first = static_cast<std::int32_t>(f - m_Signal.begin());
    // Turns the reverse position into a forward index: in 5 samples with nonzero values at 2 and
    // 3, l is 1 step in, and 5 - 1 - 1 = 3.
    last = static_cast<std::int32_t>(m_Signal.rend() - l - 1);
    return true;
}

std::vector<std::complex<double>> Signal::SignalCropped() const
{
    std::int32_t first = 0;
    std::int32_t last = 0;
    Limits(first, last);
    if (m_Signal.empty())
    {
        return {};
    }
    // The + 1 makes the inclusive last index an end iterator. An all-zero signal therefore yields
    // its first sample alone, not an empty list.
    return {m_Signal.begin() + first, m_Signal.begin() + last + 1};
}

std::vector<double> Signal::TimesCropped() const
{
    std::int32_t first = 0;
    std::int32_t last = 0;
    // The limits come from the signal, not the times, so the result lines up sample for sample
    // with SignalCropped.
    Limits(first, last);
    if (m_Times.empty())
    {
        return {};
    }
    return {m_Times.begin() + first, m_Times.begin() + last + 1};
}

} // namespace talv
