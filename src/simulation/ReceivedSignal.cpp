/*
 * Holds and resets the sample storage of a ping, for one element and for a whole set sharing a
 * time grid. ReceivedSignals::Set checks its arguments, then builds each ReceivedSignal with the
 * same count, frequency and start time. In an element, Set fixes the time grid, and SetDoppler
 * sizes the matrix from it, so Set must come first.
 */
#include "simulation/ReceivedSignal.h"

#include "core/Logger.h"

#include <cmath>

namespace talv
{

ReceivedSignal::ReceivedSignal(std::uint64_t n, double fs, double tmin)
{
    Set(n, fs, tmin);
    SetDoppler(0.995, 1.005);
    m_bValid = true;
}

bool ReceivedSignal::Set(std::uint64_t n, double fs, double tmin)
{
    if (n == 0)
    {
        LogErrorFmt("Received signal - number of time samples must be ≥1 ({} given)", n);
        return false;
    }
    // Written as a negation so that a NaN frequency is refused too.
    if (!(fs > 0.0))
    {
        LogErrorFmt("Received signal - sampling frequency must be > 0");
        return false;
    }
    m_NumTime = n;
    m_Fs = fs;
    m_TMin = tmin;
    m_Dt = 1.0 / fs;
    // The end lies one interval past the last sample: n = 1000, fs = 1000 and tmin = 2 give 3.0,
    // while the last sample is at 2.999.
    m_TMax = static_cast<double>(n) * m_Dt + tmin;
    m_Signal.resize(n, std::complex<double>(0.0, 0.0));
    m_bValid = true;
    return true;
}

bool ReceivedSignal::SetDoppler(double min, double max, std::int32_t /*count*/)
{
    m_NumDopplerBins = 1;
    m_RefBin = 0;
    m_DopplerMin = 1.0;
    m_DopplerMax = 1.0;
    m_DopplerFactors.clear();
    if (min <= max)
        m_DopplerFactors.push_back(min);
    const auto cols = static_cast<Eigen::Index>(m_NumTime);
    // Reallocates only when the shape changes; the old contents are cleared below either way.
    if (m_Doppler.rows() != m_NumDopplerBins || m_Doppler.cols() != cols)
        m_Doppler.resize(m_NumDopplerBins, cols);
    m_Doppler.setZero();
    return true;
}

void ReceivedSignal::SetUseDoppler(bool /*use*/)
{
    m_bUseDoppler = false;
    // Makes the factor list {1.0} and, as a side effect, wipes any impulse responses gathered so
    // far.
    SetDoppler(1.0, 1.0);
}

void ReceivedSignal::Clear()
{
    std::fill(m_Signal.begin(), m_Signal.end(), std::complex<double>(0.0, 0.0));
    m_Doppler.setZero();
}

ReceivedSignals::ReceivedSignals(std::uint64_t nElem, std::uint64_t nTime, double fs, double tmin)
{
    Set(nElem, nTime, fs, tmin);
}

bool ReceivedSignals::Set(std::uint64_t nElem, std::uint64_t nTime, double fs, double tmin)
{
    if (nElem == 0 || nTime == 0)
    {
        LogErrorFmt("Received signal - number elements and number of time samples must be ≥1 ({}, {})", nElem,
                    nTime);
        return false;
    }
    if (!(fs > 0.0))
    {
        LogErrorFmt("Received signal - sampling frequency must be > 0");
        return false;
    }
    m_Fs = fs;
    m_TMin = tmin;
    m_NumElem = nElem;
    m_NumTime = nTime;
    m_Dt = 1.0 / fs;
    m_TMax = static_cast<double>(nTime) * m_Dt + tmin;
    // Destroys the old elements, so references obtained earlier from Signal or GetSignal are no
    // longer valid.
    m_Elements.clear();
    m_Elements.reserve(nElem);
    for (std::uint64_t e = 0; e < nElem; ++e)
        m_Elements.emplace_back(nTime, fs, tmin);
    Clear();
    m_bValid = true;
    return true;
}

void ReceivedSignals::Clear()
{
    for (auto& element : m_Elements)
        element.Clear();
}

void ReceivedSignals::SetUseDoppler(bool use)
{
    m_bUseDoppler = use;
    for (auto& element : m_Elements)
        element.SetUseDoppler(use);
}

std::int32_t ReceivedSignals::GetTimePos(double t) const
{
    if (m_Elements.empty())
        return -1;
    // Any element would do, as Set gives them all the same grid; the first stands for the set.
    const auto& first = m_Elements.front();
    return TimeToSampleIndex(t, first.TMin(), first.Dt(), first.NumTime());
}

} // namespace talv
