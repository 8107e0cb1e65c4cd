#pragma once
// The nine generated transmit-signal kinds. Each fills the sample buffer in ComputeSignal; sizing,
// window, spectrum and pulse extent are the base's.

#include "platform/Signal.h"

namespace talv
{

/// Ones for floor(d T fs) samples.
class SignalBoxcar : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "Boxcar"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;
};

/// All zeros.
class SignalNull : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "Null"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;
};

/// A tone at the centre frequency over the pulse.
class SignalCW : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "CW"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;
};

/// A single unit sample at 0.
class SignalDelta : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "Delta"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;
};

/// Frequency sweep across the band by one of four laws.
class SignalFM : public Signal
{
public:
    enum eLFMType : std::int32_t
    {
        Linear = 0,
        Quadratic = 1,
        Logarithmic = 2,
        Hyperbolic = 3,
    };

    SignalFM() = default;
    using Signal::ComputeSignal;
    std::string Name() const override;
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;

    void SetChirpType(eLFMType type) { m_ChirpType = type; }
    eLFMType ChirpType() const { return m_ChirpType; }
    void SetChirpDirection(eDirection dir) { m_ChirpDirection = dir; }
    eDirection ChirpDirection() const { return m_ChirpDirection; }

    /// Phase in cycles at t of a sweep from f0 to f1 over T.
    static double LinearPhase(double t, double f0, double f1, double T);
    static double QuadraticPhase(double t, double f0, double f1, double T);
    static double LogPhase(double t, double f0, double f1, double T);
    static double HyperbolicPhase(double t, double f0, double f1, double T);

private:
    eLFMType m_ChirpType = Linear;
    eDirection m_ChirpDirection = Up;
};

/// Gaussian envelope exp(-(2 B t)^2) on a carrier at the centre frequency, not gated by the pulse.
class SignalGaussPulse : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "Gaussian"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;
};

/// Four-phase keying of a carrier at the centre frequency, the symbol changing every 2 / fc.
class SignalQPSK : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "QPSK"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;

private:
    // The caution is said once for the signal, not for every buffer it fills.
    bool m_bCautioned = false;
};

/// The Ricker wavelet and its quadrature part.
class SignalRicker : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "Ricker"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;
    bool CheckSamplingRate() override;
};

/// Exponential sweep (the logarithmic FM law written with its time constant).
class SignalSweptSine : public Signal
{
public:
    using Signal::ComputeSignal;
    std::string Name() const override { return "Swept-Sine"; }
    bool ComputeSignal(double d, std::vector<std::complex<double>>& out) override;

    void SetChirpDirection(eDirection dir) { m_ChirpDirection = dir; }
    eDirection ChirpDirection() const { return m_ChirpDirection; }

private:
    eDirection m_ChirpDirection = Up;
};

} // namespace talv
