#pragma once
// What the receiver elements record during one ping: per element a complex time series on a fixed
// time grid and a per-Doppler-bin matrix into which the echo synthesisers add impulse responses
// before the transmit signal is applied. Doppler is reduced to one bin with factor 1 throughout;
// the bin interface is kept so that synthesisers and the signal application loop over bins.

#include "numerics/SampleGrid.h"

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <vector>

namespace talv
{

/// Sampling of one element's time series.
struct SReceivedParams
{
    double m_Fs = 0.0;
    double m_Dt = 0.0;
    double m_TMax = 0.0;
    double m_TMin = 0.0;
    std::uint64_t m_NumTime = 0;
};

/// Sampling of a set, with its element count.
struct SReceivedSetParams
{
    double m_Fs = 0.0;
    double m_Dt = 0.0;
    double m_TMax = 0.0;
    double m_TMin = 0.0;
    std::uint64_t m_NumTime = 0;
    std::uint64_t m_NumElem = 0;
};

class ReceivedSignal
{
public:
    using Samples = std::vector<std::complex<double>>;

    ReceivedSignal(std::uint64_t n, double fs, double tmin);
    virtual ~ReceivedSignal() = default;
    ReceivedSignal(const ReceivedSignal&) = default;
    ReceivedSignal& operator=(const ReceivedSignal&) = default;
    ReceivedSignal(ReceivedSignal&&) = default;
    ReceivedSignal& operator=(ReceivedSignal&&) = default;

    /// Resizes the series to n samples of interval 1/fs starting at tmin (kept samples unchanged,
    /// new ones zero); refuses n = 0 or fs <= 0 with an error and changes nothing.
    bool Set(std::uint64_t n, double fs, double tmin);
    /// One bin, factor range (1, 1), factor list {min} (empty when min > max), zeroed matrix. The
    /// count is ignored.
    bool SetDoppler(double min, double max, std::int32_t count = 1);
    /// Doppler stays off whatever the argument.
    void SetUseDoppler(bool use);
    bool UseDoppler() const { return m_bUseDoppler; }
    std::int32_t NumDopplerBins() const { return m_NumDopplerBins; }
    std::int32_t DopplerBin(double /*factor*/) const { return 0; }
    const std::vector<double>& DopplerFactors() const { return m_DopplerFactors; }
    double DopplerMin() const { return m_DopplerMin; }
    double DopplerMax() const { return m_DopplerMax; }
    std::uint64_t RefBin() const { return m_RefBin; }

    /// Zeroes the series and the Doppler matrix in place.
    virtual void Clear();

    std::int32_t GetTimePos(double t) const { return TimeToSampleIndex(t, m_TMin, m_Dt, m_NumTime); }

    std::uint64_t NumTime() const { return m_NumTime; }
    double TMin() const { return m_TMin; }
    double TMax() const { return m_TMax; }
    double Dt() const { return m_Dt; }
    double SampleFrequency() const { return m_Fs; }
    explicit operator bool() const { return m_bValid; }
    SReceivedParams GetParams() const { return {m_Fs, m_Dt, m_TMax, m_TMin, m_NumTime}; }

    std::complex<double>& operator[](std::uint32_t i) { return m_Signal[i]; }
    const std::complex<double>& operator[](std::uint32_t i) const { return m_Signal[i]; }
    std::complex<double>& operator[](std::uint64_t i) { return m_Signal[i]; }
    const std::complex<double>& operator[](std::uint64_t i) const { return m_Signal[i]; }

    Samples& GetSignal() { return m_Signal; }
    const Samples& GetSignal() const { return m_Signal; }
    /// Bins x NumTime, column-major: row b holds bin b's impulse response.
    Eigen::MatrixXcd& GetDopplerSignal() { return m_Doppler; }
    const Eigen::MatrixXcd& GetDopplerSignal() const { return m_Doppler; }

private:
    Samples m_Signal;
    std::uint64_t m_NumTime = 0;
    double m_Dt = 0.0;
    double m_Fs = 0.0;
    double m_TMin = 0.0;
    double m_TMax = 0.0;
    bool m_bValid = false;
    bool m_bUseDoppler = false;
    std::int32_t m_NumDopplerBins = 1;
    double m_DopplerMin = 0.995;
    double m_DopplerMax = 1.005;
    std::vector<double> m_DopplerFactors;
    std::uint64_t m_RefBin = 0;
    Eigen::MatrixXcd m_Doppler;
};

/// The received signals of all receiver elements of one ping, on one common time grid.
class ReceivedSignals
{
public:
    ReceivedSignals(std::uint64_t nElem, std::uint64_t nTime, double fs, double tmin);

    /// Replaces the elements by nElem zeroed elements of nTime samples; refuses a zero count or
    /// fs <= 0 with an error and changes nothing.
    bool Set(std::uint64_t nElem, std::uint64_t nTime, double fs, double tmin);
    void Clear();
    void Clear(std::uint64_t i) { m_Elements[i].Clear(); }
    /// Stores the flag; every element is reset to one bin of factor 1 with a zeroed matrix.
    void SetUseDoppler(bool use);
    bool UseDoppler() const { return m_bUseDoppler; }

    std::int32_t GetTimePos(double t) const;

    std::complex<double>& operator()(std::uint32_t elem, std::uint32_t sample)
    {
        return m_Elements[elem][sample];
    }
    const std::complex<double>& operator()(std::uint32_t elem, std::uint32_t sample) const
    {
        return m_Elements[elem][sample];
    }
    ReceivedSignal& Signal(std::uint64_t i) { return m_Elements[i]; }
    const ReceivedSignal& Signal(std::uint64_t i) const { return m_Elements[i]; }
    ReceivedSignal::Samples& GetSignal(std::uint64_t i) { return m_Elements[i].GetSignal(); }
    const ReceivedSignal::Samples& GetSignal(std::uint64_t i) const { return m_Elements[i].GetSignal(); }

    std::uint64_t NumElem() const { return m_NumElem; }
    std::uint64_t NumTime() const { return m_NumTime; }
    double TMin() const { return m_TMin; }
    double TMax() const { return m_TMax; }
    double Dt() const { return m_Dt; }
    double SampleFrequency() const { return m_Fs; }
    explicit operator bool() const { return m_bValid; }
    SReceivedSetParams GetParams() const { return {m_Fs, m_Dt, m_TMax, m_TMin, m_NumTime, m_NumElem}; }

private:
    std::vector<ReceivedSignal> m_Elements;
    std::uint64_t m_NumElem = 0;
    std::uint64_t m_NumTime = 0;
    double m_Dt = 0.0;
    double m_Fs = 0.0;
    double m_TMin = 0.0;
    double m_TMax = 0.0;
    bool m_bValid = false;
    bool m_bUseDoppler = false;
};

} // namespace talv
