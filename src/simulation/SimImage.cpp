// The imaging engine's set-up: one ordered list of steps from the configuration to every model the
// pings need. A step that fails has logged its error; the set-up stops there.

#include "simulation/SimImage.h"

#include "config/Config.h"
#include "config/LoadSystem.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/StringUtilities.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "environment/Bottom.h"
#include "environment/Environment.h"
#include "environment/FakeGrid.h"
#include "environment/HeightField.h"
#include "environment/Surface.h"
#include "numerics/Interpolants.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Units.h"
#include "output/FilenameCreator.h"
#include "output/StaveJsonWriter.h"
#include "output/StaveWriter.h"
#include "platform/Arrays.h"
#include "platform/PingController.h"
#include "platform/Platform.h"
#include "platform/Signal.h"
#include "platform/SignalFinal.h"
#include "processing/Beamformer.h"
#include "processing/SAS-PostProcess.h"
#include "propagation/Eigenrays.h"
#include "propagation/Occlusion.h"
#include "propagation/Propagation.h"
#include "simulation/ApplySignal.h"
#include "simulation/BottomReverb.h"
#include "simulation/Factory.h"
#include "simulation/MpiHandler.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/SurfaceReverb.h"
#include "simulation/setup/ElementSetup.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/PlatformSetup.h"
#include "simulation/setup/PostProcessSetup.h"
#include "simulation/setup/PropagationSetup.h"
#include "simulation/setup/SizeBounds.h"
#include "simulation/setup/TrackBounds.h"
#include "targets/TargetList.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace talv
{

namespace
{

// "fast" or "accurate" (any case) from `key` into `fast`; a missing key is written back as
// "accurate". Any other value given ends the set-up: false after the error naming the key.
bool ReadReverbMode(config::Config& cfg, const std::string& key, const char* part, bool& fast)
{
    std::optional<std::size_t> mode;
    if (!ReadChoice(&cfg, key, {"fast", "accurate"}, false, part, "modes", mode))
        return false;
    if (!mode)
        cfg.SetKeyString(key, "accurate");
    fast = mode == std::size_t{0};
    return true;
}

} // namespace

SimImage::SimImage(std::shared_ptr<config::Config> config) : SimImageBase(config)
{
    m_SimType = 5;
    m_Config = std::move(config);
    m_Decimation = 1;
    m_PingCounter = 0;
    m_PingDurations.reserve(100);
}

SimImage::~SimImage()
{
    // A viewer still running reads the engine's models: it ends before they go.
    CloseVisualization(true);
}

bool SimImage::Init()
{
    systems::LoadAllSystems(false);
    m_bFinalised = false;
    return true;
}

bool SimImage::Setup()
{
    config::Config& cfg = *m_Config;
    // 1. Common set-up.
    m_PingCounter = 0;
    m_PingNumber = 0;
    if (!SetupCommon())
        return false;
    // 2 to 4. Interpolants, element display, calculation switches, start time.
    auto bottomInterp = Factory::CreateInterpolant1D("Constant");
    auto surfaceInterp = Factory::CreateInterpolant1D("Constant");
    if (!bottomInterp || !surfaceInterp)
        return false;
    m_bShowElements = cfg.GetKeyBool("log.show_elements").value_or(false);
    if (!SetupCalcOptions())
        return false;
    SetupStartTime();
    // 5 and 6. Viewer switches.
    SetupViewerKeys();
    m_bPingFiles = cfg.GetKeyBool("visualization.ping_files").value_or(false);

    // 7 to 20. Ocean and propagation.
    m_Bottom = SetupBottom();
    if (!m_Bottom)
        return false;
    m_Surface = ReadSurface(cfg);
    if (!m_Surface)
        return false;
    if (const auto wind = GetUnitValue("environment.surface.wind", eUnits::MetersPerSecond))
    {
        if (!InPhysicalRange("Surface", "Wind speed", *wind, 0.0, kMaxWindSpeed, " m/s",
                             "environment.surface.wind") ||
            !m_Surface->SetWindSpeed(Speed(*wind)))
            return false;
    }
    m_Environment = ReadEnvironmentModel(cfg);
    if (!m_Environment)
        return false;
    m_FakeGrid = ReadGrid(cfg);
    if (!m_FakeGrid)
        return false;
    m_Grid = m_FakeGrid;
    if (const int dimension =
            cfg.GetKey<int>("environment.bottom.dimension", "environment.bottom.dim").value_or(0);
        dimension != 0)
    {
        LogErrorFmt(
            "Other bottom dimensions not implemented - {} given; an imaging run takes 0 (a flat floor) "
            "({})",
            dimension, KeyGiven(&cfg, {"environment.bottom.dimension", "environment.bottom.dim"}));
        return false;
    }
    const std::optional<Length> depth = ReadWaterDepth(cfg);
    if (!depth)
        return false;
    if (!m_Grid->SetDepthConst(*depth) || !m_Grid->Init(m_Bottom, m_Surface, bottomInterp, surfaceInterp))
        return false;
    m_Environment->Init(m_Grid, m_Bottom, m_Surface);
    if (!SetupSsp(m_Grid))
        return false;
    m_Propagation = SetupPropagation(true, m_Grid);
    if (!m_Propagation)
        return false;
    if (!m_Propagation->SupportsRayTracing())
    {
        LogErrorFmt("Propagation model chosen ({}) does not support ray tracing",
                    cfg.GetKeyString("propagation.model").value_or(""));
        return false;
    }
    if (const auto write = cfg.GetKeyBool("propagation.write_eigenrays"))
        m_bWriteEigenrays = *write;
    if (!SetupEigenrayMode() || !SetupDepthInc(m_Propagation))
        return false;
    LogEntryFmt("Eigenray \u0394range = {}m, \u0394depth = {}m", UnitsSI(m_Propagation->RangeInc()),
                UnitsSI(m_Propagation->DepthInc()));
    // The 2-D table spans the water column and the ranges from right below the sonar on.
    if (m_Propagation->EigenrayMode() == prop::Propagation::TwoD &&
        !EigenrayGridFits(m_Propagation->RangeMax(), m_Propagation->RangeInc(),
                          m_FakeGrid->ZBtmMax() - m_FakeGrid->ZSrfMin(), m_Propagation->DepthInc()))
        return false;
    if (!m_Propagation->Init(m_FakeGrid, m_Bottom, m_Surface) ||
        !CheckPropagationDistance(m_Propagation, m_Grid))
        return false;

    // 21 to 26. Arrays, transmit signal, received signals, platform. What the run would hold and write
    // is bounded from the keys first: the elements take long to make for the largest arrays.
    const double listeningTime =
        2.0 * (m_Propagation->RangeMax() - m_Propagation->RangeMin()) / m_Grid->MeanSoundSpeed();
    if (!SizesFromKeysFit(listeningTime))
        return false;
    SetupGeographic();
    if (!SetupArrays() || !SetupGainsPhases())
        return false;
    if (m_bApplySignal)
    {
        if (!SetupTransmitSignal(listeningTime))
            return false;
    }
    else if (cfg.KeyExists("sonars.projector.signal"))
    {
        LogWarningFmt("Signal specified when no signal is being used (apply_signal = false)");
    }
    if (!SetupReceivedSignals(listeningTime, NumReceiverElements(), false) ||
        !SetupDoppler(m_Grid->MeanSoundSpeed(), false))
        return false;
    if (m_bApplySignal && (!m_Signal->Generate() || !WriteSignalFile() || !m_ApplySignal->Init()))
        return false;
    if (!SetupVehicle(m_Environment->WaterDepth(0.0, 0.0)))
        return false;

    // 27 to 30. Sea floor, cross resolution, noise, sea surface.
    if (m_bCalcBottomReverb)
    {
        if (!SetupSeaFloor())
            return false;
    }
    else if (GivenUnread(cfg, "environment.bottom.bathymetry.model"))
    {
        LogWarningFmt("Bathymetry specified but bottom reverberation is turned off");
        cfg.NoteNotReadBecause(
            "environment.bottom.bathymetry.model",
            "the sea floor's map is made for its reverberation (calc.bottom_reverb is false)");
    }
    // The cross resolution lays the patches of the fast reverberation mode only: the accurate mode lays
    // one patch per map cell, so there the key is idle and not read.
    if ((m_bCalcBottomReverb &&
         !ReadReverbMode(cfg, "environment.bottom.reverb_mode", "Bottom reverberation", m_bBottomFast)) ||
        (m_bCalcSurfaceReverb &&
         !ReadReverbMode(cfg, "environment.surface.reverb_mode", "Surface reverberation", m_bSurfaceFast)))
        return false;
    double crossRes = kDefaultCrossRes;
    if (m_bBottomFast || m_bSurfaceFast)
    {
        const std::optional<double> readRes = ReadCrossRes(cfg);
        if (!readRes || !CrossResFits(*readRes, m_Propagation->RangeMax()))
            return false;
        crossRes = *readRes;
    }
    else
        cfg.NoteNotReadBecause(
            "environment.bottom.cross_res",
            m_bCalcBottomReverb || m_bCalcSurfaceReverb
                ? "the \"accurate\" reverberation mode (environment.bottom.reverb_mode, "
                  "environment.surface.reverb_mode) lays one patch per map cell"
                : "no reverberation is computed (calc.bottom_reverb, calc.surface_reverb)");
    if (!m_bNoCalc && !SetupNoiseModel())
        return false;
    if (m_bCalcSurfaceReverb)
    {
        if (!SetupSeaSurface())
            return false;
    }
    else if (GivenUnread(cfg, "environment.surface.altimetry.model"))
    {
        LogWarningFmt("Altimetry specified but surface reverberation is turned off");
    }

    // 31 to 38. Occlusion and reverberation models.
    if (!SetupOcclusionModel())
        return false;
    const bool dotCheck = cfg.GetKeyBool("numerical.reverb.dot_check").value_or(true);
    if (!SetupReverbModels(crossRes, dotCheck))
        return false;
    LogEntryFmt("Volume reverberation disabled");

    // 39 and 40. Targets and output.
    if (!SetupTargets() || !SetupOutput())
        return false;

    // 41 to 45. Trajectory records, frequencies, grid and boundary models.
    m_Motion.clear();
    m_Motion.reserve(100);
    const auto& pingController = m_Platform->GetPingController();
    const Eigen::Index rows = pingController ? std::max(pingController->NumPings(), 0) : 0;
    m_SourcePositions.resize(rows, static_cast<Eigen::Index>(3 * m_ProjectorArray->NumElem() + 1));
    m_ReceiverPositions.resize(rows, static_cast<Eigen::Index>(3 * m_ReceiverArray->NumElem() + 1));
    if (!InitFrequencyTables(*m_FakeGrid))
        return false;
    if (!InitReverbModels())
        return false;

    // 46. Post-processing, then the ping maps and the world viewer.
    if (!SetupPostProcess() || !InitVisualization())
        return false;
    MpiHandler::SetNumRecvElem(NumReceiverElements());
    // Every key has been read: one given but unreadable ends the set-up before the stave file exists.
    return KeysReadable(cfg) && OpenOutput();
}

bool SimImage::SetupOcclusionModel()
{
    const config::Config& cfg = *m_Config;
    // The model named is said before it is made, as when it is one the factory does not make.
    if (const auto named = TextKey(&cfg, "occlusion.model"))
        LogEntryFmt("Occlusion model: {}", *named);
    std::optional<std::string> model;
    if (!ReadModelKey(&cfg, "occlusion.model", "Occlusion",
                      "Factory - Could not create occlusion checker ({} does not exist)", "models", model))
        return false;
    if (!model)
        LogEntryFmt("Using CPU-based Embree occlusion");
    m_Occlusion = Factory::CreateOcclusion(model.value_or("Embree"));
    if (!m_Occlusion)
        return false;

    if (m_Occlusion->Name() == "Embree")
    {
        const bool resample = cfg.GetKey<bool>("numerical.occlusion.resample_bathymetry",
                                               "numerical.occlusion.resize_bathymetry")
                                  .value_or(false);
        if (resample)
        {
            const std::optional<Length> minSize = GetLength("numerical.occlusion.bathymetry_min_size");
            if (minSize && !(minSize->m() > 0.0))
            {
                // 0 itself is refused, as a square of no size: the bound said is the one held.
                LogErrorFmt("Embree - Bathymetry resize limit in numerical.occlusion.bathymetry_min_size "
                            "must be >0 - {} m given (numerical.occlusion.bathymetry_min_size)",
                            minSize->m());
                return false;
            }
            const double size = minSize ? minSize->m() : 0.04;
            if (!m_Occlusion->SetResampleBathymetry(true, size))
                return false;
            LogEntryFmt("Occlusion Embree - Resizing bathymetry to minimum of {}m squares", UnitsSI(size));
        }
        else
        {
            LogEntryFmt("Occlusion Embree - Using full bathymetry");
            cfg.NoteNotReadBecause("numerical.occlusion.bathymetry_min_size",
                                   "the full bathymetry is used (numerical.occlusion.resample_bathymetry is "
                                   "false)");
        }
    }

    // A negative offset would start the shadow rays behind the surface they leave; one longer than
    // any scene starts them beyond everything they could meet, and near the range of a float the
    // occlusion library cannot place them at all. Either is refused as -1.
    const auto offsetGiven = [this](const char* key) -> std::optional<double>
    {
        const std::optional<Length> offset = GetLength(key);
        if (offset && offset->m() < 0.0)
        {
            LogErrorFmt("Config file - Value of {} in {} is invalid; an offset is 0 m or more ({})",
                        offset->m(), key, key);
            return -1.0;
        }
        if (offset && !RayOffsetFits(offset->m(), key))
            return -1.0;
        return offset ? std::optional<double>(offset->m()) : std::nullopt;
    };
    if (const auto offset = offsetGiven("numerical.occlusion.ray_offset"))
    {
        if (*offset < 0.0 || !m_Occlusion->SetRayOffset(Length(*offset)))
            return false;
        LogEntryFmt("Occlusion ray offset set to {}m", UnitsSI(*offset));
    }
    if (const auto offset = offsetGiven("numerical.occlusion.bottom_ray_offset"))
    {
        if (*offset < 0.0)
            return false;
        m_Occlusion->SetBottomRayOffset(*offset);
        LogEntryFmt("Occlusion bottom ray offset set to {}m", UnitsSI(*offset));
    }
    if (const auto offset = offsetGiven("numerical.occlusion.target_ray_offset"))
    {
        if (*offset < 0.0)
            return false;
        m_Occlusion->SetTargetRayOffset(*offset);
        LogEntryFmt("Occlusion target ray offset set to {}m", UnitsSI(*offset));
    }
    return true;
}

bool SimImage::SetupReverbModels(double crossRes, bool dotCheck)
{
    config::Config& cfg = *m_Config;
    // A ping whose receive window lies off the map ends the run in accurate mode; the track is walked
    // here instead, so that such a run is refused before its first ping.
    const auto trackOverMap = [this, &cfg](const HeightField* field, bool repeats, bool bottom)
    {
        if (field == nullptr || !m_Platform || !m_ReceivedSignals || m_ReceivedSignals->NumElem() == 0)
            return true;
        const SMapReach reach{bottom ? "Bottom reverberation" : "Surface reverberation",
                              bottom ? "bathymetry" : "altimetry",
                              bottom ? "environment.bottom.bathymetry." : "environment.surface.altimetry.",
                              m_Grid->MeanSoundSpeed(),
                              m_ReceivedSignals->Signal(0).TMax(),
                              bottom ? m_Grid->BottomDepth(0.0) : m_Grid->SurfaceDepth(0.0)};
        return TrackOverHeightField(cfg, "platforms.", *m_Platform, *field, repeats, reach);
    };
    if (m_bCalcBottomReverb)
    {
        const bool fast = m_bBottomFast;
        LogEntryFmt("Bottom reverberation mode set to {}", fast ? "fast" : "accurate");
        const bool mainlobe = cfg.GetKeyBool("environment.bottom.mainlobe_only").value_or(false);
        if (mainlobe)
            LogEntryFmt("Calculating only using the beam's mainlobe for bottom reverberation");
        if (!MakeBottomReverb(fast, mainlobe, crossRes, dotCheck) ||
            (!fast && m_Bathymetry && !trackOverMap(m_Bathymetry.get(), m_Bathymetry->Repeats(), true)))
            return false;
    }
    if (m_bCalcSurfaceReverb)
    {
        const bool fast = m_bSurfaceFast;
        LogEntryFmt("Surface reverberation mode set to {}", fast ? "fast" : "accurate");
        if (!MakeSurfaceReverb(fast, crossRes, dotCheck) ||
            (!fast && m_Altimetry && !trackOverMap(m_Altimetry.get(), m_Altimetry->Repeats(), false)))
            return false;
    }
    return true;
}

bool SimImage::SetupTargets()
{
    const config::Config& cfg = *m_Config;
    const bool configured = cfg.KeyExists("targets.target_list") || cfg.KeyExists("targets.target1");
    if (!m_bCalcTarget)
    {
        if (configured)
            LogWarningFmt("Imaging simulation - No targets in run");
        return true;
    }
    const Stopwatch watch;
    SetupTargetCulling();
    if (!LoadRunTargets())
        return false;
    if (cfg.GetKeyBool("visualization.target_viewer").value_or(false))
        DisplayTargets();
    if (cfg.KeyExists("targets.display_targets"))
        LogWarningFmt("The targets.display_targets key has been replaced by visualization.target_viewer");
    LogEntryFmt("{} loaded in {}", NumTargets() == 1 ? "Target" : "Targets", watch.ElapsedStr());
    return true;
}

bool SimImage::SizesFromKeysFit(double listeningTime) const
{
    // Each size at the least the keys allow, so that a run refused here would be refused with the
    // sizes as built; a value not read counts as 1. A count or a frequency beyond its own bound, or a
    // decimation below 1, is left to the step that reads it, which names it.
    const config::Config& cfg = *m_Config;
    const double fs = ConfigUnitValue(m_Config, eUnits::Hertz, "sonars.receiver.fs",
                                      "sonars.receiver.sample_freq", "sonars.receiver.sample_frequency")
                          .value_or(0.0);
    const bool fsRead = std::isfinite(fs) && fs > 0.0;
    int decimation = 1;
    if (cfg.GetKeyBool("sonars.receiver.baseband").value_or(false))
        decimation = cfg.GetKey<int>("sonars.receiver.decimate", "sonars.receiver.decimation").value_or(1);
    const SRunSizes sizes{
        PingsFromKeys(cfg, "platforms."), static_cast<double>(ElementsFromKeys(cfg, "projector")),
        static_cast<double>(ElementsFromKeys(cfg, "receiver")),
        fsRead && decimation >= 1 ? std::ceil(SignalLength(listeningTime, fs) / double(decimation)) : 1.0};
    const double mostElements = static_cast<double>(kMaxArrayElements);
    if (sizes.m_Pings > kMaxPings || sizes.m_Projectors > mostElements || sizes.m_Receivers > mostElements ||
        fs > kMaxSonarFrequency || decimation < 1)
        return true;
    if (fsRead && !ReceivedSeriesFit(listeningTime, fs, sizes.m_Receivers))
        return false;
    const std::string output = cfg.GetKey<std::string>("output.file", "simulation.output_file").value_or("");
    return RunTotalsFit(sizes, IsHdf5FileName(output), false);
}

SImagingRun ImagingRunFromKeys(const config::Config& config, const SRunSizes& sizes, bool hdf5Output,
                               bool signalApplied)
{
    const SPostProcessKeys post = ReadPostProcessKeys(config, signalApplied);
    SImagingRun run;
    run.m_Pings = sizes.m_Pings;
    run.m_Rows = sizes.m_Pings * sizes.m_Receivers;
    run.m_Samples = sizes.m_Samples;
    run.m_ElementsPerPing = sizes.m_Receivers;
    // Along track: a linear array's horizontal elements, any other array's all.
    const int horizontal = config.GetKeyInt("sonars.receiver.num_elem_hor").value_or(0);
    run.m_ElementsAlongTrack =
        horizontal > 0 ? std::min<double>(horizontal, sizes.m_Receivers) : sizes.m_Receivers;
    run.m_Overlap = std::max(config.GetKeyInt("platforms.sas_overlap").value_or(0), 0);
    run.m_Threads = std::max(omp_get_max_threads(), 1);
    // The store is kept for the HDF5 staves and for any post-processing; the chain runs only when an
    // image is formed.
    run.m_bBeamform = post.m_bBeamform;
    run.m_bStore = hdf5Output || post.Runs();
    run.m_bBasebanded = config.GetKeyBool("sonars.receiver.baseband").value_or(false);
    run.m_bTrCorrection = post.m_bTrCorrection;
    if (post.m_bBeamform)
    {
        run.m_Beamformer = post.Beamformer();
        run.m_Angles = post.LookAngles();
        run.m_bPadAlongTrack = post.m_bPadAlongTrack;
        run.m_bTvg = post.m_bTvg;
        run.m_ImageFile = post.ImageFile();
    }
    return run;
}

bool SimImage::RunTotalsFit(const SRunSizes& sizes, bool hdf5Output, bool sayFigure) const
{
    // What the whole run will hold at its largest moment and write, before any of it is allocated.
    const SImagingRun run = ImagingRunFromKeys(*m_Config, sizes, hdf5Output, m_bApplySignal);
    std::string keys;
    if (run.m_bBeamform)
    {
        if (run.m_Angles > kMaxLookAngles)
        {
            LogErrorFmt(
                "Imaging simulation - {} look angles; at most {:.0f} (postprocess.beamformer.num_angles)",
                run.m_Angles, kMaxLookAngles);
            return false;
        }
        keys = "postprocess.beamformer.type, postprocess.beamformer.num_angles";
        const double pixels = ImagePixels(run.m_Rows, run.m_Samples, run.m_Beamformer, run.m_Angles);
        if (!FitsOnDisk(
                "Imaging simulation", fmt::format("The image of {:.6g} pixels", pixels),
                pixels * ImageFileBytesPerPixel(run.m_ImageFile),
                "platforms.num_pings, sonars.receiver.num_elem_hor, sonars.receiver.sample_frequency, "
                "propagation.range_max, " +
                    keys))
            return false;
    }
    // The same figure before the set-up is built as after: what the run adds from the check to its
    // largest moment. Before, the process holds less than it will, so a run refused then would be
    // refused once built.
    const double store = run.m_bStore ? StoreBytes(run.m_Rows, run.m_Samples) : 0.0;
    return RecordsFitInMemory("Imaging simulation", sizes, run.m_bStore, ImagingPeakBytes(run) - store,
                              run.m_bBeamform ? "the post-processing buffers" : "the threads' work",
                              PingCountKeys(*m_Config, "platforms."), keys, sayFigure);
}

bool SimImage::SetupOutput()
{
    const auto [file, kind] = AcceptedOutputFile(
        m_Config.get(), true,
        "Imaging simulation - Output file {} must end in .txt, .json, .h5 or .hdf5, or be \"none\"");
    if (kind == eOutUndetermined)
        return false;
    m_OutputFile = file;
    m_OutputKind = kind;
    if (!PulseOutputFits(kind))
        return false;
    if (!RunTotalsFit(BuiltSizes(std::max(m_Platform->MaxPings(), 0)), kind == eOutHDF5, true))
        return false;
    if (kind == eOutHDF5)
    {
        m_bStoreReturns = true;
        SizeReturns(static_cast<std::uint64_t>(std::max(m_Platform->MaxPings(), 0)));
    }
    if (kind == eOutNone)
    {
        LogEntryFmt("Skipping writing data");
    }
    else if (!SetupFilenameGen(m_FilenameCreator.get(), m_OutputFile) || !UpdateOutputFilenames(false))
    {
        return false;
    }
    return true;
}

bool SimImage::OpenOutput()
{
    switch (m_OutputKind)
    {
    case eOutNone:
        m_StaveWriter = std::make_unique<StaveNoneWriter>();
        break;
    case eOutText:
        if (!OpenTextOutput(RunPart(), m_OutputFile, m_TextOutput, m_TextOut))
            return false;
        break;
    case eOutJSON:
        m_StaveWriter = std::make_unique<StaveJsonWriter>(m_OutputFile);
        if (!m_StaveWriter->Init())
            return false;
        break;
    default:
        break;
    }
    return true;
}

} // namespace talv
