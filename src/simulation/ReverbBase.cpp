/*
 * Sets up the reverberation of one ping for either boundary and leaves the summing of echoes to
 * the derived kind. The setters gather model, height field, grid and occlusion; each
 * projector-receiver pair is then reduced to its constants plus a fast patch layout or a list of
 * height-field cells, which go to AddFastPatches or AddCells. The accurate mode collects the jobs
 * of a whole ping and hands them over in one call, while the fast mode hands over pair by pair.
 * Both feed m_PingTally, which ComputeReverbMonostatic clears before a ping and WarnIfPingEmpty
 * reads after it.
 */
#include "simulation/ReverbBase.h"

#include "core/Logger.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "environment/Bottom.h"
#include "environment/Grid.h"
#include "environment/Surface.h"
#include "platform/Platform.h"
#include "propagation/Eigenrays.h"
#include "propagation/Occlusion.h"
#include "simulation/ReceivedSignal.h"

namespace talv
{

namespace
{
// The sea floor's cells wrap in repeat mode; the surface's indices are left as they are there.
void GridEntries(const Bathymetry& bathy, double xmin, double xmax, double ymin, double ymax,
                 reverb::SCells& cells)
{
    bathy.GetGridEntries(xmin, xmax, ymin, ymax, cells.m_Xs, cells.m_Ys, cells.m_Ix0, cells.m_Ix1,
                         cells.m_Iy0, cells.m_Iy1, true);
}

void GridEntries(const Altimetry& alt, double xmin, double xmax, double ymin, double ymax,
                 reverb::SCells& cells)
{
    alt.GetGridEntries(xmin, xmax, ymin, ymax, cells.m_Xs, cells.m_Ys, cells.m_Ix0, cells.m_Ix1, cells.m_Iy0,
                       cells.m_Iy1);
}

// Stores value in slot; null is refused with the message and the slot kept.
template <class T> bool StoreIfSet(std::shared_ptr<T>& slot, std::shared_ptr<T> value, const char* message)
{
    if (!value)
    {
        LogErrorFmt("{}", message);
        return false;
    }
    slot = std::move(value);
    return true;
}
} // namespace

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::SetModelChecked(std::shared_ptr<TModel> model)
{
    return StoreIfSet(m_Model, std::move(model), m_Texts.m_NullModel);
}

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::SetHeightsChecked(std::shared_ptr<THeights> heights)
{
    return StoreIfSet(m_Heights, std::move(heights), m_Texts.m_NullHeights);
}

template <class TModel, class THeights> bool ReverbBase<TModel, THeights>::SetGrid(std::shared_ptr<Grid> grid)
{
    return StoreIfSet(m_Grid, std::move(grid), m_Texts.m_NullGrid);
}

// Since null is refused, an occlusion once set can be replaced but not removed. Without one,
// PairConstants leaves the pair's pointer null and no patch is tested for shadowing.
template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::SetOcclusion(std::shared_ptr<IOcclusion> occlusion)
{
    return StoreIfSet(m_Occlusion, std::move(occlusion), m_Texts.m_NullOcclusion);
}

template <class TModel, class THeights> bool ReverbBase<TModel, THeights>::HasModels() const
{
    if (!m_Model || !m_Heights || !m_Grid)
    {
        LogErrorFmt("{}", m_Texts.m_NullModels);
        return false;
    }
    return true;
}

template <class TModel, class THeights> bool ReverbBase<TModel, THeights>::Init()
{
    return HasModels();
}

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::Init(std::shared_ptr<TModel> model, std::shared_ptr<THeights> heights,
                                        std::shared_ptr<Grid> grid, std::shared_ptr<IOcclusion> occlusion)
{
    // Both resets come before the setters, so the warnings are armed again even when a null
    // argument ends the call early.
    m_bWarnedEmpty = false;
    THeights::ResetRangeWarnings();
    // The && chain stops at the first refusal and undoes nothing: with a null grid, the new model
    // and heights stay set next to the old grid and occlusion. The closing Init() is virtual, so a
    // derived kind's own check would run last.
    return SetModelChecked(std::move(model)) && SetHeightsChecked(std::move(heights)) &&
           SetGrid(std::move(grid)) && SetOcclusion(std::move(occlusion)) && Init();
}

template <class TModel, class THeights> bool ReverbBase<TModel, THeights>::SetCrossRes(double resolution)
{
    // Written as a negated comparison so that NaN is refused as well, since NaN > 0.0 is false.
    if (!(resolution > 0.0))
    {
        LogErrorFmt("{} - Cross-track resolution must be >0 ({} given)", m_Texts.m_CrossResPrefix,
                    resolution);
        return false;
    }
    m_CrossRes = resolution;
    return true;
}

// The same eigenray table serves the way out and the way back. Missing signals or platform fail
// here, a missing table in FillPairConstants once there is a pair to set up.
template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::ComputeReverbMonostatic(bool verbose,
                                                           std::shared_ptr<ReceivedSignals> signals,
                                                           std::shared_ptr<Eigenrays> eigenrays,
                                                           std::shared_ptr<Platform> platform)
{
    if (!signals || !platform)
        return false;
    m_PingTally = reverb::SPatchTally();
    if (m_Mode == kAccurateMode)
    {
        // Every pair's cells first, then one parallel loop over all of them.
        std::vector<reverb::SCellJob> jobs;
        // The jobs hold raw pointers into the signals, the eigenrays and the platform, which the
        // shared_ptr arguments keep alive until AddCells returns. Nothing is summed while they are
        // collected, so a pair that fails leaves every Doppler matrix as it was.
        const bool ok =
            reverb::ForEachPair(m_Texts.m_Part, verbose, *signals, *platform,
                                [&](std::uint64_t p, std::uint64_t r, ReceivedSignal& signal)
                                {
                                    reverb::SCellJob job;
                                    if (!AccurateJob(p, r, signal, eigenrays, eigenrays, platform, job))
                                        return false;
                                    if (!job.m_Cells.Empty())
                                        jobs.push_back(std::move(job));
                                    return true;
                                });
        if (!ok)
            return false;
        if (!jobs.empty())
            m_PingTally += AddCells(jobs);
        WarnIfPingEmpty();
        return true;
    }
    // Fast mode pair by pair (each pair's loop has its own thread buffers); any other mode adds nothing.
    const bool ok = reverb::ForEachPair(
        m_Texts.m_Part, verbose, *signals, *platform,
        [&](std::uint64_t p, std::uint64_t r, ReceivedSignal& signal)
        { return m_Mode != kFastMode || ComputeReverbFast(p, r, signal, eigenrays, eigenrays, platform); });
    // An unknown mode also leaves the tally at zero, which must not set off the warning.
    if (ok && m_Mode == kFastMode)
        WarnIfPingEmpty();
    return ok;
}

// The tally counts successive stages, so the first zero names the cause. With 500 patches on the
// map and none reached, the angle limits are suggested; with 500 on the map, 120 reached and no
// arrivals, shadowing or the beams are blamed.
template <class TModel, class THeights> void ReverbBase<TModel, THeights>::WarnIfPingEmpty()
{
    if (m_PingTally.m_Arrivals > 0 || m_bWarnedEmpty)
        return;
    m_bWarnedEmpty = true;
    const char* map = m_Boundary == reverb::eBoundary::Bottom ? "sea-floor" : "sea-surface";
    if (m_PingTally.m_OnMap == 0)
        LogWarningFmt("{} reverberation - A ping added no reverberation: no patch inside its receive window "
                      "lies on the {} map",
                      m_Texts.m_Part, map);
    else if (m_PingTally.m_Reached == 0)
        LogWarningFmt("{} reverberation - A ping added no reverberation: no eigenray reaches the {} patches "
                      "inside its receive window (see propagation.angle_min and propagation.angle_max)",
                      m_Texts.m_Part, map);
    else
        LogWarningFmt(
            "{} reverberation - A ping added no reverberation: every {} patch its eigenrays reach is "
            "shadowed or outside the projector's or the receiver's beam",
            m_Texts.m_Part, map);
}

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::ComputeReverbFast(std::uint64_t projector, std::uint64_t receiver,
                                                     ReceivedSignal& signal,
                                                     std::shared_ptr<Eigenrays> projectorRays,
                                                     std::shared_ptr<Eigenrays> receiverRays,
                                                     std::shared_ptr<Platform> platform)
{
    reverb::SPairConstants pc;
    if (!PairConstants(projector, receiver, signal, projectorRays, receiverRays, platform, pc))
        return false;
    reverb::SFastGeometry geo;
    // An empty layout adds nothing and still counts as success; false is kept for a pair that
    // cannot be set up.
    if (reverb::PrepareFast(pc, m_CrossRes, geo))
        m_PingTally += AddFastPatches(pc, geo, signal);
    return true;
}

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::ComputeReverb(std::uint64_t projector, std::uint64_t receiver,
                                                 ReceivedSignal& signal,
                                                 std::shared_ptr<Eigenrays> projectorRays,
                                                 std::shared_ptr<Eigenrays> receiverRays,
                                                 std::shared_ptr<Platform> platform)
{
    std::vector<reverb::SCellJob> jobs(1);
    if (!AccurateJob(projector, receiver, signal, projectorRays, receiverRays, platform, jobs.front()))
        return false;
    if (!jobs.front().m_Cells.Empty())
        m_PingTally += AddCells(jobs);
    return true;
}

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::AccurateJob(std::uint64_t projector, std::uint64_t receiver,
                                               ReceivedSignal& signal,
                                               const std::shared_ptr<Eigenrays>& projectorRays,
                                               const std::shared_ptr<Eigenrays>& receiverRays,
                                               const std::shared_ptr<Platform>& platform,
                                               reverb::SCellJob& job) const
{
    // The order matters: AccurateCells reads the window, sound speed and positions that
    // PairConstants has just filled in. On failure the job is left half filled and the callers
    // drop it.
    if (!PairConstants(projector, receiver, signal, projectorRays, receiverRays, platform, job.m_Pc) ||
        !AccurateCells(job.m_Pc, job.m_Cells))
        return false;
    job.m_pDoppler = &signal.GetDopplerSignal();
    return true;
}

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::PairConstants(std::uint64_t projector, std::uint64_t receiver,
                                                 const ReceivedSignal& signal,
                                                 const std::shared_ptr<Eigenrays>& projectorRays,
                                                 const std::shared_ptr<Eigenrays>& receiverRays,
                                                 const std::shared_ptr<Platform>& platform,
                                                 reverb::SPairConstants& pc) const
{
    if (!platform || !HasModels())
        return false;
    const bool bottom = m_Boundary == reverb::eBoundary::Bottom;
    // The depth at range 0 is one reference value: reach and patch layout are worked out from it,
    // while each patch takes its own depth from the loop's lookup.
    if (!reverb::FillPairConstants(m_Boundary, projector, receiver, signal, projectorRays.get(),
                                   receiverRays.get(), *platform, m_Grid->MeanSoundSpeed(),
                                   bottom ? m_Grid->BottomDepth(0.0) : m_Grid->SurfaceDepth(0.0), pc))
        return false;
    // Surface patches are not tested for shadowing.
    if (bottom)
    {
        pc.m_pOcclusion = m_Occlusion.get();
        pc.m_OcclusionOffset = m_Occlusion ? m_Occlusion->BottomRayOffset() : 0.0;
    }
    return true;
}

template <class TModel, class THeights>
bool ReverbBase<TModel, THeights>::AccurateCells(reverb::SPairConstants& pc, reverb::SCells& cells) const
{
    cells = reverb::SCells();
    double reach = 0;
    // A window that ends before sound reaches the boundary holds no echo of it.
    if (!reverb::AccurateReach(pc.m_C, pc.m_TMax, pc.m_D0, pc.m_S.z(), reach))
        return true;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    const Receiver* recv = pc.m_pReceiver;
    // Beam values are computed only when AccurateBox will read them. h is half the full width: a
    // 20 degree beam gives +-10 degrees around b.
    const double b = m_bMainlobeOnly ? recv->BearingWorld().rad() : 0.0;
    const double h = m_bMainlobeOnly ? recv->HorBeamWidth(pc.m_C, pc.m_F).rad() / 2.0 : 0.0;
    // The box also covers corners beyond the reach; ReceiverArrivals rejects those arrivals one by
    // one when their travel time passes the window's end.
    reverb::AccurateBox(pc.m_S, reach, m_bMainlobeOnly, b, h, xmin, xmax, ymin, ymax);
    unsigned nx = 0, ny = 0;
    double dx = 0, dy = 0, x0 = 0, y0 = 0;
    m_Heights->Dimensions(nx, ny, dx, dy, x0, y0);
    if (!reverb::SnapBox(xmin, xmax, ymin, ymax, nx, ny, dx, dy, x0, y0, m_Heights->Repeats()))
    {
        LogErrorFmt("{}", m_Texts.m_Outside);
        return false;
    }
    GridEntries(*m_Heights, xmin, xmax, ymin, ymax, cells);
    // RunAccurate reads m_Xs[ix - m_Ix0] without a check, so the coordinates must cover the
    // inclusive index range: 3 to 7 needs five values. The order tests come first, which keeps the
    // differences non-negative before the cast to size_t.
    if (cells.m_Ix1 < cells.m_Ix0 || cells.m_Iy1 < cells.m_Iy0 ||
        cells.m_Xs.size() < std::size_t(cells.m_Ix1 - cells.m_Ix0 + 1) ||
        cells.m_Ys.size() < std::size_t(cells.m_Iy1 - cells.m_Iy0 + 1))
    {
        cells = reverb::SCells();
        return true;
    }
    pc.m_Samples = 1;
    pc.m_G = 1.0;
    pc.m_Area = dx * dy;
    return true;
}

// The template bodies live in this source file and the header declares these instances extern, so
// another pair of types needs a line here and one there.
template class ReverbBase<Bottom, Bathymetry>;
template class ReverbBase<Surface, Altimetry>;

} // namespace talv
