/*
 * Supplies the sea-floor side of the reverberation computation: patch heights from the bathymetry
 * and scattering strengths from the bottom model. AddFastPatches and AddCells hand these to the
 * shared RunFast and RunAccurate routines as callables, and both build the strength callable with
 * BottomScatter. Init sets the bathymetry's depth from the grid before patches are computed.
 * VisualizePing stands apart and maps the projector's directivity, spreading and optional grazing
 * factor onto an image.
 */
#include "simulation/BottomReverb.h"

#include "core/Logger.h"
#include "environment/Bathymetry.h"
#include "environment/Bottom.h"
#include "environment/Grid.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "simulation/ReceivedSignal.h"

#include <algorithm>
#include <cmath>

namespace talv
{

namespace
{
const HorAngle kBackscatter(180.0);

// Scattering strength of a sea-floor patch under q for legs from qp and qr: the local grazing angles
// toward the legs' start points, pure backscatter, the model's first frequency. Each copy remembers
// its last strength.
auto BottomScatter(const Bathymetry& bathy, const Bottom& bottom)
{
    // The models are captured by reference and must outlive the callable. It is mutable because a
    // call may update the memo.
    return
        [&bathy, &bottom, memo = reverb::StrengthMemo()](const SInterpVals& lp, const SInterpVals& lr,
                                                         const Eigen::Vector3d& qp, const Eigen::Vector3d& qr,
                                                         const Eigen::Vector2d& q) mutable
    {
        const Angle incident = bathy.RelativeAngle(lp.m_ArrivalAngle, qp, q);
        const Angle scattered = bathy.RelativeAngle(lr.m_ArrivalAngle, qr, q);
        return memo(incident, scattered,
                    [&] { return bottom.ScatterStrength(0, incident, scattered, kBackscatter); });
    };
}
} // namespace

// The texts are matched to the fields of STexts by position, so their order matters.
BottomReverb::BottomReverb()
    : ReverbBase(reverb::eBoundary::Bottom,
                 reverb::STexts{"Bottom", "Bottom reverberation - Bottom model is null",
                                "Bottom reverberation - Bathymetry model is null",
                                "Bottom reverberation - Grid is null",
                                "Bottom reverberation - Null pointer passed for occlusion",
                                "Bottom reverberation", "Bottom reverberation - null pointers for models",
                                "Bottom reverberation - Ensonified area lies outside the bathymetry"})
{
}

bool BottomReverb::Init()
{
    if (!HasModels())
        return false;
    // The depth is the midpoint of the grid's two bottom limits: 20 m and 30 m give 25 m.
    return m_Heights->SetDepth((m_Grid->ZBtmMin() + m_Grid->ZBtmMax()) / 2.0);
}

reverb::SPatchTally BottomReverb::AddFastPatches(reverb::SPairConstants& pc, const reverb::SFastGeometry& geo,
                                                 ReceivedSignal& signal)
{
    // Set before the call below, since both FastLayoutBearing and RunFast receive pc. AddCells
    // uses the opposite setting.
    pc.m_bApparentStart = false;
    const Bathymetry& bathy = *m_Heights;
    return reverb::RunFast(
        pc, geo, reverb::FastLayoutBearing(pc), m_CrossRes, m_Buffers, signal.GetDopplerSignal(),
        [&bathy](double x, double y, double& z, double& m, double& ph)
        { return bathy.ZRand(x, y, z, m, ph, eReverbInterp::Nearest); },
        BottomScatter(bathy, *m_Model));
}

reverb::SPatchTally BottomReverb::AddCells(std::vector<reverb::SCellJob>& jobs)
{
    // The jobs are changed in place, and the flag must be set before RunAccurate reads them.
    for (reverb::SCellJob& job : jobs)
        job.m_Pc.m_bApparentStart = true;
    const Bathymetry& bathy = *m_Heights;
    const Bottom& bottom = *m_Model;
    // Heights are looked up by cell index here, so the coordinates passed along are ignored. The
    // last callable is a factory: each call returns a scatter function with a fresh memo.
    return reverb::RunAccurate(
        jobs, m_bDotCheck, m_Buffers,
        [&bathy](int ix, int iy, double, double, double& z, double& m, double& ph)
        { return bathy.ZRandIndex(ix, iy, z, m, ph); },
        [&bathy, &bottom](const reverb::SPairConstants&) { return BottomScatter(bathy, bottom); });
}

bool BottomReverb::VisualizePing(std::shared_ptr<Projector> projector, Eigen::MatrixXd& image,
                                 const std::vector<double>& xs, const std::vector<double>& ys, bool grazing)
{
    // Rows follow ys and columns follow xs; the caller must size the image, as it is not resized
    // here.
    if (image.rows() != Eigen::Index(ys.size()) || image.cols() != Eigen::Index(xs.size()))
    {
        LogErrorFmt("Ping visualization has incorrect matrix dimensions");
        return false;
    }
    // A missing bathymetry or projector is not an error: the image is blanked and the call
    // succeeds.
    if (!m_Heights || !projector)
    {
        image.setZero();
        return true;
    }
    const double d = m_Heights->Depth();
    const Eigen::Vector3d s = projector->Position();
    const double f = projector->Frequency();
    const Bathymetry& bathy = *m_Heights;
    const Projector& proj = *projector;
#pragma omp parallel for schedule(static)
    // Each iteration writes its own row, so the threads never store to the same pixel.
    for (Eigen::Index i = 0; i < image.rows(); ++i)
    {
        const double y = ys[std::size_t(i)];
        for (Eigen::Index j = 0; j < image.cols(); ++j)
        {
            const double x = xs[std::size_t(j)];
            const double h = std::hypot(x - s.x(), y - s.y());
            // The slant range treats the floor as flat at depth d: 30 m below the source and 40 m
            // away gives 50 m.
            const double r = std::sqrt((d - s.z()) * (d - s.z()) + h * h);
            const HorAngle hor = HorAngle::FromRad(std::atan2(y - s.y(), x - s.x()));
            // Positive when the floor lies deeper than the source; 30 m down and 40 m out gives
            // about 36.9 degrees.
            const VerAngle ver = VerAngle::FromRad(std::atan2(d - s.z(), h));
            const double dir = proj.GetDirectivity(f, r, hor, ver);
            // The factor weakens pixels met at a shallow local angle; without grazing it is 1 and
            // has no effect.
            const double gr =
                grazing ? std::abs(std::sin(bathy.RelativeAngle(ver, s, Eigen::Vector2d(x, y)).rad())) : 1.0;
            // The test avoids a division by zero at a pixel that coincides with the source. A
            // directivity of 1 at 50 m gives 0.02 without grazing.
            image(i, j) = r > 0.0 ? std::abs(dir) / r * gr : 0.0;
        }
    }
    return true;
}

} // namespace talv
