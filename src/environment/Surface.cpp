/*
 * Holds the frequencies and wind speed that sea-surface models share, with default behaviour a
 * derived model can replace. The setters check a value before storing it, so a refused call leaves
 * the earlier setting in force. The complex reflection coefficient is built on the magnitude and
 * phase that the derived model supplies.
 */
#include "environment/Surface.h"

#include "core/Logger.h"
#include "environment/BoundaryCommon.h"

#include <cmath>

namespace talv
{

Surface::Surface() : m_Freqs{10000.0} {}

Surface::~Surface() = default;

bool Surface::SetFreq(double freq)
{
    // Virtual dispatch applies here, so a derived class's list overload handles a single frequency
    // too.
    return SetFreq(std::vector<double>{freq});
}

bool Surface::SetFreq(const std::vector<double>& freqs)
{
    if (!boundary::CheckPositiveFrequencies(freqs, "Surface"))
    {
        return false;
    }
    m_Freqs = freqs;
    m_NumFreqs = m_Freqs.size();
    return true;
}

const std::vector<double>& Surface::Freq() const
{
    return m_Freqs;
}

bool Surface::SetWindSpeed(const Speed& windSpeed)
{
    if (windSpeed.mps() < 0.0)
    {
        LogErrorFmt("Wind speed must be >= 0 ({} given)", windSpeed.mps());
        return false;
    }
    m_WindSpeed = windSpeed.mps();
    return true;
}

bool Surface::SetParams(void*)
{
    return true;
}

void* Surface::GetParams() const
{
    return nullptr;
}

bool Surface::Init()
{
    m_bInit = true;
    return true;
}

std::complex<double> Surface::Reflection(double freqHz, const Angle& grazing) const
{
    double magnitude = 0.0;
    double phase = 0.0;
    Reflection(freqHz, grazing, magnitude, phase);
    // Polar to Cartesian: magnitude 0.5 with phase -pi gives about -0.5 + 0i.
    return {magnitude * std::cos(phase), magnitude * std::sin(phase)};
}

double Surface::FreqSpreadingForward(double a, double b, const Angle& grazing) const
{
    // Below 1 degree the sine is held at sin(1 degree).
    const double s =
        std::fabs(grazing.deg()) < 1.0 ? 0.01745240643728351 : std::sin(std::fabs(grazing.rad()));
    // With a = 1000, b = 10 and 30 degrees: 0.128 * 10000 * 0.5 / 1000 = 0.64.
    return std::fabs(0.128 * a * b * s) / 1000.0;
}

} // namespace talv
