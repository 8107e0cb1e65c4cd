/*
 * Computes a thermal and a sea-surface noise spectrum for the band of receiver element 0 and turns
 * them into random time series added to the received signals. Init reads the values stored by the
 * setters and fills the bin count and both spectra, so a later change of wind or rain has no
 * effect until Init runs again. CreateNoise passes the spectra to NoiseFromSpectra for each
 * element of this process; before Init the bin count is zero and no noise is added. The random
 * generator, transform and carrier table are members reused from element to element, which are
 * handled one after another.
 */
#include "simulation/Noise.h"

#include "core/Logger.h"
#include "environment/Grid.h"
#include "numerics/MathFunctions.h"
#include "numerics/Random.h"
#include "platform/Arrays.h"
#include "platform/Transducer.h"
#include "processing/FFT.h"
#include "simulation/AmbientNoise.h"
#include "simulation/MpiHandler.h"
#include "simulation/ReceivedSignal.h"

#include <algorithm>
#include <cmath>

namespace talv
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
/// 1 / 0.88^2: beam widths at the half-power points to the solid angle of the beam.
constexpr double kSolidAngleFactor = 1.2913223140495869;
/// sin(1 degree): the least grazing angle of the bubble attenuation.
constexpr double kSinOneDegree = 0.01745240643728351;
} // namespace

// The pointers are stored unchecked; Init tests the ones it needs. A generator is made here and
// SetRNG refuses null, so the draws use m_Random without a test.
Noise::Noise(std::shared_ptr<prop::Propagation> propagation, std::shared_ptr<Grid> grid,
             std::shared_ptr<ReceiverArray> receivers, std::shared_ptr<ReceivedSignals> signals)
    : m_Random(std::make_shared<Random>()), m_Propagation(std::move(propagation)), m_Grid(std::move(grid)),
      m_Receivers(std::move(receivers)), m_Signals(std::move(signals))
{
}

Noise::~Noise() = default;

bool Noise::SetRandomSeed(unsigned seed)
{
    m_Seed = seed;
    // The seed goes to the present generator only. SetRNG does not pass m_Seed on, so a generator
    // set later keeps its own state.
    return m_Random->SetSeed(seed);
}

bool Noise::SetWind(double wind)
{
    // Written as a negation so that NaN is refused too.
    if (!(wind >= 0.0))
    {
        LogErrorFmt("Wind speed cannot be < 0");
        return false;
    }
    m_Wind = wind;
    return true;
}

bool Noise::SetRainRate(double rate)
{
    if (!(rate >= 0.0))
    {
        LogErrorFmt("Rain rate cannot be < 0");
        return false;
    }
    m_RainRate = rate;
    return true;
}

bool Noise::SetdTemp(double difference)
{
    m_dTemp = difference;
    return true;
}

bool Noise::SetSurfZone(bool on)
{
    m_bSurfZone = on;
    return true;
}

bool Noise::SetRNG(std::shared_ptr<Random> rng)
{
    if (!rng)
    {
        LogErrorFmt("Noise - Attempted to set random number generator to null");
        return false;
    }
    m_Random = std::move(rng);
    return true;
}

bool Noise::SetPropagation(std::shared_ptr<prop::Propagation> propagation)
{
    m_Propagation = std::move(propagation);
    return true;
}

bool Noise::SetSurfaceEigenrays(std::shared_ptr<Eigenrays> eigenrays)
{
    m_SurfaceEigenrays = std::move(eigenrays);
    m_bSurfaceEigenrays = true;
    return true;
}

bool Noise::SetUsePaths(bool /*use*/)
{
    return true;
}

bool Noise::Init()
{
    if (!m_Signals || !m_Receivers || !m_Grid)
    {
        LogErrorFmt("Noise - Receivers, received signals or grid missing");
        return false;
    }
    const std::shared_ptr<Receiver> recv = m_Receivers->GetReceiver(0);
    if (!recv)
        return false;
    const double dt = m_Signals->Dt();
    const std::uint64_t n = m_Signals->NumTime();
    double fLow = 0, fHigh = 0;
    recv->FreqLimits(fLow, fHigh);
    // NoiseFromSpectra derives its transform length in the same way, so the bin spacings agree.
    // With 1000 samples of 1 ms, nfft is 1024 and df 0.977 Hz; a 200 Hz band then gives
    // floor(204.8) = 204 bins.
    const auto nfft = static_cast<double>(math::GetNextPower2(static_cast<unsigned long>(n)));
    const double df = 1.0 / (nfft * dt);
    const double bins = std::floor((fHigh - fLow) / df);
    // The limits come before the cast: a reversed band or a result that is not finite gives no
    // bins, and the count cannot exceed the transform length.
    m_NumBins = static_cast<std::int32_t>(std::clamp(std::isfinite(bins) ? bins : 0.0, 0.0, nfft));
    m_Thermal.assign(std::size_t(m_NumBins), 0.0);
    m_Ambient.assign(std::size_t(m_NumBins), std::complex<double>());
    if (!SpectrumThermal(m_NumBins, fLow, df, recv, m_Thermal))
        return false;
    if (m_bUsePaths)
    {
        LogErrorFmt("Noise::SpectrumPaths not yet implemented");
        return false;
    }
    return SpectrumAmbient(recv, m_NumBins, m_Ambient);
}

bool Noise::SpectrumThermal(int m, double f0, double df, std::shared_ptr<Receiver> receiver,
                            std::vector<double>& out) const
{
    if (!receiver || !m_Grid)
        return false;
    const double c = m_Grid->SoundSpeed(0.0, receiver->Position().z());
    out.assign(std::size_t(std::max(0, m)), 0.0);
    for (int i = 0; i < m; ++i)
    {
        const double f = f0 + i * df;
        const double thH = receiver->HorBeamWidth(c, f).rad();
        const double thV = receiver->VerBeamWidth(c, f).rad();
        // The beam's share of the whole sphere: at most all of it.
        const double omega = std::min(4.0 * kPi, thH * thV * kSolidAngleFactor);
        // The root turns intensity into amplitude. A beam of 10 by 10 degrees covers about 0.0393
        // sr, or 0.00313 of the sphere, so the amplitude is 0.056 of the full-sphere value.
        out[std::size_t(i)] = std::sqrt(ambient::ThermalNoise(f) * omega / (4.0 * kPi));
    }
    return true;
}

// For each frequency, sums the intensity of surface patches on 256 rings, in 11 directions about
// the receiver's bearing and over 10 surface and bottom image paths, each weighted by the squared
// directivity.
bool Noise::SpectrumAmbient(std::shared_ptr<Receiver> receiver, int m,
                            std::vector<std::complex<double>>& out) const
{
    if (!receiver || !m_Grid)
        return false;
    out.assign(std::size_t(std::max(0, m)), std::complex<double>());
    if (m <= 0)
        return true;
    const double b = receiver->BearingWorld().rad();
    double fLow = 0, fHigh = 0;
    receiver->FreqLimits(fLow, fHigh);
    // The bin count was rounded down, so this step is slightly wider than Init's df.
    // NoiseFromSpectra uses the same division to find its place in the spectrum.
    const double dfa = (fHigh - fLow) / m;
    const double zr = receiver->Position().z();
    // The rings reach out to ten times the receiver's depth, but at least to 100: a depth of 50
    // gives a width of 500 / 256 = 1.95.
    const double dr = 10.0 * zr < 100.0 ? 0.390625 : 10.0 * zr / 256.0;
    const double c = m_Grid->SoundSpeed(0.0, zr);
    // The frequency loop runs in parallel: each pass writes only its own out[k], and the grid and
    // receiver are reached through const references.
    const Grid& grid = *m_Grid;
    const Receiver& recv = *receiver;
    // Outside the surf zone the bubble attenuation uses a wind of at least 1, while the source
    // functions still get m_Wind as set.
    const double wind = m_bSurfZone ? m_Wind : std::max(1.0, m_Wind);

#pragma omp parallel for schedule(static)
    for (int k = 0; k < m; ++k)
    {
        const double f = fLow + k * dfa;
        const double thH = recv.HorBeamWidth(c, f).deg();
        const double sa = m_bSurfZone ? ambient::SurfaceSourceSurfZone(f, m_Wind, m_RainRate)
                                      : ambient::SurfaceSourceNormal(f, m_Wind, m_dTemp, m_RainRate);
        const double fr = f / 1000.0;
        // The two branches meet at a wind of 6, where 0.00126 * 6^1.57 is 0.02099; below that the
        // attenuation falls exponentially.
        const double beta0 = wind <= 6.0
                                 ? std::pow(fr, 0.85) * 0.02099268592249189 * std::exp((wind - 6.0) * 1.2)
                                 : std::pow(wind, 1.57) * 0.00126 * std::pow(fr, 0.85);
        // The fan is three times the beam width over 0.88, limited to half a circle and cut into
        // 11 steps. A width of 8.8 degrees gives a fan of 30 degrees and steps of 2.73.
        const double fan = 3.0 * (thH / 0.88) * kDegToRad;
        const double step = fan > kPi ? kPi / 11.0 : fan / 11.0;
        // Independent patches add as intensities.
        double sum = 0.0;
        for (int i = 1; i <= 256; ++i)
        {
            const double r = i * dr;
            const double db = grid.BottomDepth(r);
            const double ds = grid.SurfaceDepth(r);
            const double h = db - ds;
            for (int j = 0; j <= 8; j += 2)
            {
                // Vertical path lengths of the images: the first arrives from above, the second
                // after a last bottom bounce. In 100 of water with the surface at 0 and the
                // receiver at 30, j = 0 gives 30 and 170, j = 2 gives 230 and 370.
                const double dzs[2] = {j * h + (zr - ds), (j + 1) * h + (db - zr)};
                for (int image = 0; image < 2; ++image)
                {
                    const double dz = dzs[image];
                    const double range = std::hypot(dz, r);
                    if (!(range > 0.0))
                        continue;
                    const double alpha = std::asin(dz / range);
                    // The sign tells the directivity whether the path comes from above (negative)
                    // or from below.
                    const VerAngle vertical = VerAngle::FromRad(image == 0 ? -alpha : alpha);
                    const double g = std::abs(alpha);
                    // The one-degree floor keeps the division finite for nearly horizontal paths.
                    const double beta = g > kDegToRad ? beta0 / std::sin(g) : beta0 / kSinOneDegree;
                    // The loss stops at 20 dB, a factor of 0.1, so distant patches still
                    // contribute.
                    const double loss = beta <= 20.0 ? std::pow(10.0, -beta / 20.0) : 0.1;
                    const double sg = std::sin(g);
                    // Patch area r dphi dr, its source power and the path's spreading.
                    const double p = r * step * dr * sa * sg * sg * loss * 0.25;
                    for (int n = -5; n <= 5; ++n)
                    {
                        const double d =
                            recv.GetDirectivity(f, range, HorAngle::FromRad(b + n * step), vertical);
                        sum += p * d * d / (range * range);
                    }
                }
            }
        }
        out[std::size_t(k)] = 0.5 * std::sqrt(sum);
    }
    return true;
}

bool Noise::SpectrumPaths(std::shared_ptr<Receiver> /*receiver*/, int /*m*/,
                          std::vector<std::complex<double>>& /*out*/) const
{
    LogErrorFmt("Noise::SpectrumPaths not yet implemented");
    return false;
}

bool Noise::CreateNoise()
{
    if (!m_Signals || !m_Receivers)
        return false;
    const std::shared_ptr<Receiver> first = m_Receivers->GetReceiver(0);
    if (!first)
        return false;
    double fLow = 0, fHigh = 0;
    first->FreqLimits(fLow, fHigh);
    const std::uint64_t numElem = m_Signals->NumElem();
    std::uint64_t begin = 0, end = 0;
    MpiHandler::LocalElements(numElem, begin, end);
    // The first failure ends the loop; elements already done keep their noise.
    for (std::uint64_t e = begin; e < end; ++e)
        if (!NoiseFromSpectra(e, fLow, fHigh, m_NumBins, m_Thermal, m_Ambient, m_Signals))
            return false;
    return true;
}

bool Noise::NoiseFromSpectra(std::uint64_t element, double fLow, double fHigh, int m,
                             const std::vector<double>& thermal,
                             const std::vector<std::complex<double>>& ambient,
                             std::shared_ptr<ReceivedSignals> signals)
{
    if (!signals || element >= signals->NumElem())
        return false;
    ReceivedSignal::Samples& ts = signals->GetSignal(element);
    const double dt = signals->Dt();
    const double tmin = signals->TMin();
    const std::uint64_t n = std::min<std::uint64_t>(signals->NumTime(), ts.size());
    // No samples or no bins counts as success with nothing added.
    if (n == 0 || m <= 0)
        return true;
    const auto nfft = static_cast<std::size_t>(math::GetNextPower2(static_cast<unsigned long>(n)));
    if (!m_Fft || m_Fft->Length() != nfft)
    {
        auto fft = std::make_unique<FFT>(nfft);
        if (fft->Length() != nfft || !fft->GetInPtr())
            return false;
        // The new transform replaces the old one only after its length and buffer have been
        // checked.
        m_Fft = std::move(fft);
    }
    std::complex<double>* buffer = m_Fft->GetInPtr();
    // The loop below fills only the band's bins, so values left from the preceding element must be
    // cleared.
    std::fill_n(buffer, nfft, std::complex<double>());
    const double dfs = (fHigh - fLow) / m;
    const double df = 1.0 / (double(nfft) * dt);
    // Scales the spectral amplitudes by the root of the bin width, so that a bin's power is
    // proportional to its width.
    const double a = std::sqrt(df);
    const std::size_t bins = std::min({std::size_t(m), thermal.size(), ambient.size(), nfft});
    for (std::size_t b = 0; b < bins; ++b)
    {
        const double f = double(b) * df + fLow;
        if (f > fHigh)
            break;
        const double x = (f - fLow) / dfs;
        const auto j = static_cast<std::size_t>(x);
        // Stopping here keeps ambient[j + 1] inside the spectrum; the remaining bins stay zero.
        if (j + 1 >= bins)
            break;
        // Linear interpolation: x = 2.25 takes 0.75 of bin 2 and 0.25 of bin 3. The thermal part
        // below takes bin j as it is.
        const std::complex<double> amb =
            ambient[j] * std::abs(double(j) + 1.0 - x) + ambient[j + 1] * std::abs(double(j) - x);
        // Two draws per bin, the first for the surface part and the second for the thermal part.
        // Changing their number or order changes the series a given seed produces.
        const double u1 = m_Random->GetUniform();
        const double u2 = m_Random->GetUniform();
        buffer[b] = std::polar(1.0, 2.0 * kPi * u1) * std::conj(amb) * a;
        buffer[b] += a * thermal[j] * std::polar(1.0, 2.0 * kPi * u2);
    }
    // A failed transform returns before the element's series has been touched.
    if (!m_Fft->Transform(FFTDir::Backward))
        return false;
    // Exact comparison is intended: any change of length, sampling, start time or band edge
    // rebuilds the table.
    if (m_Carrier.size() != n || m_CarrierDt != dt || m_CarrierTMin != tmin || m_CarrierFLow != fLow)
    {
        // The shift up to the band's lower edge is the same for every element and ping.
        m_Carrier.resize(n);
        const double w = 2.0 * kPi * fLow;
        for (std::uint64_t k = 0; k < n; ++k)
            m_Carrier[k] = std::polar(1.0, w * (double(k) * dt + tmin));
        m_CarrierDt = dt;
        m_CarrierTMin = tmin;
        m_CarrierFLow = fLow;
    }
    const std::complex<double>* series = m_Fft->GetOutPtr();
    // Adds to the arrivals already in the series; transform outputs beyond the n samples are
    // dropped.
    for (std::uint64_t k = 0; k < n; ++k)
        ts[k] += series[k] * m_Carrier[k];
    return true;
}

} // namespace talv
