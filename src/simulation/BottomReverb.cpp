#include "simulation/BottomReverb.h"

#include "core/Logger.h"
#include "environment/Bathymetry.h"
#include "environment/Bottom.h"
#include "environment/Grid.h"
#include "platform/Platform.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "propagation/Occlusion.h"
#include "simulation/ReceivedSignal.h"

#include <algorithm>
#include <cmath>

namespace talv
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
const HorAngle kBackscatter(180.0);

// Scattering strength of a sea-floor patch under q for legs from qp and qr: the local grazing angles
// toward the legs' start points, pure backscatter, the model's first frequency.
auto BottomScatter(const Bathymetry& bathy, const Bottom& bottom)
{
    return [&bathy, &bottom](const SInterpVals& lp, const SInterpVals& lr, const Eigen::Vector3d& qp,
                             const Eigen::Vector3d& qr, const Eigen::Vector2d& q)
    {
        return bottom.ScatterStrength(0, bathy.RelativeAngle(lp.m_ArrivalAngle, qp, q),
                                      bathy.RelativeAngle(lr.m_ArrivalAngle, qr, q), kBackscatter);
    };
}
} // namespace

bool BottomReverb::SetBottomModel(std::shared_ptr<Bottom> bottom)
{
    if (!bottom)
    {
        LogErrorFmt("Bottom reverberation - Bottom model is null");
        return false;
    }
    m_Bottom = std::move(bottom);
    return true;
}

bool BottomReverb::SetBathymetry(std::shared_ptr<Bathymetry> bathymetry)
{
    if (!bathymetry)
    {
        LogErrorFmt("Bottom reverberation - Bathymetry model is null");
        return false;
    }
    m_Bathymetry = std::move(bathymetry);
    return true;
}

bool BottomReverb::SetGrid(std::shared_ptr<Grid> grid)
{
    if (!grid)
    {
        LogErrorFmt("Bottom reverberation - Grid is null");
        return false;
    }
    m_Grid = std::move(grid);
    return true;
}

bool BottomReverb::SetOcclusion(std::shared_ptr<IOcclusion> occlusion)
{
    if (!occlusion)
    {
        LogErrorFmt("Bottom reverberation - Null pointer passed for occlusion");
        return false;
    }
    m_Occlusion = std::move(occlusion);
    return true;
}

bool BottomReverb::SetMode(eCompMode mode)
{
    m_Mode = mode;
    return true;
}

bool BottomReverb::SetMainlobeOnly(bool on)
{
    m_bMainlobeOnly = on;
    return true;
}

bool BottomReverb::SetCrossRes(double resolution)
{
    if (!(resolution > 0.0))
    {
        LogErrorFmt("Bottom reverberation - Cross-track resolution must be >0 ({} given)", resolution);
        return false;
    }
    m_CrossRes = resolution;
    return true;
}

bool BottomReverb::Init()
{
    if (!m_Bottom || !m_Bathymetry || !m_Grid)
    {
        LogErrorFmt("Bottom reverberation - null pointers for models");
        return false;
    }
    return m_Bathymetry->SetDepth((m_Grid->ZBtmMin() + m_Grid->ZBtmMax()) / 2.0);
}

bool BottomReverb::Init(std::shared_ptr<Bottom> bottom, std::shared_ptr<Bathymetry> bathymetry,
                        std::shared_ptr<Grid> grid, std::shared_ptr<IOcclusion> occlusion)
{
    if (!SetBottomModel(std::move(bottom)) || !SetBathymetry(std::move(bathymetry)) ||
        !SetGrid(std::move(grid)) || !SetOcclusion(std::move(occlusion)))
        return false;
    return Init();
}

bool BottomReverb::ComputeReverbMonostatic(bool verbose, std::shared_ptr<ReceivedSignals> signals,
                                           std::shared_ptr<Eigenrays> eigenrays,
                                           std::shared_ptr<Platform> platform)
{
    if (!signals || !platform)
        return false;
    return reverb::ForEachPair("Bottom", verbose, *signals, *platform,
                               [&](std::uint64_t p, std::uint64_t r, ReceivedSignal& signal)
                               {
                                   if (m_Mode == eFast)
                                       return ComputeReverbFast(p, r, signal, eigenrays, eigenrays, platform);
                                   if (m_Mode == eAccurate)
                                       return ComputeReverb(p, r, signal, eigenrays, eigenrays, platform);
                                   return true;
                               });
}

bool BottomReverb::PairConstants(std::uint64_t projector, std::uint64_t receiver,
                                 const ReceivedSignal& signal, const Eigenrays* projectorRays,
                                 const Eigenrays* receiverRays, const Platform& platform,
                                 reverb::SPairConstants& pc) const
{
    if (!m_Bottom || !m_Bathymetry || !m_Grid)
    {
        LogErrorFmt("Bottom reverberation - null pointers for models");
        return false;
    }
    if (!reverb::FillPairConstants(reverb::eBoundary::Bottom, projector, receiver, signal, projectorRays,
                                   receiverRays, platform, m_Grid->MeanSoundSpeed(), m_Grid->BottomDepth(0.0),
                                   pc))
        return false;
    pc.m_pOcclusion = m_Occlusion.get();
    pc.m_OcclusionOffset = m_Occlusion ? m_Occlusion->BottomRayOffset() : 0.0;
    return true;
}

bool BottomReverb::ComputeReverbFast(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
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
    pc.m_bApparentStart = false;

    const Bathymetry& bathy = *m_Bathymetry;
    const Bottom& bottom = *m_Bottom;
    reverb::RunFast(
        pc, geo, proj->BearingWorld().rad(), m_CrossRes, m_Buffers, signal.GetDopplerSignal(),
        [&bathy](double x, double y, double& z, double& m, double& ph)
        { return bathy.ZRand(x, y, z, m, ph, eReverbInterp::Nearest); },
        BottomScatter(bathy, bottom));
    return true;
}

bool BottomReverb::ComputeReverb(std::uint64_t projector, std::uint64_t receiver, ReceivedSignal& signal,
                                 std::shared_ptr<Eigenrays> projectorRays,
                                 std::shared_ptr<Eigenrays> receiverRays, std::shared_ptr<Platform> platform)
{
    reverb::SPairConstants pc;
    if (!platform ||
        !PairConstants(projector, receiver, signal, projectorRays.get(), receiverRays.get(), *platform, pc))
        return false;
    const Projector* proj = pc.m_pProjector;
    const Receiver* recv = pc.m_pReceiver;
    double reach = 0;
    // A window that ends before sound reaches the sea floor holds no sea-floor echo.
    if (!reverb::AccurateReach(pc.m_C, pc.m_TMax, pc.m_D0, pc.m_S.z(), reach))
        return true;

    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    reverb::AccurateBox(pc.m_S, reach, m_bMainlobeOnly, recv->BearingWorld().rad(),
                        recv->HorBeamWidth(pc.m_C, pc.m_F).rad() / 2.0, xmin, xmax, ymin, ymax);
    unsigned nx = 0, ny = 0;
    double dx = 0, dy = 0, x0 = 0, y0 = 0;
    m_Bathymetry->Dimensions(nx, ny, dx, dy, x0, y0);
    if (!reverb::SnapBox(xmin, xmax, ymin, ymax, nx, ny, dx, dy, x0, y0, m_Bathymetry->Repeats()))
    {
        LogErrorFmt("Bottom reverberation - Ensonified area lies outside the bathymetry");
        return false;
    }
    std::vector<double> xs, ys;
    int ix0 = 0, ix1 = -1, iy0 = 0, iy1 = -1;
    m_Bathymetry->GetGridEntries(xmin, xmax, ymin, ymax, xs, ys, ix0, ix1, iy0, iy1, true);
    if (ix1 < ix0 || iy1 < iy0 || xs.size() < std::size_t(ix1 - ix0 + 1) ||
        ys.size() < std::size_t(iy1 - iy0 + 1))
        return true;
    pc.m_Samples = 1;
    pc.m_G = 1.0;
    pc.m_Area = dx * dy;
    pc.m_bApparentStart = true;

    const Bathymetry& bathy = *m_Bathymetry;
    const Bottom& bottom = *m_Bottom;
    reverb::RunAccurate(
        pc, xs, ys, ix0, ix1, iy0, iy1, m_bDotCheck, proj->NormalWorld(), signal.GetDopplerSignal(),
        [&bathy](int ix, int iy, double, double, double& z, double& m, double& ph)
        { return bathy.ZRandIndex(ix, iy, z, m, ph); },
        BottomScatter(bathy, bottom));
    return true;
}

bool BottomReverb::VisualizePing(std::shared_ptr<Projector> projector, Eigen::MatrixXd& image,
                                 const std::vector<double>& xs, const std::vector<double>& ys, bool grazing)
{
    if (image.rows() != Eigen::Index(ys.size()) || image.cols() != Eigen::Index(xs.size()))
    {
        LogErrorFmt("Ping visualization has incorrect matrix dimensions");
        return false;
    }
    if (!m_Bathymetry || !projector)
    {
        image.setZero();
        return true;
    }
    const double d = m_Bathymetry->Depth();
    const Eigen::Vector3d s = projector->Position();
    const double f = projector->Frequency();
    const Bathymetry& bathy = *m_Bathymetry;
    const Projector& proj = *projector;
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < image.rows(); ++i)
    {
        const double y = ys[std::size_t(i)];
        for (Eigen::Index j = 0; j < image.cols(); ++j)
        {
            const double x = xs[std::size_t(j)];
            const double h = std::hypot(x - s.x(), y - s.y());
            const double r = std::sqrt((d - s.z()) * (d - s.z()) + h * h);
            const HorAngle hor = HorAngle::FromRad(std::atan2(y - s.y(), x - s.x()));
            const VerAngle ver = VerAngle::FromRad(std::atan2(d - s.z(), h));
            const double dir = proj.GetDirectivity(f, r, hor, ver);
            const double gr =
                grazing ? std::abs(std::sin(bathy.RelativeAngle(ver, s, Eigen::Vector2d(x, y)).rad())) : 1.0;
            image(i, j) = r > 0.0 ? std::abs(dir) / r * gr : 0.0;
        }
    }
    return true;
}

} // namespace talv
