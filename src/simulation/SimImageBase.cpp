/*
 * Sets up and carries the part of a sonar simulation shared by its runs: it reads the calculation
 * switches, sizes the received series, and turns them into stored or written stave data ping by
 * ping. SetupReceivedSignals has to come first, because it creates the series, the decimation
 * factor and the decimated sample count that later steps read. Within a ping, data goes from
 * m_ReceivedSignals, where the transmit signal, gains and phases are applied, through
 * BasebandDecimateData into m_ProcessedReturns, and from there to m_Returns or an output stream.
 * m_PingCounter selects the rows a ping fills. Most steps return false after logging the reason,
 * so a caller must stop on false.
 */
#include "simulation/SimImageBase.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Stop.h"
#include "core/SystemReason.h"
#include "core/WriteStream.h"
#include "environment/Bottom.h"
#include "environment/Environment.h"
#include "environment/FakeGrid.h"
#include "environment/Grid.h"
#include "environment/Surface.h"
#include "numerics/Units.h"
#include "output/FilenameCreator.h"
#include "output/JsonText.h"
#include "output/RecordChecks.h"
#include "platform/Arrays.h"
#include "platform/Signal.h"
#include "platform/SignalFinal.h"
#include "propagation/Propagation.h"
#include "simulation/ApplySignal.h"
#include "simulation/Noise.h"
#include "simulation/NoiseData.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"
#include "targets/TargetList.h"

#include <fmt/format.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <sstream>

namespace talv
{

// Leaves the start time as it was given and succeeds whatever the offset or configuration.
bool AdjustStartTime(EpochTimeMs& /*start*/, double /*offset*/, config::Config* /*config*/)
{
    return true;
}

// The configuration pointer is moved into the base, so code added here must read m_Config and not
// the parameter. The target list exists from construction on, which DeleteTargets relies on when
// it calls the list without a null test.
SimImageBase::SimImageBase(std::shared_ptr<config::Config> config)
    : SimBase(std::move(config)), m_TargetList(std::make_shared<targets::TargetList>()),
      m_FilenameCreator(std::make_shared<FilenameCreator>()),
      m_FilenameCreator2(std::make_shared<FilenameCreator>()), m_GeoLocation(std::make_shared<GeoLocation>())
{
}

SimImageBase::~SimImageBase() = default;

// There is no ping data to size at this level, so the answer is zero and still counts as success.
bool SimImageBase::GetPingDataSize(std::uint32_t& n)
{
    n = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Calculation options

namespace
{

// The switch from the first alias holding a boolean; `present` tells whether one did.
std::optional<bool> ReadSwitch(const config::Config& config, std::initializer_list<const char*> keys)
{
    // Aliases are tried in the order given and the first that yields a boolean wins. An alias that
    // yields none is passed over, so a later spelling can still decide; with no hit the caller
    // applies its own default.
    for (const char* key : keys)
        if (auto value = config.GetKeyBool(key))
            return value;
    return std::nullopt;
}

} // namespace

// Without their keys, applying the signal and bottom reverberation are on, while noise and surface
// reverberation are off. Contradictory settings, such as a target given while targets are off,
// bring a warning and do not fail the set-up: the result is that of SetupUseGpu alone.
bool SimImageBase::SetupCalcOptions()
{
    const config::Config* config = m_Config.get();
    std::optional<int> threads = config ? config->GetKeyInt("calc.num_threads") : std::nullopt;
    // The key is taken as an unsigned 32-bit count: a negative value is out of range.
    const std::uint32_t v = threads ? static_cast<std::uint32_t>(*threads) : 0U;
    int wanted = 0;
    std::string asks;
    // A count of 1 to 128 is taken as asked. An absent key or a 0 gives v = 0 and quietly falls
    // back to the default number; 200 falls back too, but with a message, and so does -1, which
    // the conversion to unsigned turns into 4294967295.
    if (v >= 1 && v <= 128)
    {
        wanted = static_cast<int>(v);
        asks = fmt::format("calc.num_threads asks {}", v);
    }
    else
    {
        if (v > 128)
            LogEntryFmt("Thread number out of range");
        wanted = DefaultThreads();
        asks = "calc.num_threads asks all threads: " + DefaultThreadsText();
    }
    // The figure logged is the one SetThreadsWithin returns, not the number wanted. The text in
    // asks tells it where the request came from.
    LogEntryFmt("Setting max number of threads to {}", SetThreadsWithin(wanted, asks));
    // With no configuration the switches below are left at the values they already hold.
    if (!config)
    {
        m_bSpare = false;
        return SetupUseGpu();
    }

    if (auto on = ReadSwitch(*config, {"calc.applysignal", "calc.apply_signal"}))
        m_bApplySignal = *on;
    else
        m_bApplySignal = true;

    if (auto on = ReadSwitch(*config, {"calc.bottomreverb", "calc.bottom_reverb"}))
    {
        m_bCalcBottomReverb = *on;
        if (!*on && config->KeyExists("environment.bottom.bathymetry.model"))
            LogWarningFmt("calc.bottom_reverb key is false, but bathymetry is specified. Turn on if bottom "
                          "reverberation is desired.");
    }
    else
        m_bCalcBottomReverb = true;

    m_bCalcNoise = config->GetKeyBool("calc.noise").value_or(false);

    if (auto on = ReadSwitch(*config, {"calc.surfacereverb", "calc.surface_reverb"}))
    {
        m_bCalcSurfaceReverb = *on;
        if (!*on && GivenUnread(*config, "environment.surface.altimetry.model"))
        {
            LogWarningFmt("calc.surface_reverb key is false, but altimetry is specified. Turn on if surface "
                          "reverberation is desired.");
            config->NoteNotReadBecause(
                "environment.surface.altimetry.model",
                "the sea surface's map is made for its reverberation (calc.surface_reverb "
                "is false)");
        }
    }
    else
        m_bCalcSurfaceReverb = false;

    // Unlike the switches above, this one has no default here: without either key m_bCalcTarget
    // keeps its present value.
    if (auto on = ReadSwitch(*config, {"calc.target", "calc.target_scatter"}))
    {
        m_bCalcTarget = *on;
        if (!*on && (config->KeyExists("targets.target_list") || config->KeyExists("targets.target1") ||
                     config->KeyExists("targets.target")))
            LogWarningFmt(
                "calc.target key is false, but a target is specified. Turn on if target scattering is "
                "desired.");
    }

    m_bSpare = false;
    return SetupUseGpu();
}

// ---------------------------------------------------------------------------------------------
// Small set-up services

void SimImageBase::SetupStartTime()
{
    // The clock value is scaled by 1000 and rounded to the nearest millisecond, so 1.2346 becomes
    // 1235 ms. StorePingTime adds its ping times to this start.
    m_StartTime = EpochTimeMs::FromMs(static_cast<std::int64_t>(std::llround(CurTime() * 1000.0)));
}

// Passes the origin and bearing of the geographic location to the environment. It does nothing,
// and says nothing, while either object is absent, so the environment must have been made before
// the call for the origin to reach it.
void SimImageBase::SetupGeographic()
{
    if (!m_Environment || !m_GeoLocation)
        return;
    const SLatLong origin = m_GeoLocation->Origin();
    m_Environment->SetOriginGeoCoor(Degrees(origin.lat), Degrees(origin.lon), m_GeoLocation->Bearing());
}

// Hands the projector's single frequency to the grid, bottom and surface, and only then
// initialises the fake grid, the bottom and the surface, in that order. The first failure ends the
// chain, leaving the later objects uninitialised. The projector array, grid, bottom, surface and
// propagation must all exist, as they are used without a test.
bool SimImageBase::InitFrequencyTables(FakeGrid& fakeGrid)
{
    const std::vector<double> frequencies{m_ProjectorArray->Frequency()};
    if (!m_Grid->SetFreqVec(frequencies) || !m_Bottom->SetFreq(frequencies) ||
        !m_Surface->SetFreq(frequencies))
        return false;
    return fakeGrid.InitGrid(false, Length(m_Propagation->RangeMax()), Angle(0.0)) && m_Bottom->Init() &&
           m_Surface->Init();
}

// Switches Doppler off whatever the arguments say, in the received signals and, when a transmit
// signal is applied, in the signal too. Called after SetupReceivedSignals, it overrides the
// Doppler choice made there.
bool SimImageBase::SetupDoppler(double /*speed*/, bool /*flag*/)
{
    if (m_bApplySignal && m_Signal)
        m_Signal->SetUseDoppler(false);
    if (m_ReceivedSignals)
        m_ReceivedSignals->SetUseDoppler(false);
    return true;
}

bool SimImageBase::LoadTargets(const std::string& filename)
{
    return m_TargetList && m_TargetList->Load(filename);
}

bool SimImageBase::CheckGeometry()
{
    return m_TargetList && m_TargetList->CheckGeometries();
}

// Removes the targets from both places that hold them: the configuration keys below "targets." and
// the target list. A failure is remembered but does not end the work, so the remaining keys and
// the list are still dealt with before false is returned.
bool SimImageBase::DeleteTargets()
{
    bool ok = true;
    if (m_Config)
    {
        const std::string prefix = "targets.";
        for (const auto& entry : m_Config->GetAllKeys())
        {
            const std::string& key = entry.first;
            if (key.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string rest = key.substr(prefix.size());
            // These settings concern how targets are displayed and checked, not the targets
            // themselves, so they stay. The match is on the beginning of the name, so longer names
            // starting with either word stay as well.
            if (rest.rfind("display_targets", 0) == 0 || rest.rfind("check_geometries", 0) == 0)
                continue;
            // DeleteKey stands before the && so that it is called even after an earlier key has
            // failed; the other way round, the first failure would skip all later deletions.
            ok = m_Config->DeleteKey(key) && ok;
        }
    }
    return m_TargetList->DeleteAllTargets() && ok;
}

// The receiver array decides the count once it exists; otherwise the received series do, and with
// neither the count is 0. Gains, phases and the rows of m_Returns are all sized from this figure.
std::uint64_t SimImageBase::NumReceiverElements() const
{
    if (m_ReceiverArray)
        return m_ReceiverArray->NumElem();
    return m_ReceivedSignals ? m_ReceivedSignals->NumElem() : 0;
}

// ---------------------------------------------------------------------------------------------
// Received signals, basebanding and decimation

double SimImageBase::ReceiveWindowStart() const
{
    // The listening time after the start is two-way (2 (RangeMax - RangeMin) / c), so the window
    // must start at the two-way time of the minimum range as well.
    return m_Propagation ? 2.0 * m_Propagation->TimeMin() : 0.0;
}

// Samples are complex doubles of 16 bytes, counted twice for the two rows. A window of 2 s at
// 50000 Hz has 100000 samples, hence 3200000 bytes per element and 320 MB for 100 elements. The
// sum is done in doubles, so huge inputs give a large figure and no integer overflow.
bool SimImageBase::ReceivedSeriesFit(double duration, double fs, double numElem) const
{
    // The series of every element and its Doppler row, sized before they are allocated.
    const double perElement = std::floor(duration * fs) * 2.0 * sizeof(std::complex<double>);
    return FitsInMemory(
        RunPart(), fmt::format("A listening window of {} s at {} Hz for {} elements", duration, fs, numElem),
        perElement * numElem,
        "sonars.receiver.sample_frequency, propagation.range_max, environment.ssp, "
        "sonars.receiver.num_elem_hor");
}

const char* SimImageBase::RunPart() const
{
    return IsTimeSeries() ? "Time series" : "Imaging simulation";
}

// Opens the partial file that stands in for the named output while it is being written. Whether
// the output may be replaced is asked before anything is created, so a refusal leaves no partial
// file. Binary mode keeps line ends as written on every platform.
bool SimImageBase::OpenTextOutput(const char* part, const std::string& name, talv::OutputFile& file,
                                  WriteStream& out)
{
    if (!OutputReplaceable(name))
        return false;
    file = talv::OutputFile(name);
    // Made while no stop can begin, as every partial file is (CreateUnlessStopped).
    CreateUnlessStopped(
        [&]()
        { out.open(PathFromName(file.PartialName()), std::ios::out | std::ios::trunc | std::ios::binary); });
    if (out.is_open())
        return true;
    LogErrorFmt("{}", RefusedOpenText(fmt::format("{} - Could not open output file {}", part, name),
                                      file.PartialName(), true, out.Error()));
    return false;
}

// Builds the received series and what depends on them, in an order that matters: sample frequency,
// memory check, series, decimation, decimated count, then the object that applies the transmit
// signal. A failure part way leaves the members set up to that point in place.
bool SimImageBase::SetupReceivedSignals(double duration, std::uint64_t numElem, bool useDoppler)
{
    double fs = 0.0;
    // A transmit signal brings its own sample frequency, which takes precedence over the
    // configured one, so that pulse and received series share one rate.
    if (m_Signal)
    {
        fs = m_Signal->SampleFrequency();
    }
    else
    {
        const std::optional<double> given = SampleFrequencyGiven(m_Config.get());
        if (!given)
            return false;
        fs = *given;
    }
    // The negated comparison also catches NaN, for which fs > 0.0 is false; infinity needs the
    // second test. Both must be stopped before the rate is used to size anything.
    if (!(fs > 0.0) || !std::isfinite(fs))
    {
        LogErrorFmt("Sampling frequency not specified (sonars.receiver.sample_frequency)");
        return false;
    }
    // This has to stay ahead of the construction below, which allocates the series.
    if (!ReceivedSeriesFit(duration, fs, static_cast<double>(numElem)))
        return false;
    const std::uint32_t n = SignalLength(duration, fs);
    auto received = std::make_shared<ReceivedSignals>(numElem, n, fs, ReceiveWindowStart());
    // The new series are tested while still held locally, so a failed construction leaves the
    // previous m_ReceivedSignals untouched.
    if (!*received)
        return false;
    m_ReceivedSignals = received;
    m_ReceivedSignals->SetUseDoppler(useDoppler);

    // Needs m_ReceivedSignals to be assigned already, since it reads the sample frequency from
    // there, and must run before the count below, since it sets m_Decimation.
    if (!SetupBasebandDecimation())
        return false;
    // The stored sample count is found by decimating the series of element 0, so at least one
    // element is needed. SizeReturns takes it as the number of columns and StoreReturns refuses a
    // matrix that disagrees with it.
    m_NumDecimated = downsample(m_ReceivedSignals->GetSignal(0), m_Decimation, 0).size();

    m_ApplySignal = std::make_shared<ApplySignal>(m_ReceivedSignals, m_Signal, m_bApplySignal);
    return m_ApplySignal->Init();
}

bool SimImageBase::SetupBasebandDecimation()
{
    const config::Config* config = m_Config.get();
    // A switch given but unreadable is refused here, once, before anything is said of the decimation.
    const std::optional<bool> baseband = BoolKey(config, "sonars.receiver.baseband");
    if (!baseband && !config::NoneGiven(config, {"sonars.receiver.baseband"}))
        return false;
    m_bBaseband = baseband.value_or(false);
    if (m_bBaseband)
        LogEntryFmt("Signal - Output is basebanded");
    else
        LogEntryFmt("Signal - Output is not basebanded");

    // Starting from 1 means that the early returns below leave the output undecimated, and that a
    // factor from a previous set-up does not linger.
    m_Decimation = 1;
    // A factor given must be a whole number of at least 1, whether or not the output is basebanded.
    std::optional<int> d;
    const std::string decimateKey =
        KeyGiven(config, {"sonars.receiver.decimate", "sonars.receiver.decimation"});
    if (!ReadCountKey(config, decimateKey, 1, "Signal", "Decimation factor", d))
        return false;
    // Only basebanded staves are decimated: a factor given for passband staves is said to be left unused.
    if (d && *d > 1 && !m_bBaseband)
        LogWarningFmt("Signal - Decimation factor {} is not applied: the output is not basebanded ({}, "
                      "sonars.receiver.baseband)",
                      *d, decimateKey);
    if (!d || !m_bBaseband)
        return true;

    // The rate is that of the series before decimation: 100000 Hz with a factor of 4 is reported
    // as 25 kHz.
    const double fs = m_ReceivedSignals->SampleFrequency();
    LogEntryFmt("Decimating output by {}x for final Fs = {} kHz", *d, fs / *d / 1000.0);
    m_Decimation = static_cast<std::uint32_t>(*d);
    if (m_Decimation > 1 && !m_bApplySignal)
    {
        LogErrorFmt(
            "Cannot decimate output data if a transmit signal is not applied (set calc.apply_signal to "
            "true instead)");
        return false;
    }
    // Decimation keeps every D-th sample without a filter: below the signal's bandwidth the
    // basebanded samples alias.
    if (m_Decimation > 1 && m_Signal && fs / m_Decimation < m_Signal->Bandwidth())
    {
        // With fs = 100000 Hz and a bandwidth of 30000 Hz, a factor of 3 leaves about 33333 Hz and
        // passes, while 4 leaves 25000 Hz and is refused. A rate equal to the bandwidth passes.
        LogErrorFmt(
            "Signal - Decimating by {} gives a sample frequency of {} Hz, below the signal bandwidth of {} "
            "Hz (sonars.receiver.decimate, sonars.receiver.sample_frequency, sonars.projector.bandwidth)",
            m_Decimation, fs / m_Decimation, m_Signal->Bandwidth());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Gains and phases

bool SimImageBase::SetupGainsPhases()
{
    // Both lists must have one entry per receiver element, so the receiver array or the received
    // series must exist before this is called. With neither, n is 0 and a list with entries is
    // refused.
    const std::uint64_t n = NumReceiverElements();
    const config::Config* config = m_Config.get();
    // Both flags are cleared first so that ApplyGainsPhases does not act on lists from a previous
    // set-up when the keys are no longer given.
    m_bGainsGiven = false;
    m_bPhasesGiven = false;

    auto gains = config ? config->GetKeyFloatVector("sonars.receiver.gains") : std::nullopt;
    if (gains)
    {
        if (gains->size() != n)
        {
            LogErrorFmt("Receiver gains array length must be the {} (the number of elements); {} given "
                        "(sonars.receiver.gains)",
                        n, gains->size());
            return false;
        }
        for (std::size_t i = 0; i < gains->size(); ++i)
        {
            const double g = (*gains)[i];
            // Written as a negated range test so that NaN is refused too. The bounds 0 and 1 are
            // themselves allowed, so a gain can silence or weaken an element but not amplify it.
            if (!(g >= 0.0 && g <= 1.0))
            {
                LogErrorFmt(
                    "Receiver gain entry #{} is invalid ({}). This must be in [0,1] (sonars.receiver.gains).",
                    i + 1, g);
                return false;
            }
        }
        m_Gains = *gains;
        m_bGainsGiven = true;
        LogEntryFmt("Using modified receiver gains");
    }
    else
        m_Gains.assign(n, 1.0);

    auto phases = config ? config->GetKeyFloatVector("sonars.receiver.phases") : std::nullopt;
    if (phases)
    {
        if (phases->size() != n)
        {
            LogErrorFmt("Receiver phases array length must be the {} (the number of elements); {} given "
                        "(sonars.receiver.phases)",
                        n, phases->size());
            return false;
        }
        for (std::size_t i = 0; i < phases->size(); ++i)
        {
            // A phase is taken modulo a turn: one turn either way holds every offset, and a value far
            // beyond it is a slip, not a phase.
            const double phase = (*phases)[i];
            if (!(std::abs(phase) <= kMaxReceiverPhaseDeg))
            {
                LogErrorFmt(
                    "Receiver phase entry #{} is invalid ({}). This must be a finite angle from -{} to "
                    "{} degrees (sonars.receiver.phases).",
                    i + 1, phase, kMaxReceiverPhaseDeg, kMaxReceiverPhaseDeg);
                return false;
            }
        }
        // The whole list has passed the check by now, so m_Phases is not left half filled by a bad
        // entry. Degrees become radians here: 90 is stored as about 1.5708.
        m_Phases.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_Phases[i] = (*phases)[i] * 0.017453292519943295;
        m_bPhasesGiven = true;
        LogEntryFmt("Using modified receiver phases");
    }
    else
        m_Phases.assign(n, 0.0);
    return true;
}

// Changes the received series in place, so a second call on the same data would apply gains and
// phases twice. It must run before BasebandDecimateData, which copies from these series. With
// neither list given, the pass over the data is skipped.
bool SimImageBase::ApplyGainsPhases()
{
    if ((!m_bGainsGiven && !m_bPhasesGiven) || !m_ReceivedSignals)
        return true;
    ReceivedSignals& received = *m_ReceivedSignals;
    const auto numElem = static_cast<std::int64_t>(
        std::min<std::uint64_t>(received.NumElem(), std::max(m_Gains.size(), m_Phases.size())));
    const bool gains = m_bGainsGiven;
    const bool phases = m_bPhasesGiven;
#pragma omp parallel for schedule(static)
    // An iteration works on the series of its own element alone, so the threads need no lock.
    for (std::int64_t e = 0; e < numElem; ++e)
    {
        auto& series = received.GetSignal(static_cast<std::uint64_t>(e));
        const double g = gains ? m_Gains[static_cast<std::size_t>(e)] : 1.0;
        const double phi = phases ? m_Phases[static_cast<std::size_t>(e)] : 0.0;
        for (auto& p : series)
        {
            if (gains)
                p *= g;
            if (phases)
            {
                // Magnitude and angle are both taken before p is overwritten, since the new real
                // and imaginary parts need them both. The gain is already in m: a sample (4, 0)
                // with gain 0.5 and phase 90 degrees becomes (0, 2), up to rounding.
                const double m = std::abs(p);
                const double theta = std::atan2(p.imag(), p.real());
                p = {m * std::cos(theta + phi), m * std::sin(theta + phi)};
            }
        }
    }
    return true;
}

// Fills m_ProcessedReturns from the received series, which stay as they are. Storing and writing
// read m_ProcessedReturns, so this must have run for the current ping before either.
bool SimImageBase::BasebandDecimateData()
{
    if (!m_ReceivedSignals)
        return true;
    const std::uint64_t numElem = m_ReceivedSignals->NumElem();
    m_ProcessedReturns.resize(numElem);
    const double fs = m_ReceivedSignals->SampleFrequency();
    const double fc = m_ProjectorArray ? m_ProjectorArray->Frequency() : 0.0;
    const std::uint64_t step = m_Decimation <= 1 ? 1 : m_Decimation;
    const bool baseband = m_bBaseband;
    // Only the kept samples are shifted to baseband (sample n times exp(-i 2 pi fc n / fs), the phase
    // referred to sample 0); the buffers keep their capacity from ping to ping.
#pragma omp parallel for schedule(static)
    for (std::int64_t e = 0; e < static_cast<std::int64_t>(numElem); ++e)
    {
        const auto& series = m_ReceivedSignals->GetSignal(static_cast<std::uint64_t>(e));
        auto& r = m_ProcessedReturns[static_cast<std::size_t>(e)];
        if (!baseband)
        {
            // Passband staves are copied whole: decimation applies to basebanded output alone.
            r.assign(series.begin(), series.end());
            continue;
        }
        // Rounded up, because sample 0 is kept and a last incomplete step still contributes its
        // first sample: 10 samples with a step of 4 give (10 + 3) / 4 = 3, namely samples 0, 4 and
        // 8.
        const std::size_t count = (series.size() + step - 1) / step;
        r.resize(count);
        for (std::size_t k = 0; k < count; ++k)
        {
            const std::size_t n = k * step;
            // The angle uses the index n in the full series together with the undecimated rate;
            // using k would make the shift too slow by the factor step. With fc = 25000 Hz and fs
            // = 100000 Hz, sample 1 turns by -pi/2 and sample 4 by a full turn.
            const double a = -1.0 * 2.0 * std::numbers::pi * fc * static_cast<double>(n) / fs;
            r[k] = series[n] * std::complex<double>(std::cos(a), std::sin(a));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Per-ping hooks

bool SimImageBase::ApplyTransmitSignal()
{
    // Before SetupReceivedSignals has made m_ApplySignal there is nothing to apply, and the hook
    // succeeds without doing anything. FinalizeReceived follows the same rule.
    return m_ApplySignal ? m_ApplySignal->Apply() : true;
}

bool SimImageBase::FinalizeReceived()
{
    return m_ApplySignal ? m_ApplySignal->Finalize() : true;
}

bool SimImageBase::CalcNoise()
{
    if (!m_bCalcNoise)
        return true;
    if (m_Noise)
        return m_Noise->CreateNoise();
    // Noise is switched on but no noise model has been made for the run: refuse rather than
    // silently leaving the returns noise-free.
    LogErrorFmt("Noise - Noise is enabled but no noise model has been set up");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Per-ping storage

void SimImageBase::StorePingTime(double t)
{
    // One entry is added to both lists per call, so the same index in m_PingTimes and
    // m_PingClockTimes means the same ping.
    m_PingTimes.emplace_back(t);
    // A time beyond the records' bound is refused with the records when they are written; the clock
    // keeps the start rather than convert it past the 64-bit range.
    const double ms = std::abs(t) <= kMaxRecordSeconds ? t * 1000.0 + m_StartTime.ms() : m_StartTime.ms();
    // Fractions of a millisecond are dropped, not rounded: a start of 1000 ms and t = 1.2345 s
    // give 2234.5 and store 2234. A NaN time fails the bound test above and so stores the start.
    m_PingClockTimes.push_back(EpochTimeMs::FromMs(static_cast<std::int64_t>(std::trunc(ms))));
}

// Makes an all-zero matrix with one row per ping and element and one column per decimated sample,
// discarding what was stored. m_NumDecimated must be known by then.
void SimImageBase::SizeReturns(std::uint64_t maxPings)
{
    const auto rows = static_cast<Eigen::Index>(maxPings * NumReceiverElements());
    m_Returns.setZero(rows, static_cast<Eigen::Index>(m_NumDecimated));
}

// Takes the sizes from the arrays and series as built, in doubles, so that the products in
// RecordsFitInMemory cannot wrap round as integers would.
SRunSizes SimImageBase::BuiltSizes(double pings) const
{
    return {pings, m_ProjectorArray ? static_cast<double>(m_ProjectorArray->NumElem()) : 0.0,
            static_cast<double>(NumReceiverElements()), static_cast<double>(m_NumDecimated)};
}

bool SimImageBase::RecordsFitInMemory(const char* part, const SRunSizes& sizes, bool storeStaves,
                                      double extraBytes, const std::string& extraWhat,
                                      const std::string& pingKey, const std::string& keys,
                                      bool sayFigure) const
{
    const double pings = sizes.m_Pings;
    const double elements = sizes.m_Receivers;
    const double projectors = sizes.m_Projectors;
    const double samples = sizes.m_Samples;
    // Three doubles per projector and receiver element plus two more are counted for a ping. With
    // 1 projector, 32 receivers and 1000 pings that is 3 x 33 + 2 = 101 doubles, or 808 bytes a
    // ping and 808000 bytes in all.
    double bytes = pings * (3.0 * (projectors + elements) + 2.0) * sizeof(double) + extraBytes;
    std::string what = fmt::format("The trajectory records of {} ping{}", pings, pings == 1.0 ? "" : "s");
    std::string named = pingKey + ", sonars.projector.num_elem_hor, sonars.receiver.num_elem_hor";
    if (storeStaves)
    {
        // The stave store is added to the record bytes, whereas the description is replaced by the
        // store's own. The keys are extended, so the message names all the settings that drive the
        // total.
        bytes += StoreBytes(pings * elements, samples);
        what = fmt::format("The stave store of {} ping{} x {} element{} x {} sample{}", pings,
                           pings == 1.0 ? "" : "s", elements, elements == 1.0 ? "" : "s", samples,
                           samples == 1.0 ? "" : "s");
        named += ", sonars.receiver.sample_frequency, propagation.range_min, propagation.range_max, "
                 "sonars.receiver.decimate";
    }
    if (!extraWhat.empty())
        what += " with " + extraWhat;
    if (!keys.empty())
        named += ", " + keys;
    return FitsInMemory(part, what, bytes, named, sayFigure);
}

// Grows the matrix and does not shrink it, so pings already stored survive.
void SimImageBase::ResizeReturns(std::uint64_t pings)
{
    const auto rows = static_cast<Eigen::Index>(pings * NumReceiverElements());
    const Eigen::Index old = m_Returns.rows();
    if (old >= rows)
        return;
    // The conservative resize keeps the old rows but leaves the new ones uninitialised, which is
    // why they are zeroed right after.
    m_Returns.conservativeResize(rows, m_Returns.cols());
    m_Returns.bottomRows(rows - old).setZero();
}

// Copies the processed returns of the current ping into its block of rows. It succeeds without
// doing anything when returns are not to be kept.
bool SimImageBase::StoreReturns()
{
    if (!m_bStoreReturns)
        return true;
    if (static_cast<std::uint64_t>(m_Returns.cols()) != m_NumDecimated)
    {
        LogErrorFmt("Stored returns matrix has invalid dimensions");
        return false;
    }
    const std::uint64_t numElem = NumReceiverElements();
    // m_PingCounter counts from 0, so the ping being stored needs one more block than its value.
    ResizeReturns(static_cast<std::uint64_t>(m_PingCounter) + 1);
    for (std::uint64_t e = 0; e < numElem && e < m_ProcessedReturns.size(); ++e)
    {
        const auto& r = m_ProcessedReturns[e];
        // Rows are grouped by ping and then by element: with 32 elements, element 5 of ping 2 goes
        // to row 2 x 32 + 5 = 69.
        const auto row = static_cast<Eigen::Index>(m_PingCounter * numElem + e);
        // A series longer than the matrix is cut off at the last column; a shorter one leaves the
        // rest of its row unchanged, which is zero in a newly made row.
        const auto cols = std::min<Eigen::Index>(static_cast<Eigen::Index>(r.size()), m_Returns.cols());
        for (Eigen::Index c = 0; c < cols; ++c)
            m_Returns(row, c) = r[static_cast<std::size_t>(c)];
    }
    return true;
}

// Turns a position and attitude in the local frame into latitude, longitude, depth and heading.
// Depth is the z coordinate, so z grows downwards, and roll and pitch change sign. Without a
// geographic location the yaw is passed on as the heading.
MotionWorld SimImageBase::ConvertMotionToWorld(const Motion& m) const
{
    MotionWorld w;
    const Dof& d = m.m_Dof;
    w.m_Time = m.m_Time;
    w.m_LatLong = m_GeoLocation ? m_GeoLocation->ToWorld(d.m_Pos.x(), d.m_Pos.y()) : SLatLong{};
    w.m_Depth = d.m_Pos.z();
    const double depth = m_Environment ? m_Environment->WaterDepth(d.m_Pos.x(), d.m_Pos.y()) : 0.0;
    // Height above the bottom at this horizontal position: z = 20 in water 100 deep gives 80.
    // Without an environment the water depth counts as 0 and the result is -z.
    w.m_Altitude = depth - d.m_Pos.z();
    w.m_Roll = -d.m_Roll;
    w.m_Pitch = -d.m_Pitch;
    w.m_Heading = m_GeoLocation ? m_GeoLocation->ToHeading(d.m_Yaw) : d.m_Yaw;
    w.m_Speed = m.m_Speed;
    return w;
}

// When no rate is given the navigation data are the world motions already held. Otherwise the
// local motion is resampled at m_InsInterval and each sample converted, so ins can differ in
// length from m_MotionWorld. The time list is left untouched.
void SimImageBase::GenInsData(const std::shared_ptr<Platform>& /*platform*/, std::vector<MotionWorld>& ins,
                              std::vector<EpochTimeMs>& /*insTimes*/) const
{
    if (!m_bInsRateGiven)
    {
        ins = m_MotionWorld;
        return;
    }
    const std::vector<Motion> samples = SampleMotions(m_Motion, m_InsInterval);
    ins.clear();
    ins.reserve(samples.size());
    for (const Motion& m : samples)
        ins.push_back(ConvertMotionToWorld(m));
}

// ---------------------------------------------------------------------------------------------
// Text output

bool SimImageBase::ProcessedReturnsFinite(const char* part, std::ostream* out, const std::string& file) const
{
    // The whole ping is examined before the verdict, so a caller that checks first writes none of
    // it if one value is NaN or infinite. A null out is allowed: the cast further down then finds
    // no stream to close.
    const bool finite =
        std::all_of(m_ProcessedReturns.begin(), m_ProcessedReturns.end(),
                    [](const Samples& r)
                    {
                        return std::all_of(r.begin(), r.end(),
                                           [](const std::complex<double>& s)
                                           { return std::isfinite(s.real()) && std::isfinite(s.imag()); });
                    });
    if (finite)
        return true;
    LogErrorFmt("{} - ping {} gives stave values that are not finite numbers; nothing of it is written{}",
                part, m_PingCounter + 1,
                file.empty() ? std::string() : fmt::format(" and {} is not replaced", file));
    // The stream writes a partial file, removed with the failed run; an earlier file stays.
    if (auto* stream = dynamic_cast<WriteStream*>(out))
        stream->close();
    return false;
}

bool SimImageBase::WriteReturns(std::ostream& out, eOutFormat format, const std::string& name) const
{
    // Other formats are not written here, and count as success.
    if (format != eOutText && format != eOutJSON)
        return true;
    for (const auto& r : m_ProcessedReturns)
    {
        if (format == eOutText)
        {
            // Text output has one sample per line, real part then imaginary part. Elements follow
            // one another with nothing between them, so a reader needs the sample count to
            // separate them.
            for (const auto& s : r)
                out << s.real() << ' ' << s.imag() << '\n';
        }
        else
        {
            // A value that is not finite is written null, which keeps the file valid JSON.
            std::string line = "    [ ";
            for (std::size_t i = 0; i < r.size(); ++i)
            {
                if (i > 0)
                    line += ", ";
                line += JsonGeneral(r[i].real(), 13) + ',' + JsonGeneral(r[i].imag(), 13);
            }
            line += " ],\n";
            // One array per element, alternating real and imaginary values. Each row ends in a
            // comma, the last included, so whatever the caller writes next must be a further JSON
            // value.
            out << line;
        }
    }
    // Flushed here so that a full or failing device shows in the stream's state now, not at close.
    out.flush();
    if (!out.good())
    {
        // Only a WriteStream can report the error behind the failure; for other streams the code
        // passed on is 0.
        const auto* stream = dynamic_cast<const WriteStream*>(&out);
        LogErrorFmt("{}",
                    RefusedText(fmt::format("Writing returns - Could not write the processed returns to the "
                                            "output file{}{}",
                                            name.empty() ? "" : " ", name),
                                stream != nullptr ? stream->Error() : 0));
        return false;
    }
    return true;
}

bool SimImageBase::PulseOutputFits(eOutFormat kind) const
{
    // HDF5 and JSON results carry the applied pulse as the staves hold it: basebanded and decimated.
    const bool bCarried = kind == eOutHDF5 || kind == eOutJSON;
    // Other output kinds pass without the pulse being examined.
    return !bCarried || PulseDecimates();
}

bool SimImageBase::PulseDecimates() const
{
    // Without an applied signal there is no pulse to decimate, so the answer is true; otherwise
    // the signal is tested against the factor chosen in SetupBasebandDecimation.
    return !m_bApplySignal || !m_Signal || FinalSignalDecimates(*m_Signal, m_Decimation);
}

// Writes the "signal" and "times" members as a fragment without enclosing braces, which the caller
// has to supply. The pulse is put through the same basebanding and decimation as the staves, so
// the two can be compared sample by sample.
bool SimImageBase::WriteSignal(std::ostream& out) const
{
    if (!out.good() || !m_Signal)
    {
        LogErrorFmt("Writing signal input parameters invalid");
        return false;
    }
    const FinalSignal final = CreateFinalSignal(m_Signal.get(), true, m_bBaseband, m_Decimation);
    if (final.first.empty() || final.second.empty())
    {
        LogErrorFmt("Signal has not been initialized");
        return false;
    }
    // The text is collected first and sent to the stream in one piece. A true result means it was
    // handed over; whether it reached the device is for the stream's state to tell.
    std::ostringstream text;
    text << "    \"signal\":\n    [\n      ";
    for (std::size_t i = 0; i < final.first.size(); ++i)
    {
        if (i > 0)
            text << ", ";
        text << JsonGeneral(final.first[i].real(), 6) << ',' << JsonGeneral(final.first[i].imag(), 6);
    }
    text << "\n    ],\n    \"times\":\n    [\n      ";
    for (std::size_t i = 0; i < final.second.size(); ++i)
    {
        if (i > 0)
            text << ", ";
        text << JsonGeneral(final.second[i], 6);
    }
    text << "\n    ]\n";
    out << text.str();
    return true;
}

// Having no applied signal, no configuration or no file name means that no file was asked for, and
// is a success.
bool SimImageBase::WriteSignalFile()
{
    if (!m_bApplySignal || !m_Config)
        return true;
    const auto name = m_Config->GetKeyString("sonars.projector.signal_output_file");
    if (!name || name->empty())
        return true;
    LogEntryFmt("Writing signal to output file {}", *name);
    // Written at the receiver's sample frequency, before any decimation of the staves: the rate a user
    // signal is read back at, so that the file can be handed on as one.
    return WriteSignalToFile(m_Signal, *name, true, m_bBaseband, 1);
}

// ---------------------------------------------------------------------------------------------
// Noise set-up

bool SimImageBase::SetupNoise()
{
    if (!m_Config)
    {
        LogErrorFmt("Noise - No configuration for the noise set-up");
        return false;
    }
    // The leading qualification is needed: inside this member the plain name would find the member
    // itself and not the free function. The noise model placed in m_Noise is the one CalcNoise
    // uses.
    return ::talv::SetupNoise(m_bCalcNoise, *m_Config, m_Propagation, m_Grid, m_ReceiverArray,
                              m_ReceivedSignals, m_Noise);
}

// ---------------------------------------------------------------------------------------------
// Stave parameters: a snapshot of the run at the moment of writing

StaveParams SimImageBase::CreateStaveParams(const Length& length, const Eigen::MatrixXd& sourcePositions,
                                            const Eigen::MatrixXd& receiverPositions)
{
    // Parts that do not exist yet yield zeros or empty values instead of a failure, so a snapshot
    // can be taken at an early stage of the run.
    StaveParams p;
    if (m_Environment)
    {
        // The water depth is taken below the first motion sample, or at the local origin when
        // there is no motion yet; it is not followed along the track.
        const double x = m_Motion.empty() ? 0.0 : m_Motion.front().m_Dof.m_Pos.x();
        const double y = m_Motion.empty() ? 0.0 : m_Motion.front().m_Dof.m_Pos.y();
        p.m_WaterDepth = m_Environment->WaterDepth(x, y);
    }
    p.m_Name = m_Name;
    p.m_ConfigFilename = m_Config ? m_Config->GetFilename() : std::string();
    p.m_SoundSpeed = m_Grid ? m_Grid->MeanSoundSpeed() : 0.0;
    // Called before the shared fields below, so those are set last and win over anything written
    // to them here.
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
    // The rate of the samples as delivered: 100000 Hz with a factor of 4 gives 25000 Hz. A factor
    // of 0 is treated as 1, which avoids a division by zero.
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
    // These are the absolute clock times, not the times in seconds that the simulation keeps in
    // its own m_PingTimes.
    p.m_PingTimes = m_PingClockTimes;
    return p;
}

} // namespace talv
