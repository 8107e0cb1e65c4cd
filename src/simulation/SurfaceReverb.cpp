#include "simulation/SurfaceReverb.h"

#include "core/Logger.h"
#include "environment/Altimetry.h"
#include "environment/Grid.h"
#include "environment/Surface.h"
#include "platform/Platform.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "propagation/Occlusion.h"
#include "simulation/ReceivedSignal.h"

#include <vector>

namespace talv
{

namespace
{
const HorAngle kBackscatter(180.0);

// Scattering strength of a surface patch under q at frequency f: the local grazing angles toward the
// projector and the receiver, pure backscatter.
auto SurfaceScatter(const Altimetry& alt, const Surface& surface, const reverb::SPairConstants& pc)
{
    return [&alt, &surface, &pc](const SInterpVals& lp, const SInterpVals& lr, const Eigen::Vector3d& /*qp*/,
                                 const Eigen::Vector3d& /*qr*/, const Eigen::Vector2d& q)
    {
        return surface.ScatterStrength(pc.m_F, alt.RelativeAngle(lp.m_ArrivalAngle, pc.m_S, q),
                                       alt.RelativeAngle(lr.m_ArrivalAngle, pc.m_Rcv, q), kBackscatter);
    };
}
} // namespace

bool SurfaceReverb::SetSurfaceModel(std::shared_ptr<Surface> surface)
{
    if (!surface)
    {
        LogErrorFmt("Surface reverberation - Surface model is null");
        return false;
    }
    m_Surface = std::move(surface);
    return true;
}

bool SurfaceReverb::SetAltimetry(std::shared_ptr<Altimetry> altimetry)
{
    if (!altimetry)
    {
        LogErrorFmt("Bathymetry - Altimetry is null");
        return false;
    }
    m_Altimetry = std::move(altimetry);
    return true;
}

bool SurfaceReverb::SetGrid(std::shared_ptr<Grid> grid)
{
    if (!grid)
    {
        LogErrorFmt("Bathymetry - Grid is null");
        return false;
    }
    m_Grid = std::move(grid);
    return true;
}

bool SurfaceReverb::SetOcclusion(std::shared_ptr<IOcclusion> occlusion)
{
    if (!occlusion)
    {
        LogErrorFmt("Surface reverberation - Null pointer passed for occlusion");
        return false;
    }
    m_Occlusion = std::move(occlusion);
    return true;
}

bool SurfaceReverb::SetMode(eCompMode mode)
{
    m_Mode = mode;
    return true;
}

bool SurfaceReverb::SetCrossRes(double resolution)
{
    if (!(resolution > 0.0))
    {
        LogErrorFmt("Bottom - Cross-track resolution must be >0 ({} given)", resolution);
        return false;
    }
    m_CrossRes = resolution;
    return true;
}

bool SurfaceReverb::Init()
{
    if (!m_Surface || !m_Altimetry || !m_Grid)
    {
        LogErrorFmt("Surface reverberation - null pointers for models");
        return false;
    }
    return true;
}

bool SurfaceReverb::Init(std::shared_ptr<Surface> surface, std::shared_ptr<Altimetry> altimetry,
                         std::shared_ptr<Grid> grid, std::shared_ptr<IOcclusion> occlusion)
{
    if (!SetSurfaceModel(std::move(surface)) || !SetAltimetry(std::move(altimetry)) ||
        !SetGrid(std::move(grid)) || !SetOcclusion(std::move(occlusion)))
        return false;
    return Init();
}

bool SurfaceReverb::ComputeReverbMonostatic(bool verbose, std::shared_ptr<ReceivedSignals> signals,
                                            std::shared_ptr<Eigenrays> eigenrays,
                                            std::shared_ptr<Platform> platform)
{
    if (!signals || !platform)
        return false;
    return reverb::ForEachPair("Surface", verbose, *signals, *platform,
                               [&](std::uint64_t p, std::uint64_t r, ReceivedSignal& signal)
                               {
                                   if (m_Mode == eFast)
                                       return ComputeReverbFast(p, r, signal, eigenrays, eigenrays, platform);
                                   if (m_Mode == eAccurate)
                                       return ComputeReverb(p, r, signal, eigenrays, eigenrays, platform);
                                   return true;
                               });
}

bool SurfaceReverb::PairConstants(std::uint64_t projector, std::uint64_t receiver,
                                  const ReceivedSignal& signal, const Eigenrays* projectorRays,
                                  const Eigenrays* receiverRays, const Platform& platform,
                                  reverb::SPairConstants& pc) const
{
    if (!m_Surface || !m_Altimetry || !m_Grid)
    {
        LogErrorFmt("Surface reverberation - null pointers for models");
        return false;
    }
    // Surface patches are not tested for shadowing.
    return reverb::FillPairConstants(reverb::eBoundary::Surface, projector, receiver, signal, projectorRays,
                                     receiverRays, platform, m_Grid->MeanSoundSpeed(),
                                     m_Grid->SurfaceDepth(0.0), pc);
}

bool SurfaceReverb::ComputeReverbFast(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                                      std::shared_ptr<Eigenrays> projectorRays,
                                      std::shared_ptr<Eigenrays> receiverRays,
                                      std::shared_ptr<Platform> platform)
{
    reverb::SPairConstants pc;
    if (!platform ||
        !PairConstants(projector, receiver, signal, projectorRays.get(), receiverRays.get(), *platform, pc))
        return false;
    const Projector* proj = pc.m_pProjector;
    const reverb::SFastGeometry geo =
        reverb::FastGeometry(pc.m_C, pc.m_TMin, pc.m_TMax, pc.m_Dt, pc.m_D0, pc.m_S.z(), proj->Width().m(),
                             proj->HorBeamWidth(pc.m_C, pc.m_F).rad(), pc.m_B, m_CrossRes);
    if (geo.m_NumRange <= 0 || geo.m_NumCross <= 0)
        return true;
    pc.m_Samples = geo.m_W;
    pc.m_G = geo.m_G;
    pc.m_Area = geo.m_Area;
    pc.m_pSignal = nullptr; // no Doppler bin in this mode
    const Altimetry& alt = *m_Altimetry;
    reverb::RunFast(
        pc, geo, proj->BearingWorld().rad(), m_CrossRes, m_Buffers, signal.GetDopplerSignal(),
        [&alt](double x, double y, double& z, double& m, double& ph)
        { return alt.ZRand(x, y, z, m, ph, eReverbInterp::Nearest); },
        SurfaceScatter(alt, *m_Surface, pc));
    return true;
}

bool SurfaceReverb::ComputeReverb(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                                  std::shared_ptr<Eigenrays> projectorRays,
                                  std::shared_ptr<Eigenrays> receiverRays, std::shared_ptr<Platform> platform)
{
    reverb::SPairConstants pc;
    if (!platform ||
        !PairConstants(projector, receiver, signal, projectorRays.get(), receiverRays.get(), *platform, pc))
        return false;
    double reach = 0;
    // A window that ends before sound reaches the sea surface holds no surface echo.
    if (!reverb::AccurateReach(pc.m_C, pc.m_TMax, pc.m_D0, pc.m_S.z(), reach))
        return true;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    reverb::AccurateBox(pc.m_S, reach, false, 0.0, 0.0, xmin, xmax, ymin, ymax);
    unsigned nx = 0, ny = 0;
    double dx = 0, dy = 0, x0 = 0, y0 = 0;
    m_Altimetry->Dimensions(nx, ny, dx, dy, x0, y0);
    if (!reverb::SnapBox(xmin, xmax, ymin, ymax, nx, ny, dx, dy, x0, y0, m_Altimetry->Repeats()))
    {
        LogErrorFmt("Surface reverberation - Ensonified area lies outside the altimetry");
        return false;
    }
    std::vector<double> xs, ys;
    int ix0 = 0, ix1 = -1, iy0 = 0, iy1 = -1;
    m_Altimetry->GetGridEntries(xmin, xmax, ymin, ymax, xs, ys, ix0, ix1, iy0, iy1);
    if (ix1 < ix0 || iy1 < iy0 || xs.size() < std::size_t(ix1 - ix0 + 1) ||
        ys.size() < std::size_t(iy1 - iy0 + 1))
        return true;
    pc.m_Samples = 1;
    pc.m_G = 1.0;
    pc.m_Area = dx * dy;
    pc.m_pSignal = nullptr;
    const Altimetry& alt = *m_Altimetry;
    reverb::RunAccurate(
        pc, xs, ys, ix0, ix1, iy0, iy1, m_bDotCheck, pc.m_pProjector->NormalWorld(),
        signal.GetDopplerSignal(),
        [&alt](int, int, double x, double y, double& z, double& m, double& ph)
        { return alt.ZRand(x, y, z, m, ph, eReverbInterp::Nearest); },
        SurfaceScatter(alt, *m_Surface, pc));
    return true;
}

} // namespace talv
