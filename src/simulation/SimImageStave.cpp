// The stave parameter record of the engine base: a snapshot of the run at the moment of writing.

#include "simulation/SimImageBase.h"

#include "config/Config.h"
#include "environment/Environment.h"
#include "environment/Grid.h"
#include "platform/Arrays.h"
#include "propagation/Propagation.h"
#include "simulation/ReceivedSignal.h"

namespace talv
{

// Gathers the state of the run into one record that describes the stave data. Values come from the
// engine's members, apart from the length and the element positions, which the caller passes in.
// Parts of the engine that are absent give zero or an empty name instead of an error, so the
// record can be made at any stage of a run.
StaveParams SimImageBase::CreateStaveParams(const Length& length, const Eigen::MatrixXd& sourcePositions,
                                            const Eigen::MatrixXd& receiverPositions)
{
    StaveParams p;
    if (m_Environment)
    {
        // The water depth is taken where the first stored ping was, or at the origin when no
        // motion has been stored yet.
        const double x = m_Motion.empty() ? 0.0 : m_Motion.front().m_Dof.m_Pos.x();
        const double y = m_Motion.empty() ? 0.0 : m_Motion.front().m_Dof.m_Pos.y();
        p.m_WaterDepth = m_Environment->WaterDepth(x, y);
    }
    p.m_Name = m_Name;
    p.m_ConfigFilename = m_Config ? m_Config->GetFilename() : std::string();
    p.m_SoundSpeed = m_Grid ? m_Grid->MeanSoundSpeed() : 0.0;
    FillPlatformStaveParams(p);
    p.m_Length = length;
    p.m_NumPings = m_PingCounter;
    p.m_NumPings32 = m_PingCounter;
    p.m_bSignalApplied = m_bApplySignal;
    p.m_RangeMin = m_Propagation ? m_Propagation->RangeMin() : 0.0;
    p.m_RangeMax = m_Propagation ? m_Propagation->RangeMax() : 0.0;
    p.m_bBasebanded = m_bBaseband;
    p.m_SourceLevel = m_ProjectorArray ? m_ProjectorArray->GetSL() : 0.0;
    p.m_FsOrig = m_ReceivedSignals ? m_ReceivedSignals->SampleFrequency() : 0.0;
    // The rate after decimation: 100000 Hz with a decimation of 4 gives 25000 Hz. A decimation of
    // 0 counts as 1 here to avoid dividing by zero, while the field below keeps the 0.
    p.m_Fs = p.m_FsOrig / static_cast<double>(m_Decimation == 0 ? 1 : m_Decimation);
    p.m_Decimation = m_Decimation;
    p.m_NumSamples = static_cast<std::uint32_t>(m_NumDecimated);
    p.m_SasOverlap = m_SasOverlap;
    p.m_SourcePositions = sourcePositions;
    p.m_ReceiverPositions = receiverPositions;
    p.m_Gains = m_Gains;
    p.m_Phases = m_Phases;
    p.m_Config = m_Config;
    p.m_ProjectorArray = m_ProjectorArray;
    p.m_ReceiverArray = m_ReceiverArray;
    p.m_Signal = m_Signal;
    p.m_Navigation = m_Navigation;
    p.m_Motion = m_Motion;
    p.m_MotionWorld = m_MotionWorld;
    p.m_InsData = m_InsData;
    p.m_Aux = m_Aux;
    p.m_PingTimes = m_PingClockTimes;
    return p;
}

} // namespace talv
