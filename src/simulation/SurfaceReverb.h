#pragma once
// Sea-surface reverberation of one ping of the imaging engine, the twin of the sea-floor computation:
// every ensonified surface patch adds, for every projector element, receiver element and pair of
// eigenrays reaching it from below, one complex arrival to the receiver element's Doppler matrix.
// Fast mode lays a patch grid along the projector's look direction; accurate mode visits every
// altimetry cell of the ensonified disc.

#include "simulation/ReverbCommon.h"

#include <cstdint>
#include <memory>

namespace talv
{

class Altimetry;
class Eigenrays;
class Grid;
class IOcclusion;
class Platform;
class ReceivedSignal;
class ReceivedSignals;
class Surface;

class SurfaceReverb
{
public:
    enum eCompMode : std::int32_t
    {
        eFast = 0,
        eAccurate = 1
    };

    SurfaceReverb() = default;
    virtual ~SurfaceReverb() = default;
    SurfaceReverb(const SurfaceReverb&) = delete;
    SurfaceReverb& operator=(const SurfaceReverb&) = delete;

    /// Null is refused with an error, the previous value kept.
    virtual bool SetSurfaceModel(std::shared_ptr<Surface> surface);
    virtual bool SetAltimetry(std::shared_ptr<Altimetry> altimetry);
    virtual bool SetGrid(std::shared_ptr<Grid> grid);
    virtual bool SetOcclusion(std::shared_ptr<IOcclusion> occlusion);
    virtual bool SetMode(eCompMode mode);
    /// True when surface model, altimetry and grid are set; sets nothing.
    virtual bool Init();
    virtual bool Init(std::shared_ptr<Surface> surface, std::shared_ptr<Altimetry> altimetry,
                      std::shared_ptr<Grid> grid, std::shared_ptr<IOcclusion> occlusion);
    virtual bool ComputeReverbMonostatic(bool verbose, std::shared_ptr<ReceivedSignals> signals,
                                         std::shared_ptr<Eigenrays> eigenrays,
                                         std::shared_ptr<Platform> platform);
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
    bool DotCheck() const { return m_bDotCheck; }

private:
    bool PairConstants(std::uint64_t projector, std::uint64_t receiver, const ReceivedSignal& signal,
                       const Eigenrays* projectorRays, const Eigenrays* receiverRays,
                       const Platform& platform, reverb::SPairConstants& out) const;

    std::shared_ptr<Surface> m_Surface;
    std::shared_ptr<Altimetry> m_Altimetry;
    std::shared_ptr<Grid> m_Grid;
    std::shared_ptr<IOcclusion> m_Occlusion;
    eCompMode m_Mode = eAccurate;
    double m_CrossRes = 0.1;
    bool m_bDotCheck = true;
    reverb::ThreadBuffers m_Buffers;
};

} // namespace talv
