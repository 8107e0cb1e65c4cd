#pragma once
// The record that carries everything image formation needs to know about a finished imaging run:
// sampling, signal, array geometry, ping timing and spacing, range window, post-processing switches,
// the per-ping motion and navigation lists and the run's models. The imaging engine fills one after
// the last ping; the post-processing chain and every beamformer keep copies of it.

#include "core/DateTime.h"
#include "numerics/GeoLocation.h"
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
class ReceivedSignals;
class ReceiverArray;
class Signal;
class Vehicle;

/// Plain value record: member-wise copies share the run's models and copy everything else. Every
/// number starts at 0 and every flag at false, so a record read before it is filled holds no garbage.
/// Units: metres, seconds, hertz, metres per second; angles in degrees.
struct SBeamformerParams
{
    std::string name;                   ///< simulation name
    double sampleFreq = 0.0;            ///< of the stave data, after decimation
    double soundSpeed = 0.0;            ///< mean sound speed of the propagation grid
    double centreFreq = 0.0;            ///< of the projector array
    double bandwidth = 0.0;             ///< of the projector array
    bool basebanded = false;            ///< the staves are basebanded
    double projectorWidth = 0.0;        ///< width of the projector array
    double receiverWidth = 0.0;         ///< width of the receiver array
    double halfElemSpacing = 0.0;       ///< half the receiver's horizontal element spacing (or width)
    double pingInterval = 0.0;          ///< the platform's ping interval
    double deltaPing = 0.0;             ///< along-track distance between pings
    std::uint64_t numPings = 0;         ///< pings stored by the run
    std::int32_t pingRateType = 0;      ///< the ping controller's ping-rate type
    bool signalApplied = false;         ///< the transmit signal was applied to the staves
    double rangeMin = 0.0;              ///< minimum range of the propagation model
    double rangeMax = 0.0;              ///< maximum range of the propagation model
    std::uint32_t decimation = 0;       ///< decimation factor of the stave data
    std::int32_t sasOverlap = 0;        ///< the run's SAS overlap count
    bool padAlongTrack = false;         ///< `postprocess.beamformer.pad_along_track`
    bool trCorrection = false;          ///< `postprocess.tr_correction`
    bool tvg = false;                   ///< `postprocess.beamformer.tvg`
    std::int32_t projElemHor = 0;       ///< projector elements along the horizontal
    std::int32_t projElemVer = 0;       ///< projector elements along the vertical
    std::int32_t recvElemHor = 0;       ///< receiver elements along the horizontal
    std::int32_t recvElemVer = 0;       ///< receiver elements along the vertical
    double projectorBearing = 0.0;      ///< bearing of the projector array, degrees
    double receiverBearing = 0.0;       ///< bearing of the receiver array, degrees
    Eigen::MatrixXd sourcePositions;    ///< projector element positions, one row per ping
    Eigen::MatrixXd receiverPositions;  ///< receiver element positions, one row per ping
    std::vector<double> receiverGains;  ///< gain of each receiver element, in [0, 1]
    std::vector<double> receiverPhases; ///< phase of each receiver element
    std::uint64_t numAngles = 0;        ///< `postprocess.beamformer.num_angles`
    double minAngle = 0.0;              ///< `postprocess.beamformer.min_angle`, degrees
    double maxAngle = 0.0;              ///< `postprocess.beamformer.max_angle`, degrees
    std::shared_ptr<config::Config> config;
    std::shared_ptr<ProjectorArray> projectorArray;
    std::shared_ptr<ReceiverArray> receiverArray;
    std::shared_ptr<Vehicle> vehicle; ///< null unless the run's platform is a vehicle
    std::shared_ptr<Signal> signal;   ///< the transmit signal
    std::shared_ptr<ReceivedSignals> receivedSignals;
    std::vector<SLatLong> navigation;     ///< latitude and longitude at each ping
    std::vector<Motion> motion;           ///< the platform's motion at each ping
    std::vector<MotionWorld> motionWorld; ///< the same motion in earth terms
    std::vector<MotionWorld> insData;     ///< navigation records generated for the run
    std::vector<EpochTimeMs> pingTimes;   ///< wall-clock time of each ping
    double waterDepth = 0.0;              ///< below the platform at the first ping
};

} // namespace talv
