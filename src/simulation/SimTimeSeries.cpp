// The time-series engine's set-up and its single shot. A step that fails has logged its error; the
// set-up or the run stops there.

#include "simulation/SimTimeSeries.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/RunStep.h"
#include "core/StringUtilities.h"
#include "core/os/OS.h"
#include "environment/Bottom.h"
#include "environment/Environment.h"
#include "environment/FakeGrid.h"
#include "environment/Surface.h"
#include "numerics/Interpolants.h"
#include "output/TimeSeriesWriter.h"
#include "platform/Arrays.h"
#include "platform/PingController.h"
#include "platform/Platform.h"
#include "platform/Signal.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "propagation/Propagation.h"
#include "simulation/ApplySignal.h"
#include "simulation/Factory.h"
#include "simulation/Impulses.h"
#include "simulation/MpiHandler.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/SimImage.h"
#include "simulation/TimeSeriesTimings.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/PlatformSetup.h"
#include "simulation/setup/PropagationSetup.h"
#include "simulation/setup/SizeBounds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace talv
{

SimTimeSeries::SimTimeSeries(std::shared_ptr<config::Config> config) : SimImageBase(std::move(config))
{
    m_SimType = 7;
    m_PingCounter = 0;
}

SimTimeSeries::~SimTimeSeries() = default;

// The propagation model exists only once SetupEnvironment has made it; until then the window opens
// at zero.
double SimTimeSeries::ReceiveWindowStart() const
{
    return m_Propagation ? m_Propagation->TimeMin() : 0.0;
}

StaveParams SimTimeSeries::CreateStaveParams(const Length& length, const Eigen::MatrixXd& sourcePositions,
                                             const Eigen::MatrixXd& receiverPositions)
{
    return SimImageBase::CreateStaveParams(length, sourcePositions, receiverPositions);
}

// ---------------------------------------------------------------------------------------------
// Set-up

namespace
{

// The result file: a time series always writes one, so "none" is refused, and a missing name is told the
// kinds it takes.
std::pair<std::string, eOutFormat> TimeSeriesOutputFile(const config::Config* config)
{
    return AcceptedOutputFile(config, false,
                              "Output filename {} has an unsupported extension; a time series is written "
                              "to a .txt, .json, .h5 or .hdf5 file",
                              "a time series is written to a .txt, .json, .h5 or .hdf5 file");
}

} // namespace

// Builds what the shot needs, in an order fixed by use: the boundaries and the grid feed the
// propagation model, the arrays are mounted on the vehicles, and the signals, record matrices and
// impulses are built from those. A new step belongs after the last thing it reads. The output file
// is opened at the very end, so a set-up that fails earlier has not touched it.
bool SimTimeSeries::Setup()
{
    TimeSeriesTimings::Clear();
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eSetup);
    config::Config& cfg = *m_Config;
    // 1 to 3. Common set-up, interpolants, calculation switches, one GPU at most. A result file the run
    // cannot write is refused before any work.
    if (!SetupCommon() || TimeSeriesOutputFile(m_Config.get()).second == eOutUndetermined)
        return false;
    // Both boundaries use a constant interpolant. They are made early and handed to the grid's
    // Init further down.
    auto bottomInterp = Factory::CreateInterpolant1D("Constant");
    auto surfaceInterp = Factory::CreateInterpolant1D("Constant");
    if (!bottomInterp || !surfaceInterp || !SetupCalcOptions())
        return false;
    if (CheckCuda::NumGpus() > 1)
        LogNote("Restricting to use first GPU only");
    CheckCuda::SetMaxGpus(1);

    // 4 to 8. Start time, boundaries, environment, grid and propagation.
    SetupStartTime();
    if (!SetupEnvironment())
        return false;

    // 9 to 11. Bottom depth, grid, sound speed, arrays.
    if (!SetupBottomProfile(*this, *m_Grid, m_Propagation->RangeMax(), true) ||
        !CheckPropagationDistance(m_Propagation, m_Grid) ||
        !m_Grid->Init(m_Bottom, m_Surface, bottomInterp, surfaceInterp))
        return false;
    // The environment is given the grid only after the grid's own Init has taken the boundaries.
    m_Environment->Init(m_Grid, m_Bottom, m_Surface);
    // The element counts are known once both arrays exist, so the memory check for the eigenray
    // tables stands right after them, well before CalcEigenrays allocates a table.
    if (!SetupSsp(m_Grid) || !SetupProjectorArray(true) || !SetupReceiverArray(true) ||
        !EigenrayTablesFit() || !SetupGainsPhases())
        return false;

    // 12. The two vehicles; the base's platform is the projector's.
    const double waterDepth = m_Grid->BottomDepth(0.0);
    // The receiver's is not set up after the projector's is refused: both read the same ping count.
    m_ProjectorPlatform = SetupVehicle("platforms.projector.", waterDepth, true);
    if (!m_ProjectorPlatform)
        return false;
    m_ReceiverPlatform = SetupVehicle("platforms.receiver.", waterDepth, false);
    if (!m_ReceiverPlatform)
        return false;
    m_Platform = m_ProjectorPlatform;

    // 13 to 15. Transmit signal, received signals (one per receiver element), noise.
    const double speed = m_Grid->MeanSoundSpeed();
    // The spread of one-way travel times between the range limits, with no factor of two because
    // the sound crosses the water once: 100 m to 1600 m at 1500 m/s gives 1 s.
    const double listeningTime = (m_Propagation->RangeMax() - m_Propagation->RangeMin()) / speed;
    // With the signal switched off, m_Signal is not set here and the generating and writing steps
    // below are skipped. A signal key that is present then draws a warning and does not stop the
    // set-up.
    if (m_bApplySignal)
    {
        m_Signal = SetupSignal(Time(listeningTime));
        if (!m_Signal)
            return false;
    }
    else if (cfg.KeyExists("sonars.projector.signal"))
    {
        LogWarningFmt("Signal specified when no signal is being used (apply_signal = false)");
    }
    if (!SetupReceivedSignals(listeningTime, m_ReceiverArray->NumElem(), false) || !SetupDoppler(speed, true))
        return false;
    // The signal object was made above, but its samples are generated only here, after the
    // received signals and the Doppler set-up. The chain stops at the first failure, so no signal
    // file is written for a signal that could not be generated.
    if (m_bApplySignal && (!m_Signal->Generate() || !WriteSignalFile() || !m_ApplySignal->Init()))
        return false;
    if (!SetupNoise())
        return false;
    // The noise, as in the imaging engine, is made for this process's share of the receiver
    // elements: every element of the array.
    MpiHandler::SetNumRecvElem(static_cast<std::int32_t>(m_ReceiverArray->NumElem()));

    // 16. Trajectory records, and the store of an HDF5 file, sized by the ping count: bounded first.
    const std::string output =
        m_Config->GetKey<std::string>("output.file", "simulation.output_file").value_or("");
    // A negative ping count is taken as zero. The check comes before the matrices below are sized,
    // so a count that is too large ends the set-up before the memory is asked for.
    if (!RecordsFitInMemory("Time series", BuiltSizes(std::max(m_ProjectorPlatform->MaxPings(), 0)),
                            IsHdf5FileName(output), 0.0, "", "platforms.projector.num_pings", ""))
        return false;
    m_ProjectorMotion.clear();
    m_ReceiverMotion.clear();
    // A starting capacity and not a limit: the vectors grow past 100 entries by themselves.
    m_ProjectorMotion.reserve(100);
    m_ReceiverMotion.reserve(100);
    const auto& pings = m_ProjectorPlatform->GetPingController();
    // A projector platform without a ping controller gives zero rows; StoreTrajectory then adds
    // the row it needs.
    const Eigen::Index rows = pings ? std::max(pings->NumPings(), 0) : 0;
    // One row per ping, holding the time and three coordinates per element: an array of 4 elements
    // needs 3 * 4 + 1 = 13 columns. StoreTrajectory must fill rows of exactly this width.
    m_SourcePositions.resize(rows, static_cast<Eigen::Index>(3 * m_ProjectorArray->NumElem() + 1));
    m_ReceiverPositions.resize(rows, static_cast<Eigen::Index>(3 * m_ReceiverArray->NumElem() + 1));

    // 17 and 18. Frequencies, grid tables and boundary models.
    if (!InitFrequencyTables(*m_FakeGrid))
        return false;

    // 19. Impulse responses.
    m_Impulses = std::make_shared<Impulses>();
    // The impulses take the received signals, both vehicles and the grid, so this step has to
    // follow all of those.
    if (!m_Impulses->Init(m_ProjectorArray, m_ReceiverArray, m_ReceivedSignals, m_ProjectorPlatform,
                          m_ReceiverPlatform, m_FakeGrid))
        return false;

    // 20 and 21. Output, once every key has been read: one given but unreadable ends the set-up first.
    if (!KeysReadable(cfg) || !SetupOutput())
        return false;
    LogEntryFmt("Setup completed in {}", TimeSeriesTimings::CurTimeStr());
    // The eigenrays come next, on every path that set up.
    SetRunStep("Computing the eigenrays");
    return true;
}

bool SimTimeSeries::EigenrayTablesFit() const
{
    // The run keeps one eigenray table for every element pair until the impulses are made.
    const double numProj = static_cast<double>(m_ProjectorArray->NumElem());
    // Both counts are turned into double before they are multiplied, so a huge product cannot wrap
    // round as an integer could. With 8 projector and 200 receiver elements the bound is tested
    // for 1600 tables.
    const double numRecv = static_cast<double>(m_ReceiverArray->NumElem());
    return FitsInMemory(
        "Time series",
        fmt::format("Keeping the eigenray tables of {} projector by {} receiver elements", numProj, numRecv),
        EigenrayTableBytes(numProj * numRecv),
        "sonars.projector.num_elem_hor, sonars.projector.num_elem_ver, "
        "sonars.receiver.num_elem_hor, sonars.receiver.num_elem_ver");
}

// The boundaries and the grid are read before the propagation model because its Init takes all
// three. Each part is tested as soon as it is made, so no later step meets an empty pointer.
bool SimTimeSeries::SetupEnvironment()
{
    const config::Config& cfg = *m_Config;
    m_Bottom = SetupBottom();
    if (!m_Bottom)
        return false;
    m_Surface = ReadSurface(cfg);
    if (!m_Surface)
        return false;
    m_Environment = ReadEnvironmentModel(cfg);
    if (!m_Environment)
        return false;
    m_FakeGrid = ReadGrid(cfg);
    if (!m_FakeGrid)
        return false;
    // Both members share one object: calls written for the general grid use m_Grid, and those that
    // take a FakeGrid use m_FakeGrid. Replacing one without the other would split the state.
    m_Grid = m_FakeGrid;
    m_Propagation = SetupPropagation(false, m_Grid);
    if (!m_Propagation || !m_Propagation->Init(m_FakeGrid, m_Bottom, m_Surface))
        return false;
    // The run is built on eigenrays, so a model that cannot trace rays is refused during set-up
    // and not at the first call of CalcEigenrays.
    if (!m_Propagation->SupportsRayTracing())
    {
        LogErrorFmt("Propagation model chosen ({}) does not support ray tracing",
                    cfg.GetKeyString("propagation.model").value_or(""));
        return false;
    }
    m_bWriteEigenrays = cfg.GetKeyBool("propagation.write_eigenrays").value_or(false);
    return true;
}

// Both arrays are attached at first, and the one that does not belong is replaced by null before
// mounting. The projector vehicle thus ends with no receiver array and the receiver vehicle with
// no projector array, while m_ProjectorArray and m_ReceiverArray themselves stay set for the
// eigenrays. Null is returned at the first step that fails.
std::shared_ptr<Platform> SimTimeSeries::SetupVehicle(const std::string& prefix, double waterDepth,
                                                      bool isProjector)
{
    if (!SetupCheckOverlapKey())
        return nullptr;
    std::shared_ptr<Platform> platform = CreatePlatform("Vehicle", prefix, waterDepth, true);
    if (!platform || !PathHasDriver(*platform, prefix) || !platform->SetProjectors(m_ProjectorArray))
        return nullptr;
    platform->SetReceivers(m_ReceiverArray);

    // Only a Vehicle has a body to read. For another kind of platform the cast gives null, and the
    // set-up goes on without a radius and length.
    if (auto vehicle = std::dynamic_pointer_cast<Vehicle>(platform))
    {
        if (!ReadVehicleBody(*m_Config, *vehicle, prefix + "radius", prefix + "length",
                             isProjector ? "projector vehicle" : "receiver vehicle"))
            return nullptr;
    }

    // Each vehicle carries only its own array.
    platform->SetProjectors(isProjector ? m_ProjectorArray : nullptr);
    platform->SetReceivers(isProjector ? nullptr : m_ReceiverArray);
    MountArrays(*platform);
    // The check on the arrays' place in the water comes last, when they have been mounted and the
    // platform initialised.
    if (!platform->Init() || !ArraysInWater(*platform, prefix, waterDepth))
        return nullptr;
    return platform;
}

// The name was already tested at the start of Setup; here it is looked up again and stored. HDF5
// goes through m_Writer, and text or JSON through m_TextOutput and m_OutputStream, so only one of
// the two paths is in use for a run.
bool SimTimeSeries::SetupOutput()
{
    const auto [file, kind] = TimeSeriesOutputFile(m_Config.get());
    if (kind == eOutUndetermined)
        return false;
    m_OutputFile = file;
    m_OutputKind = kind;
    if (!PulseOutputFits(kind))
        return false;
    if (kind == eOutHDF5)
    {
        m_Writer = std::make_unique<hdf::TimeSeriesHdfWriter>(m_OutputFile);
        if (!m_Writer->Init())
            return false;
        // An HDF5 file is fed from stored returns, so storing is switched on and the store is
        // sized by the ping count, with a negative count taken as zero. Setup has already tested
        // that this size fits in memory.
        m_bStoreReturns = true;
        SizeReturns(static_cast<std::uint64_t>(std::max(m_ProjectorPlatform->MaxPings(), 0)));
    }
    LogEntryFmt("Simulation - Output to file {}", m_OutputFile);
    // For HDF5 the left side is true, and the short circuit keeps a text file from being opened.
    return kind == eOutHDF5 || OpenTextOutput(RunPart(), m_OutputFile, m_TextOutput, m_OutputStream);
}

// ---------------------------------------------------------------------------------------------
// The shot

bool SimTimeSeries::Run()
{
    Progress::SetTitle("Time Series Run");
    Progress::SetIsBusy(true);
    // The steps sit in a lambda that is called at once, so each early return reaches the same
    // ending below: the busy state is cleared, the run is marked as finished and a failed shot
    // drops its partial output. Setup is not called from here and must have succeeded before,
    // since the steps use the arrays, vehicles and impulses it made.
    const bool ok = [this]
    {
        if (m_ReceivedSignals)
            m_ReceivedSignals->Clear();
        Stopwatch watch;
        // There is a single transmission, and its ping time is zero.
        StorePingTime(0.0);
        if (!CalcEigenrays())
            return false;
        LogEntryFmt("Eigenrays computed in {}", watch.RestartStr());
        SetRunStep("Computing the impulse responses");
        if (!CalcImpulses())
            return false;
        LogEntryFmt("Computed impulse responses in {}", watch.RestartStr());
        SetRunStep("Applying the transmit signal");
        if (!ApplyTransmitSignal())
            return false;
        LogEntryFmt("Applied transmit signal in {}", watch.RestartStr());
        SetRunStep("Computing the ambient noise");
        if (!CalcNoise())
            return false;
        LogEntryFmt("Calculated ambient noise in {}", watch.RestartStr());
        if (!FinalizeReceived())
            return false;
        LogEntryFmt("Writing {}", m_OutputFile);
        SetRunStep("Writing ", m_OutputFile);
        watch.Restart();
        if (!ProcessReturns())
            return false;
        // Values that are not finite numbers end the run; the partial output is not committed.
        if (!ProcessedReturnsFinite("Time series simulation", &m_OutputStream, m_OutputFile))
        {
            // The false that follows leads to AbandonOutput, which closes the text stream and
            // discards the file; its own reset of the writer then does nothing.
            m_Writer.reset();
            return false;
        }
        // StoreTrajectory uses the counter as the row of the current shot, so it may go up only
        // after ProcessReturns: the first shot fills row 0 and leaves the counter at 1.
        ++m_PingCounter;
        if (!WriteOutput() || !CommitTextOutput())
            return false;
        LogEntryFmt("Writing output finished in {}", watch.RestartStr());
        return true;
    }();
    Progress::SetIsBusy(false);
    m_bFinished = true;
    if (!ok)
        AbandonOutput();
    return ok;
}

// The failure state is read after the close, so an error raised by the closing itself also keeps
// the file from being committed. With HDF5 no text stream is open, and having nothing to commit
// counts as success.
bool SimTimeSeries::CommitTextOutput()
{
    if (!m_OutputStream.is_open())
        return true;
    m_OutputStream.close();
    if (m_OutputStream.fail())
    {
        LogErrorFmt("{}", RefusedText(fmt::format("Time series simulation - Could not write output file {}",
                                                  m_OutputFile),
                                      m_OutputStream.Error()));
        return false;
    }
    return m_TextOutput.Commit();
}

// Works however far the shot got: the stream is closed only if it is open, and resetting an empty
// writer does nothing. The close comes before the discard so that the file is no longer held open
// when it is removed. Without an output name there is no file to report.
void SimTimeSeries::AbandonOutput()
{
    // The partial file holds no data, or only part of it: it goes, and the output keeps what it held.
    if (m_OutputStream.is_open())
        m_OutputStream.close();
    m_Writer.reset();
    m_TextOutput.Discard();
    if (!m_OutputFile.empty())
        LogNotWritten("Time series simulation", m_OutputFile);
}

bool SimTimeSeries::CalcEigenrays()
{
    SetRunStep("Computing the eigenrays");
    Progress::SetTitle("Eigenrays (Time Series) calculation");
    LogEntryFmt("Calculating eigenrays");
    const std::uint64_t numProj = m_ProjectorArray->NumElem();
    const std::uint64_t numRecv = m_ReceiverArray->NumElem();
    // The projector index runs fastest: with 3 projector elements, receiver 2 and projector 1 use
    // slot 2 * 3 + 1 = 7. The method may run twice, once from GetPingDataSize and again from Run;
    // each slot then gets a fresh table.
    m_Eigenrays.resize(numProj * numRecv);
    for (std::uint64_t r = 0; r < numRecv; ++r)
    {
        for (std::uint64_t p = 0; p < numProj; ++p)
        {
            auto table = std::make_shared<Eigenrays>();
            // The slot and the local pointer share the table, so the rays computed below show up
            // in m_Eigenrays without a second store.
            m_Eigenrays[r * numProj + p] = table;
            const Eigen::Vector3d source = m_ProjectorArray->GetProjector(p)->Position();
            const Eigen::Vector3d receiver = m_ReceiverArray->GetReceiver(r)->Position();
            // One pair without an eigenray ends the run, even when other pairs have some. The size
            // is tested as well because the call can succeed and still leave the table empty.
            if (!m_Propagation->ComputeEigenrays(source, receiver, table.get()) || table->Size() == 0)
            {
                LogErrorFmt("No eigenrays found (are source/receiver too far from each other?) - Time series "
                            "simulation: no eigenray from projector element {} at {} m to receiver element "
                            "{} at {} m "
                            "(platforms.projector.position, platforms.receiver.position, "
                            "sonars.receiver.num_elem_hor, sonars.receiver.elem_spacing_hor, "
                            "sonars.receiver.bearing)",
                            p, PositionText(source.x(), source.y(), source.z()), r,
                            PositionText(receiver.x(), receiver.y(), receiver.z()));
                return false;
            }
            // The name gives the receiver first and then the projector: Eigenrays-2-0.txt is for
            // receiver 2 and projector 0. A file that cannot be written stops the run.
            if (m_bWriteEigenrays && !table->WriteEigenrays(fmt::format("Eigenrays-{}-{}.txt", r, p), false))
                return false;
        }
    }
    LogEntryFmt("Finished calculating eigenrays");
    WarnIfNoArrivalInWindow();
    return true;
}

// Only warns and never stops the run. It is called at the end of CalcEigenrays, when each pair has
// its table.
void SimTimeSeries::WarnIfNoArrivalInWindow() const
{
    if (!m_ReceivedSignals)
        return;
    // The latest arrival before the window opens and the earliest after it closes.
    std::optional<double> before;
    std::optional<double> after;
    for (const std::shared_ptr<Eigenrays>& table : m_Eigenrays)
    {
        if (!table || table->Size() == 0)
            continue;
        for (const SEigenray& ray : (*table)(0, 0, 0))
        {
            const double t = ray.m_TravelTime;
            // A single arrival inside the window, from whichever pair, is enough to end the search
            // without a warning. A negative position means that the time lies outside the window.
            if (m_ReceivedSignals->GetTimePos(t) >= 0)
                return;
            // The first value found on each side starts the comparison through value_or. For a
            // window of 1 s to 2 s and arrivals at 0.4 s, 0.7 s and 2.5 s, `before` ends at 0.7
            // and `after` at 2.5.
            if (t < m_ReceivedSignals->TMin())
                before = std::max(before.value_or(t), t);
            else
                after = std::min(after.value_or(t), t);
        }
    }
    // With no ray in any table there is no time to report, so nothing is logged.
    if (!before && !after)
        return;
    // When arrivals lie on both sides of the window, the late one is named first and the early one
    // is added after a semicolon.
    std::string when;
    if (after)
        when = fmt::format("the first arrives at {:.4g} s, after the window closes", *after);
    if (before)
        when += fmt::format("{}the last arrives at {:.4g} s, before the window opens", after ? "; " : "",
                            *before);
    LogWarningFmt("Time series simulation - no eigenray arrives within the receive window of {:.4g} s to "
                  "{:.4g} s: {}; the output holds no signal from the projector (propagation.range_min, "
                  "propagation.range_max, platforms.projector.position, platforms.receiver.position)",
                  m_ReceivedSignals->TMin(), m_ReceivedSignals->TMax(), when);
}

// The tables are passed in the order CalcEigenrays filled them, one per element pair, so that step
// must have succeeded first.
bool SimTimeSeries::CalcImpulses()
{
    return m_Impulses->Calc(m_Eigenrays);
}

bool SimTimeSeries::FinalizeReceived()
{
    return SimImageBase::FinalizeReceived();
}

// The order is part of the result: gains and phases act on the data before it is basebanded and
// decimated, and the trajectory is recorded before the returns are stored. The chain stops at the
// first step that fails.
bool SimTimeSeries::ProcessReturns()
{
    return ApplyGainsPhases() && BasebandDecimateData() && StoreTrajectory() && StoreReturns();
}

bool SimTimeSeries::StoreTrajectory()
{
    const Eigen::Index k = m_PingCounter;
    const Motion& source = m_ProjectorPlatform->GetMotion();
    const Motion& receiver = m_ReceiverPlatform->GetMotion();
    m_ProjectorMotion.push_back(source);
    m_ReceiverMotion.push_back(receiver);
    // Setup sized both matrices by the ping count, so this is needed when there were too few rows:
    // with none, shot 0 grows them to one row. The conservative resize keeps the rows already
    // filled, and both matrices grow together so that a row index means the same shot in each.
    if (m_SourcePositions.rows() <= k)
    {
        m_SourcePositions.conservativeResize(k + 1,
                                             static_cast<Eigen::Index>(3 * m_ProjectorArray->NumElem() + 1));
        m_ReceiverPositions.conservativeResize(k + 1,
                                               static_cast<Eigen::Index>(3 * m_ReceiverArray->NumElem() + 1));
    }
    // The positions come as a column vector and are turned to fit a row. Both calls use the
    // projector's motion time, so the two arrays' positions in a row belong to the same instant.
    m_SourcePositions.row(k) = GetSrcCurElemPos(source.m_Time).transpose();
    m_ReceiverPositions.row(k) = GetRcvCurElemPos(source.m_Time).transpose();
    const MotionWorld sourceWorld = ConvertMotionToWorld(source);
    const MotionWorld receiverWorld = ConvertMotionToWorld(receiver);
    m_ProjectorMotionWorld.push_back(sourceWorld);
    m_ReceiverMotionWorld.push_back(receiverWorld);
    m_ProjectorTrack.push_back(sourceWorld.m_LatLong);
    m_ReceiverTrack.push_back(receiverWorld.m_LatLong);
    // Each platform's INS records are its world-frame motion, as the imaging engine's are.
    m_ProjectorInsData = m_ProjectorMotionWorld;
    m_ReceiverInsData = m_ReceiverMotionWorld;
    return true;
}

Eigen::VectorXd SimTimeSeries::GetSrcCurElemPos(double t) const
{
    return GetCurElemPos(t, m_ProjectorArray, m_ProjectorPlatform);
}

Eigen::VectorXd SimTimeSeries::GetRcvCurElemPos(double t) const
{
    return GetCurElemPos(t, m_ReceiverArray, m_ReceiverPlatform);
}

// Without a projector vehicle, or when it moves during the ping instead of using stop-and-hop, the
// caller gets an empty matrix although the rows were recorded. GetAllRcvElemPos decides in the
// same way by the receiver's vehicle, so one matrix can be filled and the other empty.
Eigen::MatrixXd SimTimeSeries::GetAllSrcElemPos() const
{
    return m_ProjectorPlatform && m_ProjectorPlatform->IsStopHop() ? m_SourcePositions : Eigen::MatrixXd();
}

Eigen::MatrixXd SimTimeSeries::GetAllRcvElemPos() const
{
    return m_ReceiverPlatform && m_ReceiverPlatform->IsStopHop() ? m_ReceiverPositions : Eigen::MatrixXd();
}

// Gathers the lists that StoreTrajectory extends by one entry per shot; before the first shot they
// are empty. The navigation lists hold the latitude and longitude taken from the world-frame
// motion.
BistaticStaveParams SimTimeSeries::CreateBiStaveParams() const
{
    BistaticStaveParams p;
    p.source_navigation = m_ProjectorTrack;
    p.source_motion = m_ProjectorMotion;
    p.source_motion_world = m_ProjectorMotionWorld;
    p.source_ins_data = m_ProjectorInsData;
    p.receiver_navigation = m_ReceiverTrack;
    p.receiver_motion = m_ReceiverMotion;
    p.receiver_motion_world = m_ReceiverMotionWorld;
    p.receiver_ins_data = m_ReceiverInsData;
    return p;
}

// The first call can be slow, since it may run the whole set-up and trace the eigenrays. The flag
// is cleared only when both have succeeded, so a failed attempt is made again at the next call. On
// failure n is left as it was.
bool SimTimeSeries::GetPingDataSize(std::uint32_t& n)
{
    if (m_bNeedsSetup)
    {
        if (!Setup() || !CalcEigenrays())
            return false;
        m_bNeedsSetup = false;
    }
    if (!m_ReceiverArray)
    {
        LogErrorFmt("Receivers not set in time series simulation");
        return false;
    }
    // Counts samples and not bytes: 32 receiver elements with 500 decimated samples each give
    // 16000.
    n = static_cast<std::uint32_t>(m_ReceiverArray->NumElem() * m_NumDecimated);
    return true;
}

} // namespace talv
