#pragma once
// Sea-floor reverberation of one ping of the imaging engine: every ensonified patch of the sea floor
// adds, for every projector element, receiver element and pair of eigenrays, one complex arrival to
// the receiver element's Doppler matrix (an impulse response; the transmit pulse is applied later).
// Fast mode lays a patch grid along the projector's look direction, each patch spread over several
// samples; accurate mode visits every bathymetry cell of the ensonified disc (or beam sector), one
// sample per arrival. The object also draws the projector's footprint on the sea floor.

#include "simulation/ReverbBase.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace talv
{

class Projector;

class BottomReverb : public ReverbBase<Bottom, Bathymetry>
{
public:
    enum eCompMode : std::int32_t
    {
        eFast = kFastMode,
        eAccurate = kAccurateMode
    };

    BottomReverb();

    /// Null is refused with an error, the previous value kept.
    virtual bool SetBottomModel(std::shared_ptr<Bottom> bottom) { return SetModelChecked(std::move(bottom)); }
    virtual bool SetBathymetry(std::shared_ptr<Bathymetry> bathymetry)
    {
        return SetHeightsChecked(std::move(bathymetry));
    }
    virtual bool SetMode(eCompMode mode)
    {
        m_Mode = mode;
        return true;
    }
    virtual bool SetMainlobeOnly(bool on)
    {
        m_bMainlobeOnly = on;
        return true;
    }
    /// Needs bottom, bathymetry and grid; sets the bathymetry's nominal depth to the middle of the
    /// grid's bottom depth limits. Init(bottom, bathymetry, grid, occlusion) sets them first.
    bool Init() override;
    using ReverbBase::Init;
    /// |D| / r (times |sin| of the local grazing angle when asked) over the sea floor at the
    /// bathymetry's nominal depth; image rows follow ys, columns xs.
    virtual bool VisualizePing(std::shared_ptr<Projector> projector, Eigen::MatrixXd& image,
                               const std::vector<double>& xs, const std::vector<double>& ys, bool grazing);

    eCompMode Mode() const { return static_cast<eCompMode>(m_Mode); }
    bool MainlobeOnly() const { return m_bMainlobeOnly; }

private:
    reverb::SPatchTally AddFastPatches(reverb::SPairConstants& pc, const reverb::SFastGeometry& geo,
                                       ReceivedSignal& signal) override;
    reverb::SPatchTally AddCells(std::vector<reverb::SCellJob>& jobs) override;
};

} // namespace talv
