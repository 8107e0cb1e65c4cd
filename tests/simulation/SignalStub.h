#pragma once
// Test helper: a transmit signal whose pulse is a given list of complex samples, followed by zeros
// for the listening duration.

#include "platform/Signal.h"

#include <algorithm>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace talv::test
{

class PulseSignal : public Signal
{
public:
    explicit PulseSignal(std::vector<std::complex<double>> pulse) : m_Pulse(std::move(pulse)) {}
    std::string Name() const override { return "Test pulse"; }
    std::uint64_t PulseSamples() const override { return m_Pulse.size(); }
    bool ComputeSignal(double /*d*/, std::vector<std::complex<double>>& out) override
    {
        std::fill(out.begin(), out.end(), std::complex<double>(0.0, 0.0));
        std::copy_n(m_Pulse.begin(), std::min(m_Pulse.size(), out.size()), out.begin());
        return true;
    }
    using Signal::ComputeSignal;

private:
    std::vector<std::complex<double>> m_Pulse;
};

/// A generated pulse signal at fs with `listen` seconds of listening; null when generation fails.
inline std::shared_ptr<PulseSignal> MakePulseSignal(std::vector<std::complex<double>> pulse, double fs,
                                                    double listen, double fc = 100.0, double bw = 50.0)
{
    auto s = std::make_shared<PulseSignal>(std::move(pulse));
    if (!s->SetSampleFrequency(fs) || !s->SetFrequency(fc) || !s->SetBandwidth(bw) ||
        !s->SetSamplingDuration(Time(listen)) || !s->Generate())
        return nullptr;
    return s;
}

} // namespace talv::test
