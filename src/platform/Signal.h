#pragma once
// The transmit signal of a projector: a complex (analytic) sequence sampled at the sample frequency,
// the pulse from sample 0 followed by zeros for the listening duration. The base does the sizing,
// times, window, spectrum and cropping; a kind only fills the samples (ComputeSignal).

#include "numerics/PhysicalTypes.h"

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

class Signal
{
public:
    /// Sweep direction of the FM and swept-sine kinds; every value but Down counts as Up.
    enum eDirection : std::int32_t
    {
        Up = 0,
        Down = 1,
    };

    Signal();
    virtual ~Signal() = default;

    /// The kind's display name.
    virtual std::string Name() const = 0;
    /// floor(fs * T) + 1.
    virtual std::uint64_t PulseSamples() const;

    bool SetFrequency(double f);
    bool SetBandwidth(double b);
    bool SetPulseLength(Time t);
    bool SetSampleFrequency(double fs);
    bool SetSamplingDuration(Time t);
    /// Exactly PulseSamples() weights; the pulse sample count is refreshed first, accepted or not.
    bool SetWindow(const std::vector<double>& window);
    bool ClearWindow();
    /// Doppler processing is a stub: one copy at factor 1, whatever is asked.
    bool SetUseDoppler(bool use);
    bool SetDoppler(double minFactor, double maxFactor, std::uint32_t n);

    double Frequency() const { return m_Frequency; }
    double Bandwidth() const { return m_Bandwidth; }
    double PulseLength() const { return m_PulseLength; }
    double SampleFrequency() const { return m_Fs; }
    double SamplingDuration() const { return m_SamplingDuration; }
    std::uint32_t SamplingLen() const { return m_SamplingLen; }
    std::size_t SpectrumLen() const { return m_Spectrum.size(); }
    const std::vector<std::complex<double>>& SignalFull() const { return m_Signal; }
    const std::vector<double>& Times() const { return m_Times; }
    const std::vector<std::complex<double>>& Spectrum() const { return m_Spectrum; }
    /// Spectrum of Doppler copy i (no range check; there is one copy).
    const std::vector<std::complex<double>>& SpectrumDoppler(std::uint64_t i) const
    {
        return m_SpectrumDoppler[static_cast<std::size_t>(i)];
    }
    bool UseDoppler() const { return m_bUseDoppler; }
    const std::vector<double>& GetWindow() const { return m_Window; }

    /// Resize, fill samples, window and spectra. False when the kind, the window or the spectrum fails.
    bool Generate();
    virtual bool GenerateSignal();
    /// Sizes every buffer to the listening plus pulse samples.
    bool Resize();
    /// Runs the kind on the signal and each Doppler copy, then sets the pulse extent.
    bool ComputeSignal();
    virtual void ComputeTimes();
    bool ApplyWindow();
    virtual bool ComputeSpectrum();
    bool ConvertSignalToSpectrum();
    /// `in` copied to the front of `out` (which keeps its length), zero padded, transformed, divided
    /// by the length of `out`.
    bool ConvertSignalToSpectrum(const std::vector<std::complex<double>>& in,
                                 std::vector<std::complex<double>>& out) const;
    /// A note and false when fs is below twice the highest frequency (fc + B/2).
    virtual bool CheckSamplingRate();

    /// Indices of the first and last non-zero samples; (0, 0) and false when all are zero, with a warning
    /// the first time for a generation.
    bool Limits(std::int32_t& first, std::int32_t& last) const;
    std::vector<std::complex<double>> SignalCropped() const;
    std::vector<double> TimesCropped() const;

    /// Fills `out` (the buffer length) with the kind's samples for Doppler factor d.
    virtual bool ComputeSignal(double d, std::vector<std::complex<double>>& out) = 0;

protected:
    double m_Frequency = 10000.0;
    double m_Bandwidth = 2000.0;
    double m_PulseLength = 0.005;
    double m_Fs = 20000.0;
    double m_Dt = 1.0 / 20000.0;
    double m_SamplingDuration = 0.025;
    std::uint32_t m_SamplingLen = 0;
    std::uint32_t m_TotalLen = 0;
    std::uint64_t m_PulseBegin = 0;
    std::uint64_t m_PulseEnd = 0;
    std::uint64_t m_PulseSamples = 0;
    std::vector<std::complex<double>> m_Signal;
    std::vector<std::complex<double>> m_Spectrum;
    std::vector<std::vector<std::complex<double>>> m_SignalDoppler;
    std::vector<std::vector<std::complex<double>>> m_SpectrumDoppler;
    std::vector<double> m_Times;
    std::vector<double> m_Window;
    bool m_bUseDoppler = false;
    std::int32_t m_NumDoppler = 1;
    double m_DopplerMin = 1.0;
    double m_DopplerMax = 1.0;
    std::vector<double> m_DopplerFactors{1.0};

private:
    // An all-zero signal is warned about once per generation, however many crops ask for its extent.
    mutable bool m_bZerosSaid = false;
};

} // namespace talv
