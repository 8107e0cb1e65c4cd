#include "simulation/SimTL.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "environment/FakeGrid.h"
#include "numerics/Units.h"
#include "platform/Transducer.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/KeyReaders.h"

#include <algorithm>

namespace talv
{

SimTL::SimTL(std::shared_ptr<config::Config> config) : SimBase(std::move(config))
{
    m_SimType = 3;
}

SimTL::~SimTL() = default;

bool SimTL::SetupTLKeys()
{
    const config::Config& cfg = *m_Config;
    m_CalcType = eTLIncoherent;
    if (const auto type = cfg.GetKeyString("tl.type"))
    {
        if (*type == "coherent")
            m_CalcType = eTLCoherent;
        else if (*type == "semicoherent" || *type == "semi-coherent")
            m_CalcType = eTLSemiCoherent;
        else if (*type != "incoherent")
            LogWarningFmt("Transmission Loss: Run type of {} not valid - using default of incoherent", *type);
    }
    else
    {
        LogWarningFmt("TL run type not specified - using default of incoherent");
    }

    if (const auto dimension = cfg.GetKey<int>("tl.dimension", "tl.dim"))
    {
        const int used = std::clamp(*dimension, 1, 3);
        if (used != *dimension)
            LogWarningFmt("Transmission Loss: Dimension of {} is invalid - using {} instead", *dimension,
                          used);
        m_Dimension = static_cast<std::uint32_t>(used);
    }
    else
    {
        LogWarningFmt("Transmission Loss: Dimension not specified - using default of 1D");
        m_Dimension = 1;
    }

    if (m_Dimension == 1)
    {
        const auto depth = cfg.GetKeyInt("tl.recv_depth");
        if (!depth || *depth < 0)
        {
            LogWarningFmt(
                "Transmission Loss: Receiver depth must be specified. Using projector depth as default.");
            m_RecvDepth = m_Projector->Position().z();
        }
        else
        {
            m_RecvDepth = *depth;
        }
    }
    else if (m_Dimension == 2)
    {
        if (!SetupDepthInc(m_Propagation))
            return false;
        LogEntryFmt("Δrange = {}m, Δdepth = {}m", UnitsSI(m_Propagation->RangeInc()),
                    UnitsSI(m_Propagation->DepthInc()));
    }
    return true;
}

bool SimTL::Setup()
{
    SRayEngineModels models;
    if (!SetupRayEngine(*this, models))
        return false;
    m_Projector = models.m_Projector;
    m_Propagation = models.m_Propagation;
    if (!SetupTLKeys() || !InitBoundaries(models))
        return false;
    return models.m_Grid->Init(models.m_Bottom, models.m_Surface, models.m_BottomInterp,
                               models.m_SurfaceInterp);
}

bool SimTL::Run()
{
    if (!FinishSetup(Setup()))
        return false;
    const std::string file = EngineOutputFile(*m_Config, kTransmissionLossFile);
    if (!KeysReadable(*m_Config))
        return false;
    Progress::SetTitle("Transmission Loss Run");
    Progress::SetIsBusy(true);
    LogEntryFmt("Simulation - Output to file {}", m_Propagation->ResultFile(file, false));
    const bool ok = m_Propagation->ComputeTL(file, m_Dimension, m_CalcType, m_Projector, m_RecvDepth);
    Progress::SetIsBusy(false);
    return ok;
}

} // namespace talv
