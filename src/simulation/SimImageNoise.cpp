// The engine base's noise set-up step.

#include "simulation/SimImageBase.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "simulation/NoiseData.h"

namespace talv
{

// Hands the engine's noise switch, configuration and simulation objects to the free function of
// the same name, failing first when there is no configuration to dereference.
bool SimImageBase::SetupNoise()
{
    if (!m_Config)
    {
        LogErrorFmt("Noise - No configuration for the noise set-up");
        return false;
    }
    return ::talv::SetupNoise(m_bCalcNoise, *m_Config, m_Propagation, m_Grid, m_ReceiverArray,
                              m_ReceivedSignals, m_Noise);
}

} // namespace talv
