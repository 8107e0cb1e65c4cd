#pragma once
// The root of every simulation engine: the run's shared configuration, the models the common
// set-up builds, the run name, the stop and finished flags and the per-ping durations.

#include "numerics/PhysicalTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talv
{

class Altimetry;
class Bathymetry;
class Signal;
class SignalUser;
enum eSonarSide : std::int32_t;

namespace config
{
class Config;
}
class Bottom;
class FakeGrid;
class Grid;
class HeightMap;
class IBathyMagGen;
class Projector;
class ProjectorArray;
class ReceiverArray;
class Transducer;
class VolumeReverb;
enum class eUnits : int;
namespace prop
{
class Propagation;
}

/// Output kind chosen by the extension of `output.file`.
enum eOutFormat : std::uint32_t
{
    eOutUndetermined = 0,
    eOutNone = 1,
    eOutText = 2,
    eOutJSON = 3,
    eOutHDF5 = 4,
};

class SimBase
{
public:
    /// Stores the configuration, reports its deprecated key names and takes the run name from the
    /// top-level key `name`.
    explicit SimBase(std::shared_ptr<config::Config> config);
    virtual ~SimBase();
    SimBase(const SimBase&) = delete;
    SimBase& operator=(const SimBase&) = delete;

    virtual bool Cleanup() { return true; }
    virtual double EstimateListeningRange(double /*value*/) { return 0.0; }

    /// The first set-up step of every engine: checks the configuration's magic text, creates the
    /// output file's folder, applies the log keys and takes `simulation.name`.
    bool SetupCommon();
    /// Sets the parallel loops' thread count to `wanted`, lowered to what the process's limits leave room for
    /// (os::ThreadRoom), so that starting a thread cannot fail, and starts the threads at once
    /// (os::StartLoopThreads); a lowered count is noted once, with `asks` saying where `wanted` came from
    /// ("calc.num_threads asks 8"). Returns the count in force.
    static int SetThreadsWithin(int wanted, const std::string& asks);
    /// The parallel loops' count of a run that does not read `calc.num_threads`: the process's default
    /// (DefaultThreads), within the process's limits.
    static void SetDefaultThreads();
    /// The process's default thread count, as it was when the program started (os::DefaultLoopThreads): a
    /// thread a CPU the process may run on, or what OMP_NUM_THREADS gives.
    static int DefaultThreads();
    /// DefaultThreads and where it comes from, for a note: "8, one a core", "2, one a CPU it may run on",
    /// "4, from OMP_NUM_THREADS".
    static std::string DefaultThreadsText();
    // Ends a set-up that gave `bSetUp`: names, once per run, the configuration keys the run never
    // used; after a set-up that succeeded, saves the configuration, with the defaults the set-up wrote
    // back, under `config.archive` when that key is set. Returns `bSetUp`, false when the save failed.
    bool FinishSetup(bool bSetUp) const;

    void RequestStop() { m_bStopRequested = true; }
    bool IsFinished() const { return m_bFinished; }
    std::vector<float> PingDurations() const { return m_PingDurations; }
    bool IsImaging() const { return m_SimType == 5; }
    bool IsTimeSeries() const { return m_SimType == 7; }
    /// There is no GPU path: nothing to set up.
    bool SetupUseGpu() { return true; }
    /// Volume reverberation is not available: no model.
    std::shared_ptr<VolumeReverb> SetupVolume() { return nullptr; }

    /// The key's value in `unit`, through ConfigUnitValue; empty when the key gives none.
    std::optional<double> GetUnitValue(const std::string& key, eUnits unit) const;
    /// As above, with `fallback` when the key gives no value.
    double GetUnitValue(const std::string& key, eUnits unit, double fallback) const;
    /// The key's value as a length in metres; empty when the key gives none.
    std::optional<Length> GetLength(const std::string& key) const;

    // Environment and propagation set-up; each logs its own error before giving an empty result.

    /// The sea-floor model of `environment.bottom.model` with its sediment `environment.bottom.type`.
    std::shared_ptr<Bottom> SetupBottom();
    /// The sound-speed profile of the `environment.ssp` keys: dimension 0 (constant speed) or 1.
    bool GetSsp(int& dimension, std::vector<Length>& depths, std::vector<double>& speeds);
    /// GetSsp handed to the grid.
    bool SetupSsp(const std::shared_ptr<Grid>& grid);
    /// The propagation model of `propagation.model` with its fan, range axis, bounce limits, eigenray
    /// limit and attenuation switch (also given to the grid). The flag is not used.
    std::shared_ptr<prop::Propagation> SetupPropagation(bool imaging, const std::shared_ptr<Grid>& grid);
    /// The depth step of `propagation.depth_inc` (1 m when missing, written back).
    bool SetupDepthInc(const std::shared_ptr<prop::Propagation>& propagation);

    // Sonar elements.

    /// The single projector of the ray-trace, eigenray and transmission-loss runs.
    std::shared_ptr<Projector> SetupProjector();
    /// The projector elements of `sonars.projector.model` (array word and element name); empty on
    /// failure. Sizes or beam widths are applied when `setSizes` is true.
    std::vector<std::shared_ptr<Transducer>> CreateProjectors(bool setSizes);
    /// The receiver elements of `sonars.receiver.model`, each given this frequency and bandwidth (Hz).
    std::vector<std::shared_ptr<Transducer>> CreateReceivers(double frequency, double bandwidth,
                                                             bool setSizes);

    const std::string& Name() const { return m_Name; }
    std::uint32_t SimType() const { return m_SimType; }
    const std::shared_ptr<config::Config>& GetConfig() const { return m_Config; }

    // Height fields, transmit signal and sonar arrays of the imaging and time-series runs; each logs
    // its own error before giving an empty result or false, and writes the defaults it uses back
    // into the configuration.

    /// The sea surface of the `environment.surface.altimetry` keys, generated.
    std::shared_ptr<Altimetry> SetupAltimetry();
    /// The sea floor of the `environment.bottom.bathymetry` keys, generated.
    std::shared_ptr<Bathymetry> SetupBathymetry();
    /// The transmit signal of the `sonars.projector` keys (and the receiver's sample frequency),
    /// listening for the given duration; not yet generated.
    virtual std::shared_ptr<Signal> SetupSignal(const Time& listeningDuration);
    /// Centre frequency, bandwidth and sample frequency of the signal.
    bool SetupSignalFreq(Signal* signal);
    /// Samples of a user signal, from its file or from the configuration.
    bool SetupUserSignal(const std::shared_ptr<SignalUser>& signal);
    /// The amplitude window over the signal's pulse.
    bool SetupWindow(const std::shared_ptr<Signal>& signal);
    /// The projector array of the `sonars.projector` keys: elements, array kind, position,
    /// orientation, linear layout, user beam pattern; initialised. It becomes the engine's projector
    /// array as soon as it is made. `setSizes` is handed to the element creation.
    bool SetupProjectorArray(bool setSizes);
    /// The same for the receiver array, at the projector array's frequency and bandwidth; needs the
    /// projector array.
    bool SetupReceiverArray(bool setSizes);
    /// Orientation of one array ("projector" or "receiver") from its side, bearing and depression
    /// keys; the results are left as they were when it gives false.
    bool GetTransAngles(std::string kind, VerAngle& depression, HorAngle& bearing, eSonarSide& side);

protected:
    /// The beam type of `propagation.bellhop.beams` given to a Bellhop model; other models are left alone.
    /// False when a beam type is given that is none of the three.
    bool SetupBellhopBeams(const std::shared_ptr<prop::Propagation>& model);

    std::shared_ptr<config::Config> m_Config;
    std::uint32_t m_SimType = 0;
    std::string m_Name;
    bool m_bNeedsSetup = true;
    std::shared_ptr<IBathyMagGen> m_BathyMagGen;
    std::shared_ptr<HeightMap> m_HeightMap;
    // Read once per ping by the engine while another thread may set them.
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bFinished{false};
    std::vector<float> m_PingDurations;
    std::shared_ptr<Grid> m_Grid;
    std::shared_ptr<ProjectorArray> m_ProjectorArray;
    std::shared_ptr<ReceiverArray> m_ReceiverArray;
};

/// Applies the log keys (`log.file`, `log.show_times`, `log.verbose`, `log.flush`); always true.
bool SetLogParams(const std::shared_ptr<config::Config>& config);

/// The stave output file of `output.file` (or `simulation.output_file`) and its kind by extension;
/// an empty name for "none", for a missing key (after an error entry) and for an unknown extension.
std::pair<std::string, eOutFormat> DetermineOutputFile(const config::Config* config);

/// DetermineOutputFile, with a name the run cannot write refused at set-up: a name of no known kind logs
/// `refusal` (its "{}" the name as given) then the key that gave it, and gives eOutUndetermined, as a
/// missing key does. Unless `bNoneTaken`, "none" is refused as "Output file "none" is not taken: {takes}
/// ({key})", and a missing name as "Output file must be specified in output.file key: {takes}", `takes`
/// saying what the run writes.
std::pair<std::string, eOutFormat> AcceptedOutputFile(const config::Config* config, bool bNoneTaken,
                                                      const char* refusal, const char* takes = "");

} // namespace talv
