// The imaging set-up steps served by the sonar-array, transmit-signal, height-field, noise,
// reverberation and target services. A run that needs a service this version does not have yet
// fails with an error naming it.

#include "simulation/SimImage.h"

#include "config/Config.h"
#include "core/Logger.h"

namespace talv
{

bool SimImage::NotAvailable(const char* what)
{
    // The run fails rather than skip a part it was asked for.
    LogErrorFmt("Imaging simulation - Not available yet in this version of TALVORIN: {}", what);
    return false;
}

bool SimImage::SetupArrays()
{
    return NotAvailable("The sonar arrays of an imaging run (sonars.projector, sonars.receiver)");
}

bool SimImage::SetupTransmitSignal(double /*listeningTime*/)
{
    return NotAvailable("The transmit signal (sonars.projector.signal)");
}

bool SimImage::SetupSeaFloor()
{
    return NotAvailable("The sea-floor height field (environment.bottom.bathymetry)");
}

bool SimImage::SetupSeaSurface()
{
    return NotAvailable("The sea-surface height field (environment.surface.altimetry)");
}

bool SimImage::SetupNoiseModel()
{
    if (!m_bCalcNoise)
    {
        LogEntryFmt("Ambient noise disabled");
        return true;
    }
    return NotAvailable("Ambient noise (calc.noise)");
}

bool SimImage::MakeBottomReverb(bool /*fast*/, bool /*mainlobeOnly*/, double /*crossRes*/, bool /*dotCheck*/)
{
    return NotAvailable("Bottom reverberation (calc.bottom_reverb)");
}

bool SimImage::MakeSurfaceReverb(bool /*fast*/, double /*crossRes*/, bool /*dotCheck*/)
{
    return NotAvailable("Surface reverberation (calc.surface_reverb)");
}

bool SimImage::InitReverbModels()
{
    return true;
}

bool SimImage::SetupTargetCulling()
{
    if (m_Config->GetKeyBool("targets.culling").value_or(false) && !m_Bathymetry)
        LogWarningFmt("targets.culling is set to true, but there is no bathymetry to check against");
    return true;
}

bool SimImage::LoadRunTargets()
{
    const config::Config& cfg = *m_Config;
    const std::string list = cfg.GetKeyString("targets.target_list").value_or("");
    if (!list.empty() || cfg.KeyExists("targets.target1") || cfg.KeyExists("targets.target"))
        return NotAvailable("Targets in an imaging run (targets.target_list, targets.target1, ...)");
    LogWarningFmt("No targets in run");
    return true;
}

std::uint64_t SimImage::NumTargets() const
{
    return 0;
}

bool SimImage::CalcTargetReturns()
{
    return true;
}

bool SimImage::CalcBottomReturns()
{
    return true;
}

bool SimImage::CalcSurfaceReturns()
{
    return true;
}

} // namespace talv
