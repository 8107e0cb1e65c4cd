#pragma once
// Test helper: reads an imaging run's text stave file as a user would, into the power per sample of
// each ping summed over the receiver elements.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <vector>

namespace talv::test
{

// The text stave file: its header and, per ping, the power summed over the receiver elements at each
// sample (the rows run ping by ping, element by element, one "re im" line per sample).
struct SImagingStavePower
{
    std::size_t m_Receivers = 0;
    std::size_t m_Samples = 0;
    std::size_t m_Pings = 0;
    double m_Fs = 0;
    double m_C = 0;
    double m_RangeMin = 0;
    std::vector<std::vector<double>> m_Power;

    // Sample of slant range r: the window opens at the two-way time of the minimum range.
    double SampleOf(double r) const { return (r - m_RangeMin) * 2.0 * m_Fs / m_C; }
    // Samples [k0, k1] of ping p, clipped to the stave.
    std::vector<double> Slice(std::size_t p, double r0, double r1) const
    {
        const auto k0 = static_cast<std::size_t>(std::max(0.0, std::floor(SampleOf(r0))));
        const auto k1 = std::min(m_Samples - 1, static_cast<std::size_t>(std::ceil(SampleOf(r1))));
        return std::vector<double>(m_Power[p].begin() + std::ptrdiff_t(k0),
                                   m_Power[p].begin() + std::ptrdiff_t(k1) + 1);
    }
};

inline SImagingStavePower ReadImagingStavePower(const std::filesystem::path& file)
{
    SImagingStavePower s;
    std::ifstream in(file);
    std::size_t projectors = 0;
    double frequency = 0, bandwidth = 0, dping = 0, baseband = 0, applied = 0;
    in >> projectors >> s.m_Receivers >> s.m_Samples >> s.m_Pings >> frequency >> bandwidth >> s.m_Fs >>
        dping >> s.m_C >> baseband >> applied >> s.m_RangeMin;
    s.m_Power.assign(s.m_Pings, std::vector<double>(s.m_Samples, 0.0));
    for (std::size_t p = 0; p < s.m_Pings; ++p)
        for (std::size_t e = 0; e < s.m_Receivers; ++e)
            for (std::size_t k = 0; k < s.m_Samples; ++k)
            {
                double re = 0, im = 0;
                in >> re >> im;
                s.m_Power[p][k] += re * re + im * im;
            }
    if (!in)
        s.m_Power.clear();
    return s;
}

inline double MedianOf(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace talv::test
