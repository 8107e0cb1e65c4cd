// The imaging steps that hand their work to the sonar-array, transmit-signal, height-field, noise,
// reverberation and target services.

#include "simulation/SimImage.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "environment/Bathymetry.h"
#include "platform/Arrays.h"
#include "platform/Signal.h"
#include "propagation/Eigenrays.h"
#include "propagation/Propagation.h"
#include "simulation/BottomReverb.h"
#include "simulation/Factory.h"
#include "simulation/SurfaceReverb.h"
#include "simulation/TargetEchoSignals.h"
#include "simulation/setup/ElementSetup.h"
#include "simulation/setup/KeyReaders.h"
#include "targets/TargetList.h"

namespace talv
{

// The projector comes first because the band check reads its frequency and bandwidth. The chain
// stops at the first failure, so the receiver array is set up only once the band has passed.
bool SimImage::SetupArrays()
{
    return SetupProjectorArray(true) &&
           ImagingBandHighEnough(m_ProjectorArray->Frequency(), m_ProjectorArray->Bandwidth()) &&
           SetupReceiverArray(true);
}

// An empty signal from the set-up service is the failure sign, so on false m_Signal is null and no
// ping may use it.
bool SimImage::SetupTransmitSignal(double listeningTime)
{
    m_Signal = SetupSignal(Time(listeningTime));
    return static_cast<bool>(m_Signal);
}

// Must come before the steps that take m_Bathymetry: the target list, the culling box, the
// occlusion scene and the bottom model's Init. Where it is not run, they find the pointer null.
bool SimImage::SetupSeaFloor()
{
    m_Bathymetry = SetupBathymetry();
    return static_cast<bool>(m_Bathymetry);
}

bool SimImage::SetupSeaSurface()
{
    m_Altimetry = SetupAltimetry();
    return static_cast<bool>(m_Altimetry);
}

bool SimImage::SetupNoiseModel()
{
    return SetupNoise();
}

// Makes a fresh model and gives it only its settings. The sea floor, grid and occlusion scene
// reach it later in InitReverbModels, which needs this call first when bottom reverberation is on.
bool SimImage::MakeBottomReverb(bool fast, bool mainlobeOnly, double crossRes, bool dotCheck)
{
    m_BottomReverb = std::make_unique<BottomReverb>();
    if (!m_BottomReverb->SetMode(fast ? BottomReverb::eFast : BottomReverb::eAccurate) ||
        !m_BottomReverb->SetMainlobeOnly(mainlobeOnly) || !m_BottomReverb->SetCrossRes(crossRes))
        return false;
    m_BottomReverb->SetDotCheck(dotCheck);
    return true;
}

// The counterpart of MakeBottomReverb, without a main-lobe setting. On false the new model stays
// in place partly configured, so set-up must stop there.
bool SimImage::MakeSurfaceReverb(bool fast, double crossRes, bool dotCheck)
{
    m_SurfaceReverb = std::make_unique<SurfaceReverb>();
    if (!m_SurfaceReverb->SetMode(fast ? SurfaceReverb::eFast : SurfaceReverb::eAccurate) ||
        !m_SurfaceReverb->SetCrossRes(crossRes))
        return false;
    m_SurfaceReverb->SetDotCheck(dotCheck);
    return true;
}

bool SimImage::InitReverbModels()
{
    if (m_bCalcBottomReverb && !m_BottomReverb->Init(m_Bottom, m_Bathymetry, m_Grid, m_Occlusion))
        return false;
    // With surface reverberation off this gives true without touching m_SurfaceReverb, which may
    // then be null.
    return !m_bCalcSurfaceReverb || m_SurfaceReverb->Init(m_Surface, m_Altimetry, m_Grid, m_Occlusion);
}

bool SimImage::SetupTargetCulling()
{
    const bool cull = m_Config->GetKeyBool("targets.culling").value_or(false);
    if (cull && m_Bathymetry)
    {
        LogEntryFmt("Culling targets outside of bathymetry");
        const Length padding = GetLength("numerical.targets.cull_padding").value_or(Length(1.0));
        // Dimensions fills the spacings along with the box; only the box is used here.
        double dx = 0.0;
        double dy = 0.0;
        SBoundingBox<double> box{};
        m_Bathymetry->Dimensions(dx, dy, box);
        m_TargetList->SetCulling(true, box, padding);
        return true;
    }
    // The height field is built only for the floor's echo: without it there is nothing to take a box from.
    if (cull)
        LogWarningFmt("targets.culling is set to true, but the sea floor's height field is built only with "
                      "calc.bottom_reverb = true; no culling box is stored");
    // Written out even when culling is off, so that the list does not keep a box from an earlier
    // set-up.
    m_TargetList->SetCulling(false, SBoundingBox<double>{}, Length(0.0));
    return true;
}

namespace
{

// Every target's model is one the factory makes: another name is refused naming the target's key
// before the list creates any target.
bool TargetModelsKnown(const config::Config& config)
{
    // A target named "a" is looked up under "targets.a.model". The name read is dropped, since
    // only its validity matters here.
    for (const std::string& name : targets::TargetNameBase(&config))
    {
        std::optional<std::string> model;
        if (!ReadModelKey(&config, "targets." + name + ".model", "Target",
                          "Factory - Could not create a target ({} does not exist)", "models", model))
            return false;
    }
    return true;
}

} // namespace

// Fills the run's target list from the configuration or from a target-list file. It must run
// before SetupOcclusion and CalcEigenrayTables, which walk the loaded targets to add shadows and
// to make one table each.
bool SimImage::LoadRunTargets()
{
    const config::Config& cfg = *m_Config;
    // The creator and the environment models are handed over before loading, so they are in place
    // when targets are created and initialised.
    m_TargetList->SetTargetCreator([](const std::string& name) { return Factory::CreateTarget(name); });
    m_TargetList->SetEnvironment(m_Environment);
    m_TargetList->SetOcclusion(m_Occlusion);
    m_TargetList->SetBuried(nullptr);
    m_TargetList->SetBathymetry(m_Bathymetry);
    m_TargetList->SetGeoLocation(m_GeoLocation);
    // Emptied first, so a repeated set-up does not add the same targets twice.
    m_TargetList->DeleteAllTargets();
    // A missing key and an empty one both mean that the targets come from the configuration
    // itself.
    const std::string list = cfg.GetKeyString("targets.target_list").value_or("");
    if (list.empty())
    {
        if (!TargetModelsKnown(cfg) || !m_TargetList->Load(m_Config))
            return false;
        // An empty list is allowed: the run goes on, and the target loops simply have nothing to
        // do.
        if (m_TargetList->NumTargets() == 0)
            LogWarningFmt("No targets in run");
    }
    else if (!LoadTargets(list))
    {
        LogErrorFmt("Targets not loaded!");
        return false;
    }
    if (!m_TargetList->InitAll())
        return false;
    if (cfg.GetKey<bool>("targets.check_geometries", "targets.check_geometry").value_or(false))
        CheckGeometry();
    return true;
}

// Gives 0 before a list exists, so the eigenray tables can be sized without a null check.
std::uint64_t SimImage::NumTargets() const
{
    return m_TargetList ? m_TargetList->NumTargets() : 0;
}

bool SimImage::CalcTargetReturns()
{
    if (!m_bCalcTarget)
        return true;
    // Target i is paired with table i. With 3 targets but 2 tables, index 2 would read past the
    // end, so a list changed after the tables were made stops the ping here.
    if (m_TargetList->NumTargets() != m_TargetEigenrays.size())
    {
        LogErrorFmt("Target eigenrays do not match up with number of targets");
        return false;
    }
    const double rangeLimit = m_Propagation->RangeMax();
    for (std::uint32_t i = 0; i < m_TargetList->NumTargets(); ++i)
    {
        // Logged from 1, while the eigenray error in CalcTargetEigenrays counts from 0: "Target
        // #1" here is target #0 there.
        if (m_bShowElements)
            LogEntryFmt("Target #{}", i + 1);
        if (!ComputeTargetEcho(*m_TargetList, m_bShowElements, i, m_ReceivedSignals, m_TargetEigenrays[i],
                               nullptr, m_Platform.get(), m_Grid, rangeLimit))
            return false;
    }
    return true;
}

// Switched off counts as success, so the ping carries on. Otherwise the model must already be made
// and initialised, and the bottom table computed.
bool SimImage::CalcBottomReturns()
{
    if (!m_bCalcBottomReverb)
        return true;
    return m_BottomReverb->ComputeReverbMonostatic(m_bShowElements, m_ReceivedSignals, m_BottomEigenrays,
                                                   m_Platform);
}

bool SimImage::CalcSurfaceReturns()
{
    if (!m_bCalcSurfaceReverb)
        return true;
    // In the 2D and None modes this table is the same object as the bottom one; only 1D gives the
    // surface its own.
    return m_SurfaceReverb->ComputeReverbMonostatic(m_bShowElements, m_ReceivedSignals, m_SurfaceEigenrays,
                                                    m_Platform);
}

} // namespace talv
