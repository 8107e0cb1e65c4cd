#pragma once
// Sea-floor reverberation of one ping of the imaging engine: every ensonified patch of the sea floor
// adds, for every projector element, receiver element and pair of eigenrays, one complex arrival to
// the receiver element's Doppler matrix (an impulse response; the transmit pulse is applied later).
// Fast mode lays a patch grid along the projector's look direction, each patch spread over several
// samples; accurate mode visits every bathymetry cell of the ensonified disc (or beam sector), one
// sample per arrival. The object also draws the projector's footprint on the sea floor.

#include "simulation/ReverbCommon.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace talv
{

class Bathymetry;
class Bottom;
class Eigenrays;
class Grid;
class IOcclusion;
class Platform;
class Projector;
class ReceivedSignal;
class ReceivedSignals;

class BottomReverb
{
public:
    enum eCompMode : std::int32_t
    {
        eFast = 0,
        eAccurate = 1
    };

    BottomReverb() = default;
    virtual ~BottomReverb() = default;
    BottomReverb(const BottomReverb&) = delete;
    BottomReverb& operator=(const BottomReverb&) = delete;

    /// Null is refused with an error, the previous value kept.
    virtual bool SetBottomModel(std::shared_ptr<Bottom> bottom);
    virtual bool SetBathymetry(std::shared_ptr<Bathymetry> bathymetry);
    virtual bool SetGrid(std::shared_ptr<Grid> grid);
    virtual bool SetOcclusion(std::shared_ptr<IOcclusion> occlusion);
    virtual bool SetMode(eCompMode mode);
    virtual bool SetMainlobeOnly(bool on);
    /// Needs bottom, bathymetry and grid; sets the bathymetry's nominal depth to the middle of the
    /// grid's bottom depth limits.
    virtual bool Init();
    virtual bool Init(std::shared_ptr<Bottom> bottom, std::shared_ptr<Bathymetry> bathymetry,
                      std::shared_ptr<Grid> grid, std::shared_ptr<IOcclusion> occlusion);
    /// One ping: every receiver element of this process against every projector element.
    virtual bool ComputeReverbMonostatic(bool verbose, std::shared_ptr<ReceivedSignals> signals,
                                         std::shared_ptr<Eigenrays> eigenrays,
                                         std::shared_ptr<Platform> platform);
    /// |D| / r (times |sin| of the local grazing angle when asked) over the sea floor at the
    /// bathymetry's nominal depth; image rows follow ys, columns xs.
    virtual bool VisualizePing(std::shared_ptr<Projector> projector, Eigen::MatrixXd& image,
                               const std::vector<double>& xs, const std::vector<double>& ys, bool grazing);
    /// One projector element against one receiver element.
    virtual bool ComputeReverb(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                               std::shared_ptr<Eigenrays> projectorRays,
                               std::shared_ptr<Eigenrays> receiverRays, std::shared_ptr<Platform> platform);
    virtual bool ComputeReverbFast(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                                   std::shared_ptr<Eigenrays> projectorRays,
                                   std::shared_ptr<Eigenrays> receiverRays,
                                   std::shared_ptr<Platform> platform);

    /// A value <= 0 is refused with an error.
    bool SetCrossRes(double resolution);
    double CrossRes() const { return m_CrossRes; }
    void SetDotCheck(bool on) { m_bDotCheck = on; }
    eCompMode Mode() const { return m_Mode; }
    bool MainlobeOnly() const { return m_bMainlobeOnly; }
    bool DotCheck() const { return m_bDotCheck; }

private:
    /// The constants of one pair; false when an element or table is missing.
    bool PairConstants(std::uint64_t projector, std::uint64_t receiver, const ReceivedSignal& signal,
                       const Eigenrays* projectorRays, const Eigenrays* receiverRays,
                       const Platform& platform, reverb::SPairConstants& out) const;

    std::shared_ptr<Bottom> m_Bottom;
    std::shared_ptr<Bathymetry> m_Bathymetry;
    std::shared_ptr<Grid> m_Grid;
    std::shared_ptr<IOcclusion> m_Occlusion;
    eCompMode m_Mode = eAccurate;
    double m_CrossRes = 0.1;
    bool m_bDotCheck = true;
    bool m_bMainlobeOnly = false;
    reverb::ThreadBuffers m_Buffers;
};

} // namespace talv
