#pragma once
// The simulation driver: takes one run's configuration, checks and completes it (version, extra
// files, simulation type, sonar-system preset, archive copy) and runs the engine of its type,
// bracketing the run with its start and completion entries.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}
class SimBase;
class Environment;
class HeldOutputs;

/// Simulation type codes of `simulation.type`; 0 means none was determined.
enum eSimType : std::uint32_t
{
    eSimNone = 0,
    eSimRayTrace = 1,
    eSimEigenray = 2,
    eSimTransmissionLoss = 3,
    eSimImaging = 5,
    eSimTimeSeries = 7,
};

class Simulation
{
public:
    /// An idle driver: type 0, no engine, an empty configuration.
    Simulation();
    /// As the default constructor, then SetConfig (its result is not reported).
    explicit Simulation(std::shared_ptr<config::Config> config);
    virtual ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    /// Takes the run's configuration and prepares the run; false (already logged) when it cannot
    /// start.
    bool SetConfig(std::shared_ptr<config::Config> config);
    /// Loads a configuration file into the held store, then SetConfig.
    bool LoadConfigFile(std::string filename);
    /// Loads the presets (once per process) and merges the one the configuration names.
    bool LoadSystem();
    /// Saves the configuration under `config.archive` when that key is set.
    bool ArchiveConfig();
    /// With true, writes the viewer-only settings of a quick visualisation into the configuration.
    void SetQuickViz(bool bQuickViz);
    /// Runs the determined simulation; true when it succeeded. The outputs the driver and its engine
    /// finished (the archive included) wait aside until then and are moved into place only when the
    /// run succeeds; a failed run, or a driver destroyed before its run, leaves the earlier files.
    bool RunSim();

    bool RayTraceRun();
    bool EigenrayRun();
    bool TLRun();
    bool MonostaticImagingRun();
    bool TimeSeriesRun();

    /// Asks a held imaging engine to stop after the current ping.
    void RequestStop();
    bool IsFinished() const;
    std::vector<float> PingDurations() const;
    std::uint32_t GetSimType() const { return m_SimType; }
    bool SetEnvironment(std::shared_ptr<Environment> environment);

private:
    /// The held engine, read under the lock (a stop request may come from another thread).
    std::shared_ptr<SimBase> HeldEngine() const;

    mutable std::mutex m_EngineMutex;
    std::shared_ptr<SimBase> m_CurrentSim;
    std::uint32_t m_SimType = eSimNone;
    std::shared_ptr<config::Config> m_Config;
    std::shared_ptr<Environment> m_Environment;
    std::unique_ptr<HeldOutputs> m_HeldOutputs;
    /// The logger's error count when this simulation was made: an error logged after it fails the run.
    std::uint64_t m_ErrorsBefore = 0;
};

/// The type code of a simulation type text (ASCII case folded, no trimming); 0 after the error
/// "Could not determine simulation type from configuration file".
std::uint32_t DetermineSimType(const std::string& type);
/// The type code of the configuration's `simulation.type`; 0 after an error when the key is absent.
std::uint32_t DetermineSimType(const config::Config* config);

/// Completes a loaded configuration as its run takes it, writing nothing: checks the version, merges
/// the extra files, determines the type and merges the preset it names. The type code, or 0 after the
/// error when a step fails.
std::uint32_t MergeForRun(config::Config& config);

} // namespace talv
