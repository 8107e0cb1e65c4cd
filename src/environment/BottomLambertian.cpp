/*
 * Evaluates Lambert's law from two linear coefficients, one for reflection and one for scattering.
 * The setters take either linear or decibel values and store both in linear form.
 */
#include "environment/BottomLambertian.h"

#include "core/Logger.h"

#include <cmath>

namespace talv
{

namespace
{
bool SetLinearMu(double mu, double& target)
{
    // Written as a negated range test so that NaN is refused too; the target keeps its old value
    // on refusal.
    if (!(mu >= 0.0 && mu <= 1.0))
    {
        LogErrorFmt("Lambertian bottom - mu out of bounds (0 ≤ mu ≤ 1, {} provided)", mu);
        return false;
    }
    target = mu;
    return true;
}

bool SetDecibelMu(double muDb, double& target)
{
    if (!(muDb <= 0.0))
    {
        LogErrorFmt("Lambertian bottom - mu out of bounds (mu ≤ 0, {} provided)", muDb);
        return false;
    }
    // A power ratio: -29 dB gives 10^-2.9, about 0.00126, the default backward coefficient.
    target = std::pow(10.0, muDb / 10.0);
    return true;
}
} // namespace

BottomLambertian::BottomLambertian()
{
    m_MuBackward = 0.0012589254117941675;
    m_MuForward = 1.0;
}

void BottomLambertian::Reflection(std::uint64_t, const Angle& grazing, double& magnitude, double& phase) const
{
    // Reflection is strongest at grazing incidence: the factor is 1 at 0 degrees, 0.25 at 60 and 0
    // at 90.
    const double c = std::cos(grazing.rad());
    magnitude = m_MuForward * c * c;
    phase = 0.0;
}

double BottomLambertian::RmsHeight() const
{
    return 0.0;
}

double BottomLambertian::ScatterStrength(std::uint64_t, const Angle& incident, const Angle& scattered,
                                         const HorAngle&) const
{
    return m_MuBackward * std::sin(incident.rad()) * std::sin(scattered.rad());
}

bool BottomLambertian::SetForwardLambertParam(double mu)
{
    return SetLinearMu(mu, m_MuForward);
}

bool BottomLambertian::SetBackwardLambertParam(double mu)
{
    return SetLinearMu(mu, m_MuBackward);
}

bool BottomLambertian::SetForwardLambertParamdB(double muDb)
{
    return SetDecibelMu(muDb, m_MuForward);
}

bool BottomLambertian::SetBackwardLambertParamdB(double muDb)
{
    return SetDecibelMu(muDb, m_MuBackward);
}

} // namespace talv
