#pragma once
// The stave parameter record: a self-contained snapshot of an imaging or time-series run that the
// stave writers and the post-processing read to interpret the stave samples without the engine.
// It lives beside the writers (the engines that fill it sit in a later library).

#include "core/DateTime.h"
#include "numerics/GeoLocation.h"
#include "numerics/PhysicalTypes.h"
#include "platform/Pose.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}
class ProjectorArray;
class ReceiverArray;
class Signal;

/// One run's stave description, filled by the engine at the moment of writing. Strings, matrices
/// and lists are deep copies; the configuration, the arrays and the signal are shared.
struct StaveParams
{
    std::string m_Name;                  ///< run name ("simulation.name"), empty when not set
    std::string m_ConfigFilename;        ///< name the configuration was loaded from
    double m_SoundSpeed = 0.0;           ///< mean sound speed of the grid, m/s
    double m_DeltaPing = 0.0;            ///< ping spacing of the platform (m or s by ping-rate type)
    double m_PingInterval = 0.0;         ///< time between pings, s
    std::int32_t m_PingRateType = 0;     ///< ping controller's rate type
    Length m_Length;                     ///< along-track length handed in by the engine
    std::uint64_t m_NumPings = 0;        ///< pings stored so far
    std::uint32_t m_NumPings32 = 0;      ///< the same counter, 32-bit
    std::uint64_t m_MaxPings = 0;        ///< pings the platform will make
    bool m_bSignalApplied = false;       ///< the transmit signal was applied to the staves
    double m_RangeMin = 0.0;             ///< minimum range of the propagation model, m
    double m_RangeMax = 0.0;             ///< maximum range of the propagation model, m
    bool m_bBasebanded = false;          ///< the staves are at baseband
    double m_SourceLevel = 0.0;          ///< projector array source level, dB
    double m_FsOrig = 0.0;               ///< sample frequency before decimation, Hz
    double m_Fs = 0.0;                   ///< stave sample frequency (m_FsOrig / m_Decimation), Hz
    std::uint32_t m_Decimation = 1;      ///< decimation factor
    std::uint32_t m_NumSamples = 0;      ///< samples per stave (decimated length)
    std::int32_t m_SasOverlap = 0;       ///< overlapping receiver elements between pings
    Eigen::MatrixXd m_SourcePositions;   ///< per-ping projector element positions (may be empty)
    Eigen::MatrixXd m_ReceiverPositions; ///< per-ping receiver element positions (may be empty)
    std::vector<double> m_Gains;         ///< receiver gains, linear
    std::vector<double> m_Phases;        ///< receiver phases, rad
    std::shared_ptr<config::Config> m_Config;
    std::shared_ptr<ProjectorArray> m_ProjectorArray;
    std::shared_ptr<ReceiverArray> m_ReceiverArray;
    std::shared_ptr<Signal> m_Signal;
    std::vector<SLatLong> m_Navigation;
    std::vector<Motion> m_Motion;
    std::vector<MotionWorld> m_MotionWorld;
    std::vector<MotionWorld> m_InsData;
    std::vector<std::int32_t> m_Aux;      ///< auxiliary list (no operation fills it)
    std::vector<EpochTimeMs> m_PingTimes; ///< wall-clock time of every ping
    double m_WaterDepth = 0.0;            ///< water depth under the first motion position, m
};

} // namespace talv
