#pragma once
// Sea-surface reverberation of one ping of the imaging engine, the twin of the sea-floor computation:
// every ensonified surface patch adds, for every projector element, receiver element and pair of
// eigenrays reaching it from below, one complex arrival to the receiver element's Doppler matrix.
// Fast mode lays a patch grid along the projector's look direction; accurate mode visits every
// altimetry cell of the ensonified disc. Init() only checks that surface model, altimetry and grid
// are set.

#include "simulation/ReverbBase.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace talv
{

class SurfaceReverb : public ReverbBase<Surface, Altimetry>
{
public:
    enum eCompMode : std::int32_t
    {
        eFast = kFastMode,
        eAccurate = kAccurateMode
    };

    SurfaceReverb();

    /// Null is refused with an error, the previous value kept.
    virtual bool SetSurfaceModel(std::shared_ptr<Surface> surface)
    {
        return SetModelChecked(std::move(surface));
    }
    virtual bool SetAltimetry(std::shared_ptr<Altimetry> altimetry)
    {
        return SetHeightsChecked(std::move(altimetry));
    }
    virtual bool SetMode(eCompMode mode)
    {
        m_Mode = mode;
        return true;
    }

    eCompMode Mode() const { return static_cast<eCompMode>(m_Mode); }

private:
    reverb::SPatchTally AddFastPatches(reverb::SPairConstants& pc, const reverb::SFastGeometry& geo,
                                       ReceivedSignal& signal) override;
    reverb::SPatchTally AddCells(std::vector<reverb::SCellJob>& jobs) override;
};

} // namespace talv
