/*
 * Init prepares the transform workspaces and Apply consumes them, once per ping. For each element,
 * Apply conjugates the Doppler rows in place, filters each row with the signal spectrum of the
 * same index and sums the results into the series. Because the matrix itself is changed, a second
 * Apply on the same data would conjugate it back, so fresh responses are needed for each ping.
 */
#include "simulation/ApplySignal.h"

#include "core/Logger.h"
#include "platform/Signal.h"
#include "processing/FFT.h"
#include "simulation/ReceivedSignal.h"

#include <omp.h>

#include <algorithm>
#include <complex>

namespace talv
{

ApplySignal::ApplySignal(std::shared_ptr<ReceivedSignals> received, std::shared_ptr<Signal> signal,
                         bool apply)
    : m_bApply(apply), m_Received(std::move(received)), m_Signal(std::move(signal))
{
}

ApplySignal::~ApplySignal() = default;

bool ApplySignal::Init()
{
    if (!m_bApply)
        return true;
    if (!m_Received || !m_Signal)
    {
        LogErrorFmt("Signal - No received signals or transmit signal to apply");
        return false;
    }
    const std::size_t L = m_Signal->SpectrumLen();
    // The series is zero-padded up to L, so it must fit; the second test catches the case where
    // both lengths are 0.
    if (L < m_Received->NumTime() || L == 0)
    {
        LogErrorFmt("Signal size is too small");
        return false;
    }
    const int threads = std::max(1, omp_get_max_threads());
    // Measured plans only pay off for many Doppler bins; with one bin the estimated plans of the
    // shared cache serve.
    const bool measure = m_Received->UseDoppler();
    m_Work.clear();
    m_Work.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t)
    {
        auto work = std::make_unique<FFT>(1);
        if (!work->Resize(L, measure))
        {
            // Drops the workspaces already made, so that no partial set remains for Apply to use.
            m_Work.clear();
            return false;
        }
        m_Work.push_back(std::move(work));
    }
    return true;
}

bool ApplySignal::Apply()
{
    if (!m_Received)
        return true;
    ReceivedSignals& received = *m_Received;
    const auto numElem = static_cast<std::int64_t>(received.NumElem());
    const std::size_t n = received.NumTime();

    // Also taken when Init has left no workspaces. Past this point m_Signal is known to be set,
    // since Init checks it before making any.
    if (!m_bApply || m_Work.empty())
    {
        for (std::int64_t e = 0; e < numElem; ++e)
        {
            auto& element = received.Signal(static_cast<std::uint64_t>(e));
            auto& doppler = element.GetDopplerSignal();
            doppler = doppler.conjugate();
            auto& series = element.GetSignal();
            for (std::size_t j = 0; j < n; ++j)
                series[j] = doppler(0, static_cast<Eigen::Index>(j));
        }
        return true;
    }

    const std::size_t L = m_Work.front()->Length();
    // The team is capped at the number of workspaces, which keeps the thread number a valid index
    // into m_Work even if the OpenMP setting has changed since Init.
    const int threads = static_cast<int>(m_Work.size());
    const Signal& signal = *m_Signal;

    // Each element's result is independent: one element per thread at a time, each thread on its
    // own workspace; nothing is shared between threads but read-only spectra.
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (std::int64_t e = 0; e < numElem; ++e)
    {
        FFT& work = *m_Work[static_cast<std::size_t>(omp_get_thread_num())];
        std::complex<double>* in = work.GetInPtr();
        std::complex<double>* out = work.GetOutPtr();
        auto& element = received.Signal(static_cast<std::uint64_t>(e));
        auto& doppler = element.GetDopplerSignal();
        auto& series = element.GetSignal();
        // The bins are accumulated with +=, so values from the previous ping must be cleared
        // first.
        std::fill(series.begin(), series.end(), std::complex<double>(0.0, 0.0));
        const Eigen::Index bins = doppler.rows();
        for (Eigen::Index b = 0; b < bins; ++b)
        {
            for (std::size_t j = 0; j < n; ++j)
            {
                auto& v = doppler(b, static_cast<Eigen::Index>(j));
                v = std::conj(v);
                in[j] = v;
            }
            // Needed for each bin, because the product of the previous bin has overwritten all L
            // inputs. With n = 1000 and L = 1024, the last 24 are cleared.
            std::fill(in + n, in + L, std::complex<double>(0.0, 0.0));
            work.Transform(FFTDir::Forward);
            const std::complex<double>* spectrum =
                signal.SpectrumDoppler(static_cast<std::uint64_t>(b)).data();
            // Plain product: the library's complex multiply checks for infinities on every call.
            for (std::size_t k = 0; k < L; ++k)
            {
                const double a = out[k].real(), bb = out[k].imag();
                const double c = spectrum[k].real(), d = spectrum[k].imag();
                // For example, (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
                in[k] = {a * c - bb * d, a * d + bb * c};
            }
            work.Transform(FFTDir::Backward);
            // Samples from n up to L belong to the padding and are dropped.
            for (std::size_t j = 0; j < n; ++j)
                series[j] += out[j];
        }
    }
    return true;
}

} // namespace talv
