#pragma once
// The common base of the ping-by-ping engines (imaging and time series): the environment models and
// the platform, one ping's received signals and the transmit-signal application, the calculation
// switches, receiver gains and phases, basebanding and decimation, the per-ping bookkeeping (ping
// times, trajectory, navigation and INS records, the stave matrix) and the services that set these
// up and use them. The engines own the ping loop and decide when each service runs.

#include "core/DateTime.h"
#include "core/OutputFile.h"
#include "core/WriteStream.h"
#include "numerics/GeoLocation.h"
#include "numerics/PhysicalTypes.h"
#include "output/StaveParams.h"
#include "platform/Pose.h"
#include "simulation/SimBase.h"

#include <Eigen/Core>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

namespace prop
{
class Propagation;
}
namespace targets
{
class TargetList;
}
class ApplySignal;
class Bottom;
class Environment;
class FakeGrid;
class FilenameCreator;
class LinearMotionController;
class Noise;
class Platform;
class ReceivedSignals;
class Signal;
class Surface;

/// The sizes a run's records, stave store and image follow from: pings, elements of each array and
/// the decimated samples of one element's series.
struct SRunSizes
{
    double m_Pings = 0.0;
    double m_Projectors = 0.0;
    double m_Receivers = 0.0;
    double m_Samples = 0.0;
};

/// Every step-th value of v from offset on (ceil((|v| - offset) / step) values); a copy of the whole
/// of v for a step of 1 (or 0).
template <typename Vector> Vector downsample(const Vector& v, std::uint64_t step, std::uint64_t offset)
{
    if (step <= 1)
        return v;
    const auto size = static_cast<std::uint64_t>(v.size());
    if (offset >= size)
        return Vector();
    const std::uint64_t count = (size - offset + step - 1) / step;
    Vector out(count);
    for (std::uint64_t k = 0; k < count; ++k)
        out[k] = v[offset + k * step];
    return out;
}

/// Start-time adjustment hook of the engines; changes nothing.
bool AdjustStartTime(EpochTimeMs& start, double offset, config::Config* config);

class SimImageBase : public SimBase
{
public:
    using Samples = std::vector<std::complex<double>>;

    explicit SimImageBase(std::shared_ptr<config::Config> config);
    ~SimImageBase() override;

    virtual bool Setup() = 0;
    virtual bool Run() = 0;
    /// Samples per ping of the engine's output; 0 here.
    virtual bool GetPingDataSize(std::uint32_t& n);
    /// A snapshot of the run for the stave writers and the post-processing.
    virtual StaveParams CreateStaveParams(const Length& length, const Eigen::MatrixXd& sourcePositions,
                                          const Eigen::MatrixXd& receiverPositions);

    // --- Set-up services ---------------------------------------------------------------------
    /// Thread count and the five calculation switches of the `calc` group.
    bool SetupCalcOptions();
    /// Start time := now.
    void SetupStartTime();
    /// Hands the geographic origin to the environment.
    void SetupGeographic();
    /// Per-element receiver gains (in [0, 1]) and phases (degrees in the configuration).
    bool SetupGainsPhases();
    /// The received signals for `duration` s of listening on `numElem` elements, the baseband and
    /// decimation settings and the transmit-signal application.
    bool SetupReceivedSignals(double duration, std::uint64_t numElem, bool useDoppler);
    /// The transmit frequency handed to the grid and the boundary models, then `fakeGrid` laid out to
    /// the propagation range and the boundary models initialised. False at the first that fails.
    bool InitFrequencyTables(FakeGrid& fakeGrid);
    /// Doppler is off everywhere, whatever the arguments.
    bool SetupDoppler(double speed, bool flag);
    /// Writes the transmit signal to `sonars.projector.signal_output_file` when one is named.
    bool WriteSignalFile();
    /// The run's noise model (none with noise off): file noise or synthesised noise on the run's
    /// propagation model, grid, receiver array and received signals, seeded and with its spectra.
    bool SetupNoise();
    /// Deletes the `targets.` keys (but the display and geometry-check switches).
    bool DeleteTargets();
    /// Loads the targets of a target-list file into the run's target list.
    bool LoadTargets(const std::string& filename);
    /// The geometry checks of every target of the run.
    bool CheckGeometry();
    /// Shows every target in its own window of the "OpenGL" display, one after the other; returns
    /// once the user has closed them (at once when no window can be made).
    bool DisplayTargets();

    /// The platform of a configuration key group (Vehicle or stationary, with its motion and ping
    /// controllers); empty after an error entry.
    std::shared_ptr<Platform> CreatePlatform(const std::string& model, const std::string& prefix,
                                             double waterDepth, bool timeSeries);
    /// The imaging engine's vehicle from the `platforms.` keys with its arrays and hull.
    bool SetupVehicle(double waterDepth);
    /// Mounts the arrays the platform carries at their positions as set up (`sonars.*.position`, an
    /// offset on the platform). Called before the platform's Init places them.
    static void MountArrays(Platform& platform);
    /// True when every array the platform carries lies in the water column at the first pose;
    /// otherwise the error naming the array's offset key and the platform's placing keys.
    bool ArraysInWater(const Platform& platform, const std::string& prefix, double waterDepth) const;
    /// The deepest a platform or array may be: the water depth given, or the grid's deepest floor.
    double FloorDepth(double waterDepth) const;
    /// Checks `platforms.sas_overlap` and writes the ping spacing it implies.
    bool SetupCheckOverlapKey();
    /// Says that a program drives this engine from outside, placing the platform before each ping
    /// (SetPlatformPosition): only then may a "User Path" motion leave its path to it (`path_api`).
    void SetOutsideDriver(bool driven) { m_bOutsideDriver = driven; }
    /// True unless `platform` follows a user path left to an outside driver (`path_api`, neither `path`
    /// nor `path_file`) and none drives the run; then the error naming the key: the run would ping at a
    /// default place, not along a path.
    bool PathHasDriver(const Platform& platform, const std::string& prefix) const;
    /// Places the platform for the next ping (outside drivers).
    bool SetPlatformPosition(double x, double y, double z, const Angle& roll, const Angle& pitch,
                             const Angle& yaw, double speed);
    bool SetPlatformEarthPosition(double latitude, double longitude, double depth, const Angle& roll,
                                  const Angle& pitch, const Angle& heading, double speed);
    /// Warns once per process when the platform's motion kind suits outside drivers badly.
    void CheckMotionControllerType(const std::shared_ptr<Platform>& platform);

    // --- Per-ping hooks ----------------------------------------------------------------------
    bool ApplyTransmitSignal();
    bool FinalizeReceived();
    /// Adds the noise of the run's noise model when noise is on.
    bool CalcNoise();
    bool CollateGpuReturns() { return true; }
    bool CollateMpiReturns() { return true; }
    /// Scales every element's series by its gain and turns it by its phase, as configured.
    bool ApplyGainsPhases();
    /// The processed returns: each element's series basebanded and decimated, or a copy.
    bool BasebandDecimateData();
    /// Appends the ping's run time and wall-clock time.
    void StorePingTime(double t);
    /// Sizes the stave matrix to `maxPings` pings of every receiver element by the decimated count,
    /// all zero.
    void SizeReturns(std::uint64_t maxPings);
    /// True when the received series of `numElem` elements over `duration` s at `fs` Hz, with their
    /// Doppler rows, fit the run's memory bound; otherwise the error of RunPart naming the keys.
    bool ReceivedSeriesFit(double duration, double fs, double numElem) const;
    /// The part this run's messages name: "Time series" for a time series, else "Imaging simulation".
    const char* RunPart() const;
    /// Opens `out` on the partial file of the text or JSON output `name` (`file` keeps it: written
    /// aside, moved into place when complete), binary and from empty, once an earlier output of that
    /// name may be replaced. False after the error "{part} - Could not open output file {name}: {the
    /// system's reason}".
    static bool OpenTextOutput(const char* part, const std::string& name, talv::OutputFile& file,
                               WriteStream& out);
    /// The sizes of the run as set up, for `pings` pings.
    SRunSizes BuiltSizes(double pings) const;
    /// True when what the run sizes by its ping count fits the run's memory bound: the trajectory
    /// records of every ping (one row of element positions per ping for each array), the stave store
    /// of every ping when `storeStaves`, and `extraBytes` more (what is alive beside the store at the
    /// run's largest moment, named "with {extraWhat}" when that is not empty). Otherwise the error of `part`
    /// naming the keys that make the total, `keys` after the ping, element and sample keys. With `sayFigure`
    /// the total is logged when it fits.
    bool RecordsFitInMemory(const char* part, const SRunSizes& sizes, bool storeStaves, double extraBytes,
                            const std::string& extraWhat, const std::string& pingKey, const std::string& keys,
                            bool sayFigure = false) const;
    /// Grows the stave matrix to `pings` pings of every receiver element; new rows are zero.
    void ResizeReturns(std::uint64_t pings);
    /// Copies the processed returns into the ping counter's rows of the stave matrix.
    bool StoreReturns();
    MotionWorld ConvertMotionToWorld(const Motion& m) const;
    /// The INS records of the stored pings: their world-frame motion one a ping, or, with
    /// `platforms.ins_rate`, the track sampled at that rate from the first ping to the last.
    void GenInsData(const std::shared_ptr<Platform>& platform, std::vector<MotionWorld>& ins,
                    std::vector<EpochTimeMs>& insTimes) const;
    /// Appends the processed returns as text (2) or JSON rows (3); false after an error entry when
    /// the stream is bad afterwards, naming the file `name` (when given) and, for a WriteStream, the
    /// system's reason.
    bool WriteReturns(std::ostream& out, eOutFormat format, const std::string& name = {}) const;
    /// True when every processed return of the ping is a finite number. Otherwise logs "{part} - ping
    /// {n} gives stave values that are not finite numbers ...", closes `out` and removes `file` (the
    /// output so far, which must not pass for a result), and gives false.
    bool ProcessedReturnsFinite(const char* part, std::ostream* out, const std::string& file) const;
    /// The transmit signal as the `signal` and `times` members of the JSON output header.
    bool WriteSignal(std::ostream& out) const;
    /// True unless a result of this kind (HDF5, JSON) will carry an applied pulse that the decimation factor
    /// cannot decimate (FinalSignalDecimates): then its error, at set-up rather than when the result is
    /// written after the pings.
    bool PulseOutputFits(eOutFormat kind) const;
    /// True unless the applied pulse, basebanded and decimated as the staves hold it, would be cut to
    /// nothing by the decimation factor (FinalSignalDecimates, which logs the error naming the key).
    bool PulseDecimates() const;

    // --- State read by the engines and the tests ---------------------------------------------
    const std::shared_ptr<ReceivedSignals>& GetReceivedSignals() const { return m_ReceivedSignals; }
    const std::vector<Samples>& ProcessedReturns() const { return m_ProcessedReturns; }
    const Eigen::MatrixXcd& StaveMatrix() const { return m_Returns; }
    const std::shared_ptr<Platform>& GetPlatform() const { return m_Platform; }
    bool IsBasebanded() const { return m_bBaseband; }
    std::uint32_t Decimation() const { return m_Decimation; }
    std::uint64_t NumDecimated() const { return m_NumDecimated; }

protected:
    /// Time of the first received sample relative to the transmission. Imaging windows are
    /// two-way: 2 RangeMin / c; the time-series engine's one-way window overrides this.
    virtual double ReceiveWindowStart() const;
    /// Number of receiver elements of the run (the receiver array's, else the received set's).
    std::uint64_t NumReceiverElements() const;
    /// The platform's ping spacing, interval, rate type and maximum pings into the record.
    void FillPlatformStaveParams(StaveParams& p) const;
    /// Baseband flag and decimation factor (after the received set exists).
    bool SetupBasebandDecimation();

    std::shared_ptr<targets::TargetList> m_TargetList;
    std::shared_ptr<prop::Propagation> m_Propagation;
    std::shared_ptr<Bottom> m_Bottom;
    std::shared_ptr<Surface> m_Surface;
    std::shared_ptr<Environment> m_Environment;
    std::shared_ptr<Platform> m_Platform;
    std::shared_ptr<Noise> m_Noise;
    std::shared_ptr<FilenameCreator> m_FilenameCreator;
    std::shared_ptr<FilenameCreator> m_FilenameCreator2;
    std::shared_ptr<Signal> m_Signal;
    std::shared_ptr<ReceivedSignals> m_ReceivedSignals;
    std::shared_ptr<ApplySignal> m_ApplySignal;
    std::vector<Samples> m_ProcessedReturns;
    bool m_bApplySignal = true;
    bool m_bCalcBottomReverb = true;
    bool m_bCalcNoise = false;
    bool m_bCalcSurfaceReverb = false;
    bool m_bCalcTarget = true;
    bool m_bSpare = false;
    bool m_bBaseband = false;
    std::uint32_t m_Decimation = 1;
    std::uint64_t m_NumDecimated = 0;
    std::int32_t m_SasOverlap = 0;
    std::shared_ptr<GeoLocation> m_GeoLocation;
    std::vector<SLatLong> m_Navigation;
    std::vector<Motion> m_Motion;
    std::vector<MotionWorld> m_MotionWorld;
    std::vector<Time> m_PingTimes;
    EpochTimeMs m_StartTime;
    std::vector<EpochTimeMs> m_PingClockTimes;
    Eigen::MatrixXd m_SourcePositions;
    Eigen::MatrixXd m_ReceiverPositions;
    bool m_bStoreReturns = false;
    Eigen::MatrixXcd m_Returns;
    std::uint32_t m_PingCounter = 0;
    double m_InsInterval = 0.05;
    /// `platforms.ins_rate` was given: the INS records are sampled at its interval, not one a ping.
    bool m_bInsRateGiven = false;
    bool m_bOutsideDriver = false; ///< a program outside places the platform before each ping
    double m_FirstPingTime = 0.0;
    std::vector<MotionWorld> m_InsData;
    std::vector<std::int32_t> m_Aux;
    std::vector<EpochTimeMs> m_InsTimes;
    bool m_bGainsGiven = false;
    bool m_bPhasesGiven = false;
    std::vector<double> m_Gains;
    std::vector<double> m_Phases;
};

} // namespace talv
