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

namespace config
{
class Config;
}
class Grid;
class HeightMap;
class IBathyMagGen;
class ProjectorArray;
class ReceiverArray;
enum class eUnits : int;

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

    void RequestStop() { m_bStopRequested = true; }
    bool IsFinished() const { return m_bFinished; }
    std::vector<float> PingDurations() const { return m_PingDurations; }
    bool IsImaging() const { return m_SimType == 5; }
    /// There is no GPU path: nothing to set up.
    bool SetupUseGpu() { return true; }

    /// The key's value in `unit`, through ConfigUnitValue; empty when the key gives none.
    std::optional<double> GetUnitValue(const std::string& key, eUnits unit) const;
    /// As above, with `fallback` when the key gives no value.
    double GetUnitValue(const std::string& key, eUnits unit, double fallback) const;
    /// The key's value as a length in metres; empty when the key gives none.
    std::optional<Length> GetLength(const std::string& key) const;

    const std::string& Name() const { return m_Name; }
    std::uint32_t SimType() const { return m_SimType; }
    const std::shared_ptr<config::Config>& GetConfig() const { return m_Config; }

protected:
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

} // namespace talv
