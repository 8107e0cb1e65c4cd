#pragma once
// Turns the impulse responses that the echo synthesisers wrote into each receiver element's
// Doppler matrix into the element's time series: per bin a circular convolution with the transmit
// signal, done in the frequency domain; or, when the signal is not applied, a copy of bin 0.

#include <cstddef>
#include <memory>
#include <vector>

namespace talv
{

class FFT;
class ReceivedSignals;
class Signal;

class ApplySignal
{
public:
    ApplySignal(std::shared_ptr<ReceivedSignals> received, std::shared_ptr<Signal> signal, bool apply);
    virtual ~ApplySignal();
    ApplySignal(const ApplySignal&) = delete;
    ApplySignal& operator=(const ApplySignal&) = delete;

    /// Sizes one transform workspace per thread for the signal's spectrum length. False with
    /// "Signal size is too small" when the spectrum is shorter than the received series, or when a
    /// workspace cannot be had. A repeated call sizes everything anew.
    virtual bool Init();
    /// One ping: conjugates every element's Doppler matrix, then fills every element's series.
    /// Elements run in parallel, each on one thread with that thread's workspace.
    virtual bool Apply();
    virtual bool Finalize() { return true; }

    bool IsApplied() const { return m_bApply; }
    /// Number of per-thread workspaces made by Init (0 before Init or when the signal is not applied).
    std::size_t NumWorkspaces() const { return m_Work.size(); }

private:
    bool m_bApply = true;
    std::shared_ptr<ReceivedSignals> m_Received;
    std::shared_ptr<Signal> m_Signal;
    std::vector<std::unique_ptr<FFT>> m_Work;
};

} // namespace talv
