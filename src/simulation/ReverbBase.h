#pragma once
// What the sea-floor and sea-surface reverberation hold alike: the scattering model, the height field,
// the grid and the occlusion (each refused when null), the computation mode, the cross-range
// resolution, the dot check and the thread buffers; the loop over the element pairs of one ping and
// the set-up of one pair for the fast and the accurate mode. Each kind words its messages its own
// way, so it hands them in.

#include "simulation/ReverbCommon.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace talv
{

class Altimetry;
class Bathymetry;
class Bottom;
class Eigenrays;
class Grid;
class IOcclusion;
class Platform;
class ReceivedSignal;
class ReceivedSignals;
class Surface;

namespace reverb
{

/// The messages of one kind of reverberation, each logged exactly as it stands.
struct STexts
{
    /// Progress lines read "<part> reverberation: projector #p/P, receiver #r/R".
    const char* m_Part = "";
    const char* m_NullModel = "";
    const char* m_NullHeights = "";
    const char* m_NullGrid = "";
    const char* m_NullOcclusion = "";
    /// Prefix of "<prefix> - Cross-track resolution must be >0 (x given)".
    const char* m_CrossResPrefix = "";
    /// Init or a pair without scattering model, height field or grid.
    const char* m_NullModels = "";
    /// The ensonified box of the accurate mode misses the height field.
    const char* m_Outside = "";
};

} // namespace reverb

/// Base of BottomReverb (TModel Bottom, THeights Bathymetry) and SurfaceReverb (Surface, Altimetry):
/// it sets up each projector-receiver pair and hands its patches to the kind's own loop.
template <class TModel, class THeights> class ReverbBase
{
public:
    virtual ~ReverbBase() = default;
    ReverbBase(const ReverbBase&) = delete;
    ReverbBase& operator=(const ReverbBase&) = delete;

    /// Null is refused with an error, the previous value kept.
    virtual bool SetGrid(std::shared_ptr<Grid> grid);
    virtual bool SetOcclusion(std::shared_ptr<IOcclusion> occlusion);
    /// True when model, height field and grid are set, else an error.
    virtual bool Init();
    /// Sets model, height field, grid and occlusion in that order (the first refusal ends it), then
    /// Init(). A run starts here: its once-per-run warnings are armed again.
    virtual bool Init(std::shared_ptr<TModel> model, std::shared_ptr<THeights> heights,
                      std::shared_ptr<Grid> grid, std::shared_ptr<IOcclusion> occlusion);
    /// One ping: every receiver element of this process against every projector element, in the
    /// fast or the accurate mode (any other mode value computes nothing).
    virtual bool ComputeReverbMonostatic(bool verbose, std::shared_ptr<ReceivedSignals> signals,
                                         std::shared_ptr<Eigenrays> eigenrays,
                                         std::shared_ptr<Platform> platform);
    /// One projector element against one receiver element, accurate mode.
    virtual bool ComputeReverb(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                               std::shared_ptr<Eigenrays> projectorRays,
                               std::shared_ptr<Eigenrays> receiverRays, std::shared_ptr<Platform> platform);
    /// The same in the fast mode.
    virtual bool ComputeReverbFast(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                                   std::shared_ptr<Eigenrays> projectorRays,
                                   std::shared_ptr<Eigenrays> receiverRays,
                                   std::shared_ptr<Platform> platform);

    /// A value <= 0 is refused with an error.
    bool SetCrossRes(double resolution);
    double CrossRes() const { return m_CrossRes; }
    void SetDotCheck(bool on) { m_bDotCheck = on; }
    bool DotCheck() const { return m_bDotCheck; }

protected:
    /// The values of each kind's own eCompMode.
    static constexpr std::int32_t kFastMode = 0;
    static constexpr std::int32_t kAccurateMode = 1;

    ReverbBase(reverb::eBoundary boundary, const reverb::STexts& texts) : m_Boundary(boundary), m_Texts(texts)
    {
    }

    /// Null is refused with an error, the previous value kept.
    bool SetModelChecked(std::shared_ptr<TModel> model);
    bool SetHeightsChecked(std::shared_ptr<THeights> heights);

    /// The kind's own patch loops over a pair set up by ComputeReverbFast (patch layout geo) and by
    /// ComputeReverb (the height-field cells, never empty); each adds into the signal's Doppler
    /// matrix.
    virtual reverb::SPatchTally AddFastPatches(reverb::SPairConstants& pc, const reverb::SFastGeometry& geo,
                                               ReceivedSignal& signal) = 0;
    virtual reverb::SPatchTally AddCells(std::vector<reverb::SCellJob>& jobs) = 0;

    std::shared_ptr<TModel> m_Model;
    std::shared_ptr<THeights> m_Heights;
    std::shared_ptr<Grid> m_Grid;
    std::shared_ptr<IOcclusion> m_Occlusion;
    std::int32_t m_Mode = kAccurateMode;
    double m_CrossRes = 0.1;
    bool m_bDotCheck = true;
    /// Accurate mode: only the cells within the receiver's horizontal beam (set by the sea floor).
    bool m_bMainlobeOnly = false;
    reverb::ThreadBuffers m_Buffers;

    /// True when model, height field and grid are set, else an error.
    bool HasModels() const;

private:
    /// The constants of one pair (the boundary depth at range 0 from the grid; the occlusion only for
    /// the sea floor); false when the platform, a model, an element or a table is missing.
    bool PairConstants(std::uint64_t projector, std::uint64_t receiver, const ReceivedSignal& signal,
                       const std::shared_ptr<Eigenrays>& projectorRays,
                       const std::shared_ptr<Eigenrays>& receiverRays,
                       const std::shared_ptr<Platform>& platform, reverb::SPairConstants& pc) const;
    /// The accurate-mode cells of the pair: the box reached by the last sample (with the main lobe
    /// only, the one along the receiver's bearing +- half its beam width), snapped to the height
    /// field's cells; one sample per arrival and the cell area are set in pc. False with an error when
    /// the box misses the height field; true with no cells when there is nothing to add.
    bool AccurateCells(reverb::SPairConstants& pc, reverb::SCells& cells) const;
    /// The constants and cells of one pair in the accurate mode; false as PairConstants and
    /// AccurateCells.
    bool AccurateJob(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                     const std::shared_ptr<Eigenrays>& projectorRays,
                     const std::shared_ptr<Eigenrays>& receiverRays,
                     const std::shared_ptr<Platform>& platform, reverb::SCellJob& job) const;

    /// After a ping that added nothing: one warning per run naming the cause as far as it is known.
    void WarnIfPingEmpty();

    reverb::eBoundary m_Boundary;
    reverb::STexts m_Texts;
    /// What the current ping's patch loops met, and whether an empty ping has been reported.
    reverb::SPatchTally m_PingTally;
    bool m_bWarnedEmpty = false;
};

extern template class ReverbBase<Bottom, Bathymetry>;
extern template class ReverbBase<Surface, Altimetry>;

} // namespace talv
