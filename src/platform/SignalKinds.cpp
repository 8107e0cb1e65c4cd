/*
 * Computes the samples of each generated pulse kind as complex values for a Doppler factor d.
 * Kinds defined over a time span pass a function of time to FillPulse, which zeroes what lies
 * outside the pulse; the sweeps first get their end frequencies from SweepEdges. On success the
 * whole buffer has been rewritten. Sweeps that need a positive lower edge check it first and
 * return false with the buffer untouched.
 */
#include "platform/SignalKinds.h"
#include "platform/SignalFinal.h"

#include "core/Logger.h"
#include "numerics/SpecialFunctions.h"
#include "numerics/Units.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv
{

namespace
{

constexpr double pi = std::numbers::pi;
using cd = std::complex<double>;

cd Phasor(double theta)
{
    return {std::cos(theta), std::sin(theta)};
}

// Time of sample i at Doppler factor d (i as a 32-bit index).
double SampleTime(std::size_t i, double d, double dt)
{
    return static_cast<double>(static_cast<std::int32_t>(i)) * d * dt;
}

// Sample i = value(t_i) for 0 <= t_i <= end (t_i < end when the end is excluded), 0 elsewhere.
template <typename F>
void FillPulse(std::vector<cd>& out, double d, double dt, double end, bool endIncluded, F value)
{
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double t = SampleTime(i, d, dt);
        // Callers pass d * pulse length as the end while t also carries d, so d does not change
        // the sample count. A 0.00512 s pulse at 20000 Hz fills indices 0 to 102, which is
        // floor(fs * T) + 1 samples.
        const bool inPulse = t >= 0.0 && (endIncluded ? t <= end : t < end);
        out[i] = inPulse ? value(t) : cd(0.0, 0.0);
    }
}

// Start and end frequency of a sweep across the band.
void SweepEdges(double fc, double bw, Signal::eDirection dir, double& f0, double& f1)
{
    const double lo = fc - bw / 2.0;
    const double hi = fc + bw / 2.0;
    f0 = dir == Signal::Down ? hi : lo;
    f1 = dir == Signal::Down ? lo : hi;
}

// The laws with a logarithm of the frequency cannot start or end at or below 0 Hz.
bool CheckLowerEdge(const std::string& name, double fc, double bw)
{
    const double lo = fc - bw / 2.0;
    if (!(lo > 0.0))
    {
        LogErrorFmt("{} signal - Lower band edge {}Hz must be above 0 Hz", name, lo);
        return false;
    }
    return true;
}

} // namespace

bool SignalBoxcar::ComputeSignal(double d, std::vector<cd>& out)
{
    std::fill(out.begin(), out.end(), cd(0.0, 0.0));
    // Clamped because fill_n would overrun a buffer shorter than the pulse. A 0.00512 s pulse at
    // 20000 Hz gives 102 ones, one fewer than FillPulse would fill.
    const std::size_t k = std::min<std::size_t>(SignalLength(d * m_PulseLength, m_Fs), out.size());
    std::fill_n(out.begin(), k, cd(1.0, 0.0));
    return true;
}

bool SignalNull::ComputeSignal(double, std::vector<cd>& out)
{
    std::fill(out.begin(), out.end(), cd(0.0, 0.0));
    return true;
}

bool SignalCW::ComputeSignal(double d, std::vector<cd>& out)
{
    // The quarter-cycle offset makes the real part sin(2 pi f t), which starts at 0; the first
    // sample is still non-zero through its imaginary part, -1.
    FillPulse(out, d, m_Dt, d * m_PulseLength, true,
              [this](double t) { return Phasor(2.0 * pi * m_Frequency * t - pi / 2.0); });
    return true;
}

bool SignalDelta::ComputeSignal(double, std::vector<cd>& out)
{
    std::fill(out.begin(), out.end(), cd(0.0, 0.0));
    if (!out.empty())
    {
        out[0] = cd(1.0, 0.0);
    }
    return true;
}

std::string SignalFM::Name() const
{
    switch (m_ChirpType)
    {
    case Linear:
        return "Linear FM";
    case Quadratic:
        return "Quadratic FM";
    case Logarithmic:
        return "Logarithmic FM";
    case Hyperbolic:
        return "Hyperbolic FM";
    default:
        return "FM";
    }
}

double SignalFM::LinearPhase(double t, double f0, double f1, double T)
{
    // Integral of the frequency f0 + (f1 - f0) t / T. Going from 9000 to 11000 Hz in 0.005 s takes
    // 45 + 5 = 50 cycles.
    return f0 * t + (f1 - f0) * t * t / (2.0 * T);
}

double SignalFM::QuadraticPhase(double t, double f0, double f1, double T)
{
    return f0 * t + (f1 - f0) * t * t * t / (3.0 * T * T);
}

double SignalFM::LogPhase(double t, double f0, double f1, double T)
{
    // k is the growth of the frequency per second, so f0 * k^t reaches f1 at T. The edges must
    // differ, as k = 1 makes the divisor 0.
    const double k = std::pow(f1 / f0, 1.0 / T);
    return f0 * (std::pow(k, t) - 1.0) / std::log(k);
}

double SignalFM::HyperbolicPhase(double t, double f0, double f1, double T)
{
    // The period moves linearly, from 1 / f0 to 1 / f0 + c T = 1 / f1. The phase at t = 0 is a
    // constant offset, not 0.
    const double c = -(f1 - f0) / (f0 * f1 * T);
    return std::log(1.0 / f0 + c * t) / c;
}

bool SignalFM::ComputeSignal(double d, std::vector<cd>& out)
{
    if ((m_ChirpType == Logarithmic || m_ChirpType == Hyperbolic) &&
        !CheckLowerEdge(Name(), m_Frequency, m_Bandwidth))
    {
        return false;
    }
    double f0 = 0.0;
    double f1 = 0.0;
    SweepEdges(m_Frequency, m_Bandwidth, m_ChirpDirection, f0, f1);
    const double T = d * m_PulseLength;
    FillPulse(out, d, m_Dt, T, true,
              [&](double t)
              {
                  double phase = 0.0;
                  switch (m_ChirpType)
                  {
                  case Linear:
                      phase = LinearPhase(t, f0, f1, T);
                      break;
                  case Quadratic:
                      phase = QuadraticPhase(t, f0, f1, T);
                      break;
                  case Logarithmic:
                      phase = LogPhase(t, f0, f1, T);
                      break;
                  case Hyperbolic:
                      phase = HyperbolicPhase(t, f0, f1, T);
                      break;
                  default:
                      break;
                  }
                  return Phasor(2.0 * pi * phase - pi / 2.0);
              });
    return true;
}

bool SignalGaussPulse::ComputeSignal(double d, std::vector<cd>& out)
{
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double u = 2.0 * m_Bandwidth * static_cast<double>(static_cast<std::int32_t>(i)) * m_Dt;
        // From |u| = 10 the tail is exactly zero, which gives cropping an end to find. With B =
        // 2000 and fs = 20000, u is 0.2 i and gets there at sample 50.
        const double g = std::abs(u) < 10.0 ? std::exp(-u * u) : 0.0;
        out[i] = g * Phasor(2.0 * pi * m_Frequency * SampleTime(i, d, m_Dt));
    }
    return true;
}

bool SignalQPSK::ComputeSignal(double d, std::vector<cd>& out)
{
    if (!m_bCautioned)
        LogWarningFmt("QPSK signal algorithm has not been validated");
    m_bCautioned = true;
    // Phase offset of each symbol, in the order the symbols cycle.
    constexpr double offsets[4] = {0.0, pi, 3.0 * pi / 2.0, pi / 2.0};
    FillPulse(out, d, m_Dt, d * m_PulseLength, true,
              [&](double t)
              {
                  const double theta = 2.0 * pi * m_Frequency * t;
                  // A symbol lasts two carrier cycles: at 10000 Hz and t = 0.0005 s theta is 10
                  // pi, or 2.5 symbols, so index 2. FillPulse calls this only for t >= 0, so a
                  // positive frequency keeps the index in 0 to 3.
                  const auto symbol = static_cast<std::int64_t>(theta / (4.0 * pi)) % 4;
                  return Phasor(theta - offsets[symbol]);
              });
    return true;
}

bool SignalRicker::ComputeSignal(double d, std::vector<cd>& out)
{
    const double w = 2.0 * pi * m_Frequency;
    FillPulse(out, d, m_Dt, d * m_PulseLength, false,
              [w](double t)
              {
                  const double u = w * w * t * t;
                  // Erfi grows roughly as e shrinks, so the cut keeps both in range. It also ends
                  // the pulse: w t passes sqrt(500) after about 3.56 periods, 0.356 ms at 10000
                  // Hz.
                  if (u > 500.0)
                  {
                      return cd(0.0, 0.0);
                  }
                  const double e = std::exp(-u / 4.0);
                  const double re = (1.0 - u / 2.0) * e;
                  const double im = w * t / std::sqrt(pi) - math::Erfi(w * t / 2.0) * (e / 2.0) * (u - 2.0);
                  return cd(re, im);
              });
    return true;
}

bool SignalRicker::CheckSamplingRate()
{
    // Depends on the centre frequency alone, not the bandwidth: 10000 Hz gives 15774.72 Hz, so fs
    // must exceed 31549.44 Hz.
    const double highest = m_Frequency + 0.5 * 1.154944 * m_Frequency;
    if (highest >= m_Fs / 2.0)
    {
        LogWarningFmt("Ricker signal - Highest frequency is {}Hz compared to Fs = {}Hz",
                      UnitsSI(std::trunc(highest)), UnitsSI(std::trunc(m_Fs)));
        return false;
    }
    return true;
}

bool SignalSweptSine::ComputeSignal(double d, std::vector<cd>& out)
{
    if (!CheckLowerEdge(Name(), m_Frequency, m_Bandwidth))
    {
        return false;
    }
    double f0 = 0.0;
    double f1 = 0.0;
    SweepEdges(m_Frequency, m_Bandwidth, m_ChirpDirection, f0, f1);
    const double T = d * m_PulseLength;
    // The frequency is f0 * exp(t / L), reaching f1 at T. For a downward sweep the logarithm, and
    // so L, is negative and the same formula falls.
    const double L = T / std::log(f1 / f0);
    FillPulse(out, d, m_Dt, T, true,
              [&](double t) { return Phasor(2.0 * pi * f0 * L * (std::exp(t / L) - 1.0) - pi / 2.0); });
    return true;
}

} // namespace talv
