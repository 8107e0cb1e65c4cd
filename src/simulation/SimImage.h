#pragma once
// The monostatic imaging engine: one sonar platform moves along its path and pings; every ping gives
// the received series of every receiver element (the staves), which go to the stave output (none,
// text, JSON or HDF5). The set-up builds every model the pings need, in one ordered list of steps.

#include "core/OutputFile.h"
#include "core/WriteStream.h"
#include "platform/Pose.h"
#include "simulation/SimImageBase.h"

#include <Eigen/Core>

#include <atomic>
#include <complex>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace talv
{

class Altimetry;
class Bathymetry;
class BottomReverb;
class Eigenrays;
class FilenameCreator;
class IOcclusion;
class PostProcessSas;
struct SImagingRun;
class StaveWriter;
class SurfaceReverb;
class Stopwatch;
class Time;
namespace gl
{
class IWorldDisplay;
}

/// What an imaging run of these sizes keeps and does after its set-up, as far as its memory goes
/// (ImagingPeakBytes), read from the keys as the run reads them: the post-processing's switches and
/// defaults (ReadPostProcessKeys), the beamformer's kind by the factory's names and aliases
/// (Factory::BeamformerKind), the stave store kept for an HDF5 stave file (`hdf5Output`) or any
/// post-processing, the threads the parallel loops ask.
SImagingRun ImagingRunFromKeys(const config::Config& config, const SRunSizes& sizes, bool hdf5Output,
                               bool signalApplied);

/// Whether an output kind can be split into several files: never.
bool CanSplit(eOutFormat kind);

class SimImage : public SimImageBase
{
public:
    explicit SimImage(std::shared_ptr<config::Config> config);
    ~SimImage() override;

    /// Loads the sonar-system presets (once per process) and clears the finished-output flag.
    bool Init();
    /// The ordered set-up of the run; false at the first failing step (already logged).
    bool Setup() override;
    /// The whole run: set-up, occlusion scene, eigenrays, pings, output; false when any part fails.
    bool Run() override;
    /// One ping per call for a program that embeds the engine (set-up on the first call). Gives the
    /// decimated stave length in `numSamples`; with a null `buffer` only the sizes (`numRows` = planned
    /// pings x receiver elements). Otherwise computes the next ping and copies receiver element e's
    /// stave to `buffer` + e x numSamples, with `numRows` = receiver elements, or 0 once the platform
    /// has no further ping. The buffer must hold numSamples x receiver elements values. The models
    /// (sea floor, targets, sea surface) stay loaded between calls. This entry never finishes the
    /// output: once its last ping is done the embedding program must call Cleanup(), which writes
    /// what a whole run writes at its end (the HDF5 stave file, held in memory until then, and the
    /// image when one is formed).
    bool Run(int& numSamples, int& numRows, std::complex<double>* buffer);
    /// The run end's check: some ping was stored, or the run only shows the viewer.
    bool ValidateRun();
    /// Finalises the output block once; the block's own result is reported by Run.
    bool Cleanup() override;
    /// Samples of one ping: receiver elements x decimated stave length (after set-up when needed).
    bool GetPingDataSize(std::uint32_t& n) override;

    // --- Eigenrays, occlusion and culling ------------------------------------------------------
    /// The eigenray mode of `propagation.eigenrays` ("1D" when missing, written back).
    bool SetupEigenrayMode();
    /// Target culling against the sea floor's extent (`targets.culling`).
    bool SetupTargetCulling();
    /// The occlusion scene of shadowing targets and the sea floor.
    bool SetupOcclusion();
    /// The eigenray tables of the targets and the boundaries, over horizontal ranges from 0.
    bool CalcEigenrays();

    // --- Output ---------------------------------------------------------------------------------
    bool WriteReturnsHeader(const Length& minRange);
    bool WriteReturnsHeader();
    bool WriteReturns();
    bool WriteReturnsMotionFinish();
    bool SetupFilenameGen(FilenameCreator* generator, const std::string& pattern);
    bool UpdateOutputFilenames(bool useFirst);

    // --- Per ping -------------------------------------------------------------------------------
    bool RunCommon(double t, bool& stop);
    bool ProcessReturns(bool unused);
    void CheckVehicleLocation();
    bool CalcTargetReturns();
    bool CalcBottomReturns();
    bool CalcSurfaceReturns();
    bool StoreTrajectory();
    bool FinalizeBlock();
    /// Half the along-track element pitch of the receiver array (m).
    double CalcDu() const;
    Eigen::MatrixXd GetAllSrcElemPos() const;
    Eigen::MatrixXd GetAllRcvElemPos() const;
    /// Element positions of either array at the platform's current pose (no caller in the run).
    Eigen::VectorXd GetSrcCurElemPos(const Time& t) const;
    Eigen::VectorXd GetRcvCurElemPos(const Time& t) const;
    /// Volume reverberation and cross-talk between elements are not computed: true.
    bool CalcVolumeReturns();
    bool CalcCrossTalk();
    /// Targets do not move: true.
    bool UpdateMovingTargets(const Time& t);
    /// Moves the sea surface to the ping time when surface reverberation is on.
    bool UpdateEnvironment(const Time& t);

    // --- Post-processing ----------------------------------------------------------------------
    /// The post-processor from the `postprocess` keys (none when all three switches are off).
    bool SetupPostProcess();
    /// False, naming the key and the bound, when `platforms.sas_overlap` is more than the beamformer
    /// takes.
    bool OverlapTakenByBeamformer() const;
    /// Fills the beamformer record from the run and forms and writes the image.
    bool PostProcessWrapped();
    /// The closing (final true) or block (final false) post-processing call.
    bool PostProcess(bool final);
    /// Releases the ping loop's models once every planned ping has run.
    void FreeSomeMemory();
    const std::shared_ptr<PostProcessSas>& GetPostProcess() const { return m_PostProcess; }

    // --- Output splitting (never active) ------------------------------------------------------
    bool CheckIfSplitOutput();
    bool ReadyToSplit() const;
    bool SplitIfNeeded(bool& split, Stopwatch& watch);
    bool SplitToNextOutputFile();
    std::string GetOutputFilename(FilenameCreator* generator) const;
    std::uint64_t ApproxOutputFileSizeMB();

    // --- World viewer and ping maps ------------------------------------------------------------
    /// Ping-map axes and, with the viewer on, the viewer and its thread; false when the sea floor
    /// cannot carry the map.
    bool InitVisualization();
    /// Body of the viewer thread: scene, window, render loop, shut-down. The viewer is marked
    /// finished on every way out, so that a waiting engine goes on.
    bool WorldDisplay();
    /// The ping map of this ping, handed to the viewer and written to the ping files when asked.
    bool UpdateVisualization();
    /// Viewer-only mode: waits until the viewer's loop runs or the viewer has ended; false when it
    /// ended without running.
    bool WaitForWorldViewerReady();
    /// Ends the viewer (at once with `force`, else as auto_close says), joins its thread, releases it.
    bool CloseVisualization(bool force = false);
    const std::vector<double>& PingMapX() const { return m_PingMapX; }
    const std::vector<double>& PingMapY() const { return m_PingMapY; }
    const Eigen::MatrixXd& PingMap() const { return m_PingMap; }
    bool ViewerOnly() const { return m_bNoCalc; }

    // --- State for the driver and the tests -----------------------------------------------------
    eOutFormat OutputKind() const { return m_OutputKind; }
    const std::string& OutputFile() const { return m_OutputFile; }
    const std::string& StaveFile() const { return m_StaveFile; }
    std::uint32_t PingNumber() const { return m_PingNumber; }
    bool ShowElements() const { return m_bShowElements; }
    bool WriteEigenraysFlag() const { return m_bWriteEigenrays; }
    const std::vector<std::shared_ptr<Eigenrays>>& TargetEigenrays() const { return m_TargetEigenrays; }
    const std::shared_ptr<Eigenrays>& BottomEigenrays() const { return m_BottomEigenrays; }
    const std::shared_ptr<Eigenrays>& SurfaceEigenrays() const { return m_SurfaceEigenrays; }
    const std::shared_ptr<IOcclusion>& Occlusion() const { return m_Occlusion; }
    const Eigen::MatrixXd& SourcePositions() const { return m_SourcePositions; }
    const Eigen::MatrixXd& ReceiverPositions() const { return m_ReceiverPositions; }

protected:
    // Steps served by the sonar-array, transmit-signal and height-field services.
    virtual bool SetupArrays();
    virtual bool SetupTransmitSignal(double listeningTime);
    virtual bool SetupSeaFloor();

private:
    // Steps served by the height-field, noise, reverberation and target services.
    bool RunWrapped();
    /// Set-up and occlusion scene under the set-up phase's timing, with its log entry.
    bool SetupTimed();
    bool CalcTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                             Stopwatch& watch);
    /// The tables over the propagation model's range axis as it stands.
    bool CalcEigenrayTables();
    /// The viewer keys, read only with the world viewer on.
    void SetupViewerKeys();
    bool SetupEnvironmentModels();
    bool SetupOcclusionModel();
    bool SetupReverbModels(double crossRes, bool dotCheck);
    bool SetupTargets();
    bool SetupOutput();
    /// The bounds of ReceivedSeriesFit and RunTotalsFit for the sizes the keys give before the arrays
    /// and the platform are made, each at its least (see ElementsFromKeys and PingsFromKeys), for a
    /// window of `listeningTime` s: a run too large is refused before its elements are made.
    bool SizesFromKeysFit(double listeningTime) const;
    /// True when the image of a run of these sizes fits the disk bound and its memory the budget, else
    /// the error naming the keys. The memory is what the run adds at its largest moment
    /// (ImagingPeakBytes of ImagingRunFromKeys: the stave store, kept when `hdf5Output` or for
    /// post-processing, with what is alive beside it) and its trajectory records, the same figure
    /// before the set-up is built as after; with `sayFigure` it is logged when it fits.
    bool RunTotalsFit(const SRunSizes& sizes, bool hdf5Output, bool sayFigure) const;
    /// Creates the text or JSON stave file named by SetupOutput: the last step of the set-up, so that a
    /// set-up that fails leaves no file behind.
    bool OpenOutput();
    bool SetupSeaSurface();
    bool SetupNoiseModel();
    bool MakeBottomReverb(bool fast, bool mainlobeOnly, double crossRes, bool dotCheck);
    bool MakeSurfaceReverb(bool fast, double crossRes, bool dotCheck);
    bool InitReverbModels();
    bool LoadRunTargets();
    std::uint64_t NumTargets() const;
    /// The summary after the ping loop: count, time, average per ping.
    void LogPingSummary(double seconds) const;

    std::shared_ptr<IOcclusion> m_Occlusion;
    std::vector<std::shared_ptr<Eigenrays>> m_TargetEigenrays;
    std::shared_ptr<Eigenrays> m_BottomEigenrays;
    std::shared_ptr<Eigenrays> m_SurfaceEigenrays;
    std::shared_ptr<Altimetry> m_Altimetry;
    std::shared_ptr<Bathymetry> m_Bathymetry;
    std::shared_ptr<FakeGrid> m_FakeGrid;
    std::unique_ptr<BottomReverb> m_BottomReverb;
    std::unique_ptr<SurfaceReverb> m_SurfaceReverb;
    std::unique_ptr<StaveWriter> m_StaveWriter;
    // The text stave file, written aside over the pings and committed when it is complete.
    talv::OutputFile m_TextOutput;
    WriteStream m_TextOut;
    std::string m_OutputFile;
    std::string m_StaveFile;
    eOutFormat m_OutputKind = eOutText;
    std::string m_BeamformedFile;
    std::string m_LastBeamformedFile;
    bool m_bWriteEigenrays = false;
    bool m_bShowElements = false;
    bool m_bKeepModels = false;
    // The one-ping entry writes the stave header on its first call.
    bool m_bHeaderWritten = false;
    bool m_bFinalised = false;
    std::uint32_t m_PingNumber = 0;
    std::int32_t m_FirstPing = 0;
    std::int32_t m_LastPing = 0;
    bool m_bWorldViewer = false;
    // The reverberation modes read at set-up: true for "fast".
    bool m_bBottomFast = false;
    bool m_bSurfaceFast = false;
    bool m_bPingFiles = false;
    bool m_bAutoClose = true;
    bool m_bShowBeampattern = true;
    bool m_bLambertian = true;
    bool m_bNoCalc = false;
    // Written by the viewer thread, read by the ping loop.
    std::atomic<bool> m_bViewerPaused{false};
    bool m_bRepeat = false;
    double m_ViewerTimeStep = 0.0;
    std::vector<double> m_PingMapX;
    std::vector<double> m_PingMapY;
    Eigen::MatrixXd m_PingMap;
    std::shared_ptr<gl::IWorldDisplay> m_WorldDisplay;
    std::thread m_ViewerThread;
    Dof m_ViewerStartPose; // the pose the viewer thread starts from, copied before it starts
    bool m_bMatchedFilter = false;
    bool m_bAgc = false;
    bool m_bBeamform = false;
    std::shared_ptr<PostProcessSas> m_PostProcess;
    bool m_bShowBeamformed = false;
    bool m_bPadAlongTrack = true;
    bool m_bTrCorrection = true;
    bool m_bTvg = false;
    std::uint64_t m_NumAngles = 1;
    double m_MinAngleDeg = -60.0;
    double m_MinAngle = -1.0471975511965976;
    double m_MaxAngleDeg = 60.0;
    double m_MaxAngle = 1.0471975511965976;
    std::int32_t m_FileNumber = 1;
};

/// Element positions of an array at the platform's current pose: [t, x0, y0, z0, x1, y1, z1, ...].
template <typename ArrayT>
Eigen::VectorXd GetCurElemPos(double t, const std::shared_ptr<ArrayT>& array,
                              const std::shared_ptr<Platform>& platform);

} // namespace talv
