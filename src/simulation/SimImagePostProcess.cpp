// The imaging engine's side of post-processing: the set-up of the post-processor from the
// `postprocess` keys, the beamformer record filled from the finished run, and the hand-off of the
// whole stave matrix after the last ping. Also the engine's operations that exist without doing
// their work (volume returns, cross-talk, output splitting).

#include "simulation/SimImage.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/RunStep.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "environment/Environment.h"
#include "environment/Grid.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Units.h"
#include "output/FilenameCreator.h"
#include "platform/Arrays.h"
#include "platform/Platform.h"
#include "platform/SignalFinal.h"
#include "processing/SAS-PostProcess.h"
#include "propagation/Propagation.h"
#include "simulation/BeamformerParams.h"
#include "simulation/BottomReverb.h"
#include "simulation/Factory.h"
#include "simulation/MpiHandler.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/SurfaceReverb.h"
#include "simulation/TimeSeriesTimings.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/PostProcessSetup.h"
#include "targets/TargetList.h"

#include <fmt/format.h>

#include <numbers>
#include <optional>

namespace talv
{

namespace
{

/// Horizontal and vertical element counts: a linear array's own, else all elements by 1.
template <typename ArrayT>
std::pair<std::int32_t, std::int32_t> ElementGrid(const std::shared_ptr<ArrayT>& array)
{
    if (!array)
        return {0, 0};
    if (array->Name() == "Linear")
    {
        if (const auto* linear = dynamic_cast<const ArrayLinear*>(array.get()))
            return {static_cast<std::int32_t>(linear->NumElemHor()),
                    static_cast<std::int32_t>(linear->NumElemVer())};
    }
    return {static_cast<std::int32_t>(array->NumElem()), 1};
}

} // namespace

bool SimImage::SetupPostProcess()
{
    config::Config& cfg = *m_Config;
    // 1 and 2. The three switches; nothing more is read when all are off.
    const SPostProcessKeys keys = ReadPostProcessKeys(cfg, m_bApplySignal);
    m_bMatchedFilter = keys.m_bMatchedFilter;
    m_bAgc = keys.m_bAgc;
    m_bBeamform = keys.m_bBeamform;
    if (!keys.Runs())
        return true;

    // 3. The whole run's staves are kept for the post-processor, whatever the stave output.
    m_bStoreReturns = true;
    const auto maxPings = static_cast<std::uint64_t>(std::max(m_Platform->MaxPings(), 0));
    const auto rows = static_cast<Eigen::Index>(maxPings * NumReceiverElements());
    if (m_Returns.rows() != rows || m_Returns.cols() != static_cast<Eigen::Index>(m_NumDecimated))
        m_Returns.conservativeResizeLike(
            Eigen::MatrixXcd::Zero(rows, static_cast<Eigen::Index>(m_NumDecimated)));

    // 4 and 5. The post-processor with its switches and the AGC power.
    m_PostProcess = std::make_shared<PostProcessSas>(m_Config, &Factory::CreateBeamformer);
    m_PostProcess->SetUseMatchedFilter(m_bMatchedFilter);
    m_PostProcess->SetUseAGC(m_bAgc);
    if (m_bAgc)
    {
        std::optional<double> power = cfg.GetKeyFloat("postprocess.agcparams.power");
        if (!power)
        {
            if (const auto whole = cfg.GetKeyInt("postprocess.agcparams.power"))
                power = static_cast<double>(*whole);
        }
        // A power given that cannot be read has been refused: no default stands in for it.
        if (!power && !config::NoneGiven(cfg, {"postprocess.agcparams.power"}))
            return false;
        if (!power)
        {
            power = 1.5;
            LogNote("Sim image - AGC power not specified. Using default of {}", *power);
            cfg.SetKeyFloat("postprocess.agcparams.power", *power);
        }
        // 0 is excluded: the gain control takes only a power above it (SetAGC would warn and keep 1).
        if (!InPhysicalRangeAbove("Sim image", "AGC power", *power, kMinAgcPower, kMaxAgcPower, "",
                                  "postprocess.agcparams.power"))
            return false;
        m_PostProcess->SetAGC(*power);
    }

    // 6. T/R correction, written back.
    m_bTrCorrection = keys.m_bTrCorrection;
    if (!cfg.SetKeyBool("postprocess.tr_correction", m_bTrCorrection))
        return false;
    if (!m_bBeamform)
        return true;
    // The image is formed with the applied pulse as the staves hold it (the replica): one the decimation
    // cannot keep is refused now, whatever the staves' form, rather than after every ping is computed.
    if (!PulseDecimates())
        return false;

    // 8 to 10. The image file and its name generator.
    m_BeamformedFile = keys.ImageFile();
    if (!keys.m_ImageFile)
        LogWarningFmt("Sim image - Output file not specified, using {}", m_BeamformedFile);
    if (!SetupFilenameGen(m_FilenameCreator2.get(), m_BeamformedFile))
        return false;
    m_PostProcess->SetInputFilename(m_FilenameCreator->Filename());
    m_PostProcess->SetOutputFile(m_FilenameCreator2->Filename());

    // 11. The beamformer, by the name read with the other keys.
    std::optional<std::string> type;
    if (!TakeModelKey(&cfg, "postprocess.beamformer.type", keys.m_Type, "Beamformer",
                      "Sim image - Beamformer type of {} is unknown", "beamformers", type))
        return false;
    if (!type)
    {
        return RefuseMissingModel("postprocess.beamformer.type", "Beamformer",
                                  "Sim image - Beamformer type not specified", "beamformers");
    }
    if (!m_PostProcess->SetBeamformer(*type) || !OverlapTakenByBeamformer())
        return false;

    // 12 to 16. Display, look angles, padding and time-varied gain.
    m_bShowBeamformed = cfg.GetKeyBool("postprocess.beamformer.display").value_or(false);
    std::optional<int> numAngles;
    if (!TakeCountKey(&cfg, "postprocess.beamformer.num_angles", keys.m_NumAngles, 1, "Sim image",
                      "Number of look angles", numAngles))
        return false;
    m_NumAngles = static_cast<std::uint64_t>(keys.LookAngles());
    m_MinAngleDeg = -60.0;
    m_MaxAngleDeg = 60.0;
    const char* const minKey = "postprocess.beamformer.min_angle";
    const char* const maxKey = "postprocess.beamformer.max_angle";
    const auto minAngle = UnitKey(&cfg, minKey, eUnits::Degrees);
    const auto maxAngle = UnitKey(&cfg, maxKey, eUnits::Degrees);
    if (!KeysReadable(cfg))
        return false;
    // Steering beyond endfire has no meaning; a given angle outside ±90° is a mistake, not a default.
    for (const auto& [angle, key] : {std::pair{minAngle, minKey}, std::pair{maxAngle, maxKey}})
    {
        if (angle && !InPhysicalRange("Sim image", "Look angle", *angle, -kMaxLookAngleDeg, kMaxLookAngleDeg,
                                      "°", key))
            return false;
    }
    // The look angles are a pair: one alone, or a minimum not below the maximum, ends the set-up.
    if (minAngle.has_value() != maxAngle.has_value())
    {
        const char* const given = minAngle ? minKey : maxKey;
        return RefuseKey(
            &cfg, given,
            fmt::format("Sim image - {} is given without {}; give both look angles or neither ({})", given,
                        minAngle ? maxKey : minKey, given));
    }
    if (minAngle && !(*minAngle < *maxAngle))
    {
        return RefuseKey(&cfg, minKey,
                         fmt::format("Sim image - Look angles from {}° to {}°: the minimum must be below the "
                                     "maximum ({}, {})",
                                     *minAngle, *maxAngle, minKey, maxKey));
    }
    if (minAngle)
    {
        m_MinAngleDeg = *minAngle;
        m_MaxAngleDeg = *maxAngle;
    }
    constexpr double kDegToRad = std::numbers::pi / 180.0;
    m_MinAngle = m_MinAngleDeg == -60.0 ? -1.0471975511965976 : m_MinAngleDeg * kDegToRad;
    m_MaxAngle = m_MaxAngleDeg == 60.0 ? 1.0471975511965976 : m_MaxAngleDeg * kDegToRad;
    m_bPadAlongTrack = keys.m_bPadAlongTrack;
    if (!cfg.SetKeyBool("postprocess.beamformer.pad_along_track", m_bPadAlongTrack))
        return false;
    m_bTvg = keys.m_bTvg;
    return true;
}

bool SimImage::OverlapTakenByBeamformer() const
{
    const std::shared_ptr<Beamformer>& beamformer = m_PostProcess->GetBeamformer();
    const int elements = ElementGrid(m_ReceiverArray).first;
    const int most = beamformer ? beamformer->MaxOverlap(elements) : -1;
    const int overlap = m_Config->GetKeyInt("platforms.sas_overlap").value_or(0);
    if (most < 0 || overlap <= most)
        return true;
    return RefuseKey(
        m_Config.get(), "platforms.sas_overlap",
        fmt::format("Sim image - Overlap of {} receiver elements is outside 0 to {}, what the {} "
                    "beamformer takes of {} elements along track (platforms.sas_overlap)",
                    overlap, most, beamformer->Name(), elements));
}

bool SimImage::PostProcess(bool final)
{
    if (!m_PostProcess)
        return true;
    if (m_PostProcess->IsExternal())
        return final ? PostProcessWrapped() : true;
    return final ? true : PostProcessWrapped();
}

bool SimImage::PostProcessWrapped()
{
    if (!m_bBeamform)
        return true;
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eBeamforming);
    if (MpiHandler::m_CurProcess != 0 || m_bNoCalc)
        return true;
    SetRunStep("Beamforming");
    FreeSomeMemory();
    if (m_Motion.empty())
    {
        LogErrorFmt("Post-process: No motion data available");
        return false;
    }
    ResizeReturns(m_PingCounter);

    SBeamformerParams params;
    params.name = m_Name;
    params.sampleFreq = (m_ReceivedSignals ? m_ReceivedSignals->SampleFrequency() : 0.0) /
                        static_cast<double>(m_Decimation == 0 ? 1 : m_Decimation);
    params.soundSpeed = m_Grid ? m_Grid->MeanSoundSpeed() : 0.0;
    params.centreFreq = m_ProjectorArray ? m_ProjectorArray->Frequency() : 0.0;
    params.bandwidth = m_ProjectorArray ? m_ProjectorArray->Bandwidth() : 0.0;
    params.basebanded = m_bBaseband;
    params.projectorWidth = m_ProjectorArray ? m_ProjectorArray->Width().m() : 0.0;
    params.receiverWidth = m_ReceiverArray ? m_ReceiverArray->Width().m() : 0.0;
    params.halfElemSpacing = CalcDu();
    params.pingInterval = m_Platform->PingInterval();
    params.deltaPing = m_Platform->DeltaPing();
    params.numPings = m_PingCounter;
    params.pingRateType = m_Platform->GetPingRateType();
    params.signalApplied = m_bApplySignal;
    params.rangeMin = m_Propagation ? m_Propagation->RangeMin() : 0.0;
    params.rangeMax = m_Propagation ? m_Propagation->RangeMax() : 0.0;
    params.decimation = m_Decimation;
    params.sasOverlap = m_Config->GetKeyInt("platforms.sas_overlap").value_or(0);
    params.padAlongTrack = m_bPadAlongTrack;
    params.trCorrection = m_bTrCorrection;
    params.tvg = m_bTvg;
    std::tie(params.projElemHor, params.projElemVer) = ElementGrid(m_ProjectorArray);
    std::tie(params.recvElemHor, params.recvElemVer) = ElementGrid(m_ReceiverArray);
    params.projectorBearing = m_ProjectorArray ? m_ProjectorArray->Bearing().deg() : 0.0;
    params.receiverBearing = m_ReceiverArray ? m_ReceiverArray->Bearing().deg() : 0.0;
    params.sourcePositions = m_SourcePositions;
    params.receiverPositions = m_ReceiverPositions;
    params.receiverGains = m_Gains;
    params.receiverPhases = m_Phases;
    params.numAngles = m_NumAngles;
    params.minAngle = m_MinAngleDeg;
    params.maxAngle = m_MaxAngleDeg;
    params.config = m_Config;
    params.projectorArray = m_ProjectorArray;
    params.receiverArray = m_ReceiverArray;
    params.vehicle = std::dynamic_pointer_cast<Vehicle>(m_Platform);
    params.signal = m_bApplySignal ? m_Signal : nullptr;
    params.receivedSignals = m_ReceivedSignals;
    params.navigation = m_Navigation;
    params.motion = m_Motion;
    params.motionWorld = m_MotionWorld;
    params.insData = m_InsData;
    params.pingTimes = m_PingClockTimes;
    if (m_Environment)
        params.waterDepth =
            m_Environment->WaterDepth(m_Motion.front().m_Dof.m_Pos.x(), m_Motion.front().m_Dof.m_Pos.y());

    if (m_bApplySignal && m_Signal)
    {
        const FinalSignal replica = CreateFinalSignal(m_Signal.get(), true, m_bBaseband, m_Decimation);
        // The replica is cropped where the window is zero: its first sample's time goes with it.
        m_PostProcess->SetTransmitSignal(replica.first,
                                         replica.second.empty() ? 0.0 : replica.second.front());
    }
    if (m_PostProcess->IsExternal())
        return m_PostProcess->ProcessExternal(ContainingFolder(m_OutputFile), params);
    return m_PostProcess->Process(m_Returns, params, m_bShowBeamformed);
}

void SimImage::FreeSomeMemory()
{
    const int planned = m_Platform ? m_Platform->MaxPings() : 0;
    if (m_bKeepModels || planned == 0 || m_PingNumber < static_cast<std::uint32_t>(std::max(planned, 0)))
        return;
    if (m_bCalcBottomReverb && m_Bathymetry)
    {
        m_BottomReverb.reset();
        m_Bathymetry.reset();
    }
    if (m_bCalcTarget && m_TargetList)
        m_TargetList->DeleteAllTargets();
    if (m_bCalcSurfaceReverb && m_Altimetry)
    {
        m_SurfaceReverb.reset();
        m_Altimetry.reset();
    }
}

// --- Operations that exist without doing their work -------------------------------------------

bool SimImage::CalcVolumeReturns()
{
    return true;
}

bool SimImage::CalcCrossTalk()
{
    return true;
}

bool SimImage::UpdateMovingTargets(const Time& /*t*/)
{
    return true;
}

Eigen::VectorXd SimImage::GetSrcCurElemPos(const Time& t) const
{
    return GetCurElemPos(t.s(), m_ProjectorArray, m_Platform);
}

Eigen::VectorXd SimImage::GetRcvCurElemPos(const Time& t) const
{
    return GetCurElemPos(t.s(), m_ReceiverArray, m_Platform);
}

bool CanSplit(eOutFormat /*kind*/)
{
    return false;
}

bool SimImage::CheckIfSplitOutput()
{
    return true;
}

bool SimImage::ReadyToSplit() const
{
    return false;
}

bool SimImage::SplitIfNeeded(bool& /*split*/, Stopwatch& /*watch*/)
{
    return true;
}

bool SimImage::SplitToNextOutputFile()
{
    m_FirstPing += static_cast<std::int32_t>(m_PingCounter);
    m_FileNumber += 1;
    m_LastPing = m_FirstPing + 10;
    m_PingCounter = 0;
    UpdateOutputFilenames(false);
    m_Motion.clear();
    m_MotionWorld.clear();
    m_Navigation.clear();
    m_PingTimes.clear();
    m_PingClockTimes.clear();
    m_InsTimes.clear();
    return true;
}

std::string SimImage::GetOutputFilename(FilenameCreator* generator) const
{
    return generator ? generator->Filename() : std::string();
}

std::uint64_t SimImage::ApproxOutputFileSizeMB()
{
    // The stave length of the first call is kept for the rest of the process.
    static const std::uint64_t samples = m_ProcessedReturns.empty() ? 0 : m_ProcessedReturns.front().size();
    return (NumReceiverElements() * m_PingCounter * samples * 16) >> 20;
}

} // namespace talv
