// The imaging run: set-up, occlusion scene and eigenrays, then one pass per ping (received signals,
// gains, basebanding, trajectory, stave output), then the finish of the output block.

#include "simulation/SimImage.h"

#include "config/Config.h"
#include "core/DateTime.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/RunStep.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "numerics/Units.h"
#include "output/FilenameCreator.h"
#include "platform/Arrays.h"
#include "platform/MotionController.h"
#include "platform/Platform.h"
#include "processing/SAS-PostProcess.h"
#include "propagation/Propagation.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/TimeSeriesTimings.h"
#include "viewer/ViewerRegistry.h"

#include <algorithm>
#include <chrono>
#include <complex>
#include <limits>
#include <thread>

namespace talv
{

// Drives a sonar imaging simulation from set-up to written output, either as a whole run or one
// ping per call for a caller that supplies its own buffer. Both ways share the same per-ping path:
// the platform moves to its next ping, the environment and viewer follow, the returns are
// computed, and the results are processed and stored. The ping counter is the index of the ping in
// progress, so it may only rise once that ping's data are stored. A step that returns false ends
// the run, and the block is finished only after the last ping.
template <typename ArrayT>
Eigen::VectorXd GetCurElemPos(double t, const std::shared_ptr<ArrayT>& array,
                              const std::shared_ptr<Platform>& platform)
{
    const std::uint64_t n = array ? array->NumElem() : 0;
    // One row holds the time and then three coordinates per element: two elements give 7 values,
    // with element 1 starting at index 3 * 1 + 1 = 4. A null array gives a row with the time
    // alone.
    Eigen::VectorXd row(static_cast<Eigen::Index>(3 * n + 1));
    row[0] = t;
    constexpr bool kProjector = std::is_same_v<ArrayT, ProjectorArray>;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // Positions are asked for at time 0.0 whatever t is; t only labels the row.
        const Eigen::Vector3d p =
            kProjector ? platform->SrcPosAtTime(i, 0.0) : platform->RecvPosAtTime(i, 0.0);
        row.segment<3>(static_cast<Eigen::Index>(3 * i + 1)) = p;
    }
    return row;
}

// The template body lives in this source file, so other translation units can link only to the two
// instantiations given here. A further array type would need its own line, and would take the
// receiver branch above.
template Eigen::VectorXd GetCurElemPos<ProjectorArray>(double, const std::shared_ptr<ProjectorArray>&,
                                                       const std::shared_ptr<Platform>&);
template Eigen::VectorXd GetCurElemPos<ReceiverArray>(double, const std::shared_ptr<ReceiverArray>&,
                                                      const std::shared_ptr<Platform>&);

// Wraps RunWrapped, which has many early returns, so that the closing steps below stand in one
// place and happen on success and failure alike.
bool SimImage::Run()
{
    const bool result = RunWrapped();
    // Every way out of the run, failures included, ends and joins the viewer.
    CloseVisualization(true);
    m_bKeepModels = false;
    Progress::SetIsBusy(false);
    m_bFinished = true;
    return result;
}

// Gives the mean over the pings counted: 12 pings in 60 s are reported as 5 s per ping.
void SimImage::LogPingSummary(double seconds) const
{
    // With no ping run there is no average to give.
    const std::string average =
        m_PingNumber > 0 ? TimeString(seconds / static_cast<double>(m_PingNumber)) : std::string("n/a");
    LogEntryFmt("{} pings completed in {} at an average of {}/ping", m_PingNumber, TimeString(seconds),
                average);
}

bool SimImage::SetupTimed()
{
    TimeSeriesTimings::Clear();
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eSetup);
    // FinishSetup is called with the outcome even when a set-up step failed, and its own result
    // decides. SetupOcclusion is skipped if Setup fails.
    if (!FinishSetup(Setup() && SetupOcclusion()))
        return false;
    LogEntryFmt("Setup completed in {}", TimeSeriesTimings::CurTimeStr());
    // What follows the set-up until the first ping (or the target eigenrays) is the pings' preparation.
    SetRunStep("Preparing the pings");
    return true;
}

bool SimImage::RunWrapped()
{
    Progress::SetTitle("Imaging Run");
    Progress::SetIsBusy(true);
    if (!SetupTimed())
        return false;
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::ePings);

    // A viewer-only run computes no returns and so goes without eigenrays.
    if (!m_bNoCalc && !CalcEigenrays())
        return false;

    Stopwatch loopWatch;
    Stopwatch pingWatch;
    double t = 0.0;
    // A value of zero or less means that the number of pings is not known beforehand; progress and
    // the time left are then not reported.
    const int maxPings = m_Platform->MaxPings();
    m_Platform->UseMaxPings(true);
    // Must come before the first ping, because the viewer thread may still be reading the scene
    // that the pings change.
    if (!WaitForWorldViewerReady())
        return false;

    // Ends when the platform has no further ping, or after the ping in which m_bFinished was set.
    while (!m_bFinished)
    {
        if (!m_Platform->NextPing(t))
        {
            // Repeating is enabled only in viewer-only mode, so computed data never get a second
            // pass. The platform starts again from its beginning while the ping numbers keep
            // counting up.
            if (!m_bRepeat)
                break;
            m_Platform->ResetTime();
            if (m_WorldDisplay)
                m_WorldDisplay->ClearBreadcrumbs();
            LogEntryFmt("Reset simulation");
            continue;
        }
        if (maxPings > 0)
            SetRunStepFmt("Ping {} of {}", m_PingNumber + 1, maxPings);
        else
            SetRunStepFmt("Ping {}", m_PingNumber + 1);
        // Written only once a first ping is known to exist, so a run without pings gets no header
        // from here.
        if (m_PingNumber == 0 && !WriteReturnsHeader())
            return false;
        // A stop request is looked at once per ping, before any of that ping's work; a ping
        // already under way is completed first.
        if (m_bStopRequested)
        {
            CloseVisualization(true);
            LogErrorFmt("Imaging simulation stopped prematurely");
            return false;
        }
        if (m_bNoCalc && m_WorldDisplay)
        {
            // Holds the track while the viewer is paused, polling ten times a second. A stop
            // request also ends the wait, since otherwise a paused run could not be stopped.
            while (m_bViewerPaused && !m_bStopRequested)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Closing the window ends a viewer-only run: the loop condition sees the flag after
            // this pass.
            if (m_WorldDisplay->Finished())
                m_bFinished = true;
        }
        bool stop = false;
        if (!RunCommon(t, stop))
            return false;
        if (!m_bNoCalc && !ProcessReturns(false))
            return false;
        // Read before the log lines below, whose RestartStr sets the watch back for the next ping.
        m_PingDurations.push_back(static_cast<float>(pingWatch.Elapsed()));
        if (maxPings > 0)
        {
            Progress::SetProgress(m_PingCounter + 1, static_cast<std::uint32_t>(maxPings));
            // Time per ping and the time the remaining pings will take at the mean rate so far.
            const double done = static_cast<double>(m_PingNumber + 1);
            const double left = std::max(0.0, static_cast<double>(maxPings) - done);
            // With 4 of 10 pings done in 20 s the mean is 5 s, so the 6 remaining pings are put at
            // 30 s. The max above keeps the remainder from going negative.
            const double estimate = loopWatch.Elapsed() / done * left;
            LogEntryFmt("Ping number {} in {} ({:.1f}%), about {} left", m_PingNumber + 1,
                        pingWatch.RestartStr(), done * 100.0 / maxPings, TimeString(estimate));
        }
        else
        {
            LogEntryFmt("Ping number {} in {}", m_PingNumber + 1, pingWatch.RestartStr());
        }
        // Raised last, because StoreTrajectory uses the counter as its row index and the viewer
        // numbers its ping files from it.
        ++m_PingCounter;
        ++m_PingNumber;
    }

    if (!ValidateRun())
        return false;
    LogPingSummary(loopWatch.Elapsed());
    // Without force this honours the auto-close setting: if that is off, the run waits here until
    // the viewer thread ends, and the output block is finished only afterwards.
    if (m_bWorldViewer)
        CloseVisualization();

    // A stave file that could not be written fails the run.
    if (!m_bFinalised && !FinalizeBlock())
        return false;
    if (!PostProcess(true))
        return false;
    Progress::SetIsBusy(false);
    m_bFinalised = true;
    m_bFinished = true;
    return true;
}

// A computing run with no pings is an error, while a viewer-only run has no data to miss and
// passes.
bool SimImage::ValidateRun()
{
    if (m_PingCounter > 0 || m_bNoCalc)
        return true;
    LogErrorFmt("No pings in simulation");
    return false;
}

// Finishes a block that the run left open, for instance after a failure midway. The flag keeps a
// finished block from being written twice.
bool SimImage::Cleanup()
{
    if (!m_bFinalised)
        FinalizeBlock();
    return true;
}

// Carries out one ping up to its received signals. The order matters: the time is stored and the
// old signals are cleared before anything new is computed, and the sea surface is moved to the
// ping's time before the viewer and the returns use it.
bool SimImage::RunCommon(double t, bool& stop)
{
    StorePingTime(t);
    CheckVehicleLocation();
    m_ReceivedSignals->Clear();
    if (!UpdateEnvironment(Time(t)))
        return false;
    if (!UpdateVisualization())
        return false;
    if (m_bNoCalc)
    {
        // With the window closed there is nobody to pause for, so the ping ends at once.
        if (m_WorldDisplay && m_WorldDisplay->Finished())
        {
            stop = true;
            return true;
        }
        // Whole milliseconds, at most a day.
        const auto pause = static_cast<std::int64_t>(std::min(1000.0 * m_ViewerTimeStep, 86400000.0));
        // A time step of 0.25 s gives 250 ms; one below a millisecond, such as 0.0004 s, is cut to
        // 0 and does not sleep.
        if (pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        return CollateMpiReturns();
    }
    // Runs left to right and stops at the first failure. The target, bottom, surface and GPU
    // returns are thus gathered before the transmit signal is applied, and the noise comes after
    // it.
    if (!CalcTargetReturns() || !CalcBottomReturns() || !CalcSurfaceReturns() || !CollateGpuReturns() ||
        !ApplyTransmitSignal() || !CalcNoise() || !FinalizeReceived())
        return false;
    return CollateMpiReturns();
}

bool SimImage::UpdateEnvironment(const Time& t)
{
    // Without a sea surface there is nothing to move.
    if (m_bCalcSurfaceReverb && m_Altimetry)
        return m_Altimetry->SetTime(t);
    return true;
}

bool SimImage::ProcessReturns(bool /*unused*/)
{
    if (m_bNoCalc)
        return true;
    // Each step starts only if the one before succeeded: gains and phases come before basebanding
    // and decimation, and the trajectory is stored before the returns are written.
    return ApplyGainsPhases() && BasebandDecimateData() && StoreTrajectory() && WriteReturns() &&
           StoreReturns();
}

// Depth counts downwards from the surface at 0. These checks only warn; the run goes on with the
// position as it is.
void SimImage::CheckVehicleLocation()
{
    const double z = m_Platform->Position().z();
    if (z <= 0.0)
        LogWarningFmt("Vehicle depth of {}m is at or above sea surface", UnitsSI(z));
    if (z >= 1000.0)
        LogWarningFmt("Vehicle depth of {}m is very deep", UnitsSI(z));
    // A vehicle on the floor itself (altitude 0) is warned too, in words true of it.
    if (m_BottomReverb && m_Bathymetry && z >= m_Bathymetry->Depth())
        LogWarningFmt("Vehicle depth of {}m is at or below the bottom at {}m", UnitsSI(z),
                      UnitsSI(m_Bathymetry->Depth()));
}

bool SimImage::StoreTrajectory()
{
    const Eigen::Index k = m_PingCounter;
    const Motion& motion = m_Platform->GetMotion();
    m_Motion.push_back(motion);
    // Grows the position tables by rows when the ping index passes their end. The conservative
    // resize keeps the rows of earlier pings, which a plain resize would not promise.
    if (k + 1 > m_SourcePositions.rows())
    {
        m_SourcePositions.conservativeResize(k + 1,
                                             static_cast<Eigen::Index>(3 * m_ProjectorArray->NumElem() + 1));
        m_ReceiverPositions.conservativeResize(k + 1,
                                               static_cast<Eigen::Index>(3 * m_ReceiverArray->NumElem() + 1));
    }
    m_SourcePositions.row(k) = GetCurElemPos(motion.m_Time, m_ProjectorArray, m_Platform).transpose();
    m_ReceiverPositions.row(k) = GetCurElemPos(motion.m_Time, m_ReceiverArray, m_Platform).transpose();
    const MotionWorld world = ConvertMotionToWorld(motion);
    m_MotionWorld.push_back(world);
    m_Navigation.push_back(world.m_LatLong);
    return true;
}

bool SimImage::FinalizeBlock()
{
    // With no computed pings there is nothing to write. This counts as success, but leaves
    // m_bFinalised unset.
    if (m_bNoCalc || m_PingCounter == 0)
        return true;
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eBeamforming);
    if (m_PostProcess && m_bBeamform)
    {
        // The image of this block is made from this block's stave file.
        m_PostProcess->SetInputFilename(m_OutputFile);
        const std::string image = m_FilenameCreator2->Filename();
        // Two blocks in a row with the same image name are reported, but the run goes on and the
        // later image replaces the earlier.
        if (!image.empty() && image == m_LastBeamformedFile)
            LogWarningFmt("Subsequent output filenames are the same, leading to overwriting {}", image);
        if (!m_PostProcess->SetOutputFile(image))
            return false;
        m_LastBeamformedFile = image;
    }
    GenInsData(m_Platform, m_InsData, m_InsTimes);
    SetRunStep("Finishing the stave file");
    if (!WriteReturnsMotionFinish())
        return false;
    // Set only after the stave file is finished, so a failed write leaves the block marked as
    // open. A later image failure does not reopen it.
    m_bFinalised = true;
    // An external post-processor is not run from here; its case falls to the next branch, which
    // only logs the time.
    if (m_bBeamform && m_PostProcess && !m_PostProcess->IsExternal())
    {
        // A failed image (formation or file) fails the run.
        if (!PostProcessWrapped())
            return false;
        LogEntryFmt("Beamforming/writing completed in {}", TimeSeriesTimings::CurTimeStr());
    }
    else if (m_bBeamform)
    {
        LogEntryFmt("Beamforming/writing completed in {}", TimeSeriesTimings::CurTimeStr());
    }
    else
    {
        LogEntryFmt("Writing completed in {}", TimeSeriesTimings::CurTimeStr());
    }
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eAfter);
    return true;
}

// Half the horizontal element spacing for a linear array, half the full width for other arrays: a
// spacing of 0.05 m gives 0.025 m. Without receivers the result is 0.
double SimImage::CalcDu() const
{
    const auto& receivers = m_Platform ? m_Platform->GetReceivers() : m_ReceiverArray;
    if (!receivers)
        return 0.0;
    if (receivers->Name() == "Linear")
    {
        if (const auto* linear = dynamic_cast<const ArrayLinear*>(receivers.get()))
            return 0.5 * linear->ElemHorSpacing();
    }
    return 0.5 * receivers->Width().m();
}

// The element positions of each ping are those of the whole ping wherever the platform stands still
// within it: a stop-and-hop track, a user path (one pose a ping) or a platform at rest.
Eigen::MatrixXd SimImage::GetAllSrcElemPos() const
{
    // An empty matrix tells the caller that one set of positions per ping does not describe the
    // motion.
    return m_Platform && m_Platform->StillWithinPing() ? m_SourcePositions : Eigen::MatrixXd();
}

Eigen::MatrixXd SimImage::GetAllRcvElemPos() const
{
    return m_Platform && m_Platform->StillWithinPing() ? m_ReceiverPositions : Eigen::MatrixXd();
}

// Gives the number of samples in one ping over all the elements: 32 elements of 1000 decimated
// samples make 32000. The decimated length exists only after set-up, so this is done first if
// still due; the shared flag keeps the buffer-filling Run from repeating it.
bool SimImage::GetPingDataSize(std::uint32_t& n)
{
    if (m_bNeedsSetup)
    {
        if (!Setup() || !SetupOcclusion() || !CalcEigenrays())
            return false;
        m_bNeedsSetup = false;
    }
    n = static_cast<std::uint32_t>(NumReceiverElements() * m_NumDecimated);
    return true;
}

// Serves a caller that steps through the pings itself. With a null buffer it reports only the
// sizes, where the rows cover all pings: 100 pings of 32 elements give 3200. With a buffer it
// computes one ping per call and reports the rows of that ping alone.
bool SimImage::Run(int& numSamples, int& numRows, std::complex<double>* buffer)
{
    if (m_bNeedsSetup)
    {
        if (!SetupTimed() || !CalcEigenrays())
            return false;
        m_bNeedsSetup = false;
    }
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::ePings);
    CheckMotionControllerType(m_Platform);

    // The caller's counts are ints: sizes beyond them cannot be handed over.
    const std::uint64_t samples = m_NumDecimated;
    const std::uint64_t elements = NumReceiverElements();
    const std::uint64_t pings = static_cast<std::uint64_t>(std::max(m_Platform->MaxPings(), 0));
    constexpr std::uint64_t kMaxInt = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // Dividing the limit avoids overflow in the product: with 64 elements at most 2147483647 / 64
    // = 33554431 pings pass. The test for zero elements guards the division.
    if (samples > kMaxInt || elements > kMaxInt || (elements > 0 && pings > kMaxInt / elements))
    {
        LogErrorFmt("Imaging simulation - {} samples of {} elements over {} pings exceed the size a caller "
                    "can be given",
                    samples, elements, pings);
        return false;
    }
    numSamples = static_cast<int>(samples);
    numRows = static_cast<int>(pings * elements);
    if (buffer == nullptr)
        return true;

    Stopwatch pingWatch;
    double t = 0.0;
    // The caller decides when to stop; the models stay for its later calls.
    m_Platform->UseMaxPings(false);
    m_bKeepModels = true;
    // This function is entered once per ping, so a member flag rather than the ping number records
    // that the header exists.
    if (!m_bHeaderWritten)
    {
        if (!WriteReturnsHeader())
            return false;
        m_bHeaderWritten = true;
    }

    // After the last ping no rows are given.
    numRows = 0;
    // When no ping is left the call still succeeds, and the zero row count is what tells the
    // caller to stop.
    if (m_Platform->NextPing(t))
    {
        SetRunStepFmt("Ping {}", m_PingCounter + 1);
        bool stop = false;
        if (!RunCommon(t, stop) || (!m_bNoCalc && !ProcessReturns(false)))
            return false;
        for (std::size_t e = 0; e < m_ProcessedReturns.size() && e < elements; ++e)
        {
            const auto& stave = m_ProcessedReturns[e];
            // Staves lie one after another, each in a slot of the full sample count: with 1000
            // samples, element 2 starts at 2000. A longer stave is cut to its slot, and a shorter
            // one leaves the rest of the slot untouched.
            std::copy_n(stave.begin(), std::min<std::size_t>(stave.size(), samples), buffer + e * samples);
        }
        LogEntryFmt("Ping number {} in {}", m_PingCounter + 1, pingWatch.RestartStr());
        ++m_PingCounter;
        ++m_PingNumber;
        numRows = static_cast<int>(elements);
    }
    numSamples = static_cast<int>(samples);
    return true;
}

} // namespace talv
