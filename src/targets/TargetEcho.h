#pragma once

// Where a target's echo goes: one receiver element's accumulation buffer for the current ping, as a
// plain view of its complex samples and their time grid. The engine's received signals hand out such
// views, so the targets need nothing of the engine's types.

#include "numerics/SampleGrid.h"

#include <atomic>
#include <complex>
#include <cstdint>

namespace talv::targets
{

struct SEchoTrace
{
    // Sample i lies at m_pData[i * m_Stride].
    std::complex<double>* m_pData{nullptr};
    std::uint64_t m_Stride{1};
    std::uint64_t m_NumTime{0};
    // Time of sample 0 and the sample interval (s).
    double m_TMin{0.0};
    double m_Dt{0.0};

    // The sample nearest t, or -1 outside the trace (the placement every contribution shares).
    std::int32_t TimePos(double t) const { return TimeToSampleIndex(t, m_TMin, m_Dt, m_NumTime); }

    // Adds v to sample i; the real and the imaginary part each by an atomic compare-exchange loop, so
    // threads adding to the same sample lose nothing.
    void Add(std::uint64_t i, const std::complex<double>& v) const
    {
        double* parts = reinterpret_cast<double*>(m_pData + i * m_Stride);
        AddAtomic(parts[0], v.real());
        AddAtomic(parts[1], v.imag());
    }

    static void AddAtomic(double& target, double v)
    {
        std::atomic_ref<double> ref(target);
        double current = ref.load(std::memory_order_relaxed);
        while (!ref.compare_exchange_weak(current, current + v, std::memory_order_relaxed))
        {
        }
    }
};

} // namespace talv::targets
