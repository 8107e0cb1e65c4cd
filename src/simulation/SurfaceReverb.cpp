/*
 * Supplies the surface-specific parts of a reverberation sum whose patch loops run in the shared
 * reverb helpers. Both modes hand those helpers a height lookup on the altimetry and a
 * scattering-strength function built by SurfaceScatter, and return the resulting patch tally. The
 * model and height pointers are dereferenced without a test, so they must be set before either
 * mode runs.
 */
#include "simulation/SurfaceReverb.h"

#include "environment/Altimetry.h"
#include "environment/Surface.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "simulation/ReceivedSignal.h"

#include <vector>

namespace talv
{

namespace
{
const HorAngle kBackscatter(180.0);

// Scattering strength of a surface patch under q at frequency f: the local grazing angles toward the
// projector and the receiver, pure backscatter. Each copy remembers its last strength.
auto SurfaceScatter(const Altimetry& alt, const Surface& surface, const reverb::SPairConstants& pc)
{
    // The altimetry, surface and pair constants are captured by reference, so all three must
    // outlive the returned function. It is mutable because a call may update the memo it carries.
    return [&alt, &surface, &pc, memo = reverb::StrengthMemo()](
               const SInterpVals& lp, const SInterpVals& lr, const Eigen::Vector3d& /*qp*/,
               const Eigen::Vector3d& /*qr*/, const Eigen::Vector2d& q) mutable
    {
        // Both angles are taken relative to the altimetry at q, so the same arrival angle can give
        // different strengths on differently sloped patches.
        const Angle incident = alt.RelativeAngle(lp.m_ArrivalAngle, pc.m_S, q);
        const Angle scattered = alt.RelativeAngle(lr.m_ArrivalAngle, pc.m_Rcv, q);
        // The model call is wrapped in a lambda so that the memo can skip it when it already holds
        // the strength for these angles.
        return memo(incident, scattered,
                    [&] { return surface.ScatterStrength(pc.m_F, incident, scattered, kBackscatter); });
    };
}
} // namespace

SurfaceReverb::SurfaceReverb()
    : ReverbBase(reverb::eBoundary::Surface,
                 reverb::STexts{"Surface", "Surface reverberation - Surface model is null",
                                "Bathymetry - Altimetry is null", "Bathymetry - Grid is null",
                                "Surface reverberation - Null pointer passed for occlusion", "Bottom",
                                "Surface reverberation - null pointers for models",
                                "Surface reverberation - Ensonified area lies outside the altimetry"})
{
}

// Surface arrivals take no Doppler bin.
reverb::SPatchTally SurfaceReverb::AddFastPatches(reverb::SPairConstants& pc,
                                                  const reverb::SFastGeometry& geo, ReceivedSignal& signal)
{
    pc.m_pSignal = nullptr;
    const Altimetry& alt = *m_Heights;
    // Heights come from the nearest altimetry point, the same lookup that accurate mode uses.
    return reverb::RunFast(
        pc, geo, reverb::FastLayoutBearing(pc), m_CrossRes, m_Buffers, signal.GetDopplerSignal(),
        [&alt](double x, double y, double& z, double& m, double& ph)
        { return alt.ZRand(x, y, z, m, ph, eReverbInterp::Nearest); },
        SurfaceScatter(alt, *m_Model, pc));
}

// Each job carries its own pair constants, so a factory is passed instead of one ready-made
// strength function, letting every set of constants get its own function and memo. The two integer
// arguments of the height lookup are ignored; the position alone selects the height.
reverb::SPatchTally SurfaceReverb::AddCells(std::vector<reverb::SCellJob>& jobs)
{
    for (reverb::SCellJob& job : jobs)
        job.m_Pc.m_pSignal = nullptr;
    const Altimetry& alt = *m_Heights;
    const Surface& surface = *m_Model;
    return reverb::RunAccurate(
        jobs, m_bDotCheck, m_Buffers,
        [&alt](int, int, double x, double y, double& z, double& m, double& ph)
        { return alt.ZRand(x, y, z, m, ph, eReverbInterp::Nearest); },
        [&alt, &surface](const reverb::SPairConstants& pc) { return SurfaceScatter(alt, surface, pc); });
}

} // namespace talv
