/*
 * Supplies the steps around the patch loops that need no knowledge of the scattering model.
 * FillPairConstants comes first for each pair; PrepareFast then lays out the fast mode's patches,
 * while the accurate mode calls AccurateReach, AccurateBox and SnapBox in turn to bound its cells.
 * For the accurate loop, GroupCellJobs, CellBlocks and CellJobSlots settle which jobs share work,
 * how it is cut up for the threads and where each thread adds, and AddThreadBuffers makes the
 * final sum. ForEachPair drives the pairs of one MPI process.
 */
#include "simulation/ReverbCommon.h"

#include "propagation/Occlusion.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace talv::reverb
{

// Example: c 1500, tmax 0.1, dt 0.0001, bandwidth 5000 and crossRes 0.1 give RMax 90, Ds 0.075 and
// DR 0.15; the patch length is the largest of the lower limits, 0.15, so W is 2, Dr 0.15 and the
// area 0.015.
SFastGeometry FastGeometry(double c, double tmin, double tmax, double dt, double d0, double sz, double width,
                           double horBeamRad, double bandwidth, double crossRes)
{
    SFastGeometry g;
    const double half = c / 2.0;
    g.m_RMax = 1.2 * half * tmax;
    g.m_RMin = std::max(0.1, 0.8 * half * tmin - std::abs(d0 - sz));
    g.m_YMax = std::min(g.m_RMax, std::max(2.0 * width, (horBeamRad / 0.88) * half * tmax));
    g.m_Ds = half * dt;
    g.m_DR = c / (2.0 * bandwidth);
    const double patch = std::max({0.05, crossRes, g.m_Ds, g.m_DR});
    // The added 0.1 lets a ratio just short of a whole number count as that number: 1.95 gives 2,
    // 1.85 gives 1.
    const double w = std::floor(patch / g.m_Ds + 0.1);
    g.m_W = std::isfinite(w) ? static_cast<std::int32_t>(std::clamp(w, 1.0, 1.0e9)) : 1;
    g.m_Dr = g.m_W * g.m_Ds;
    const double rows = (g.m_RMax - g.m_RMin) / g.m_Dr;
    const double cols = 2.0 * g.m_YMax / crossRes;
    g.m_NumRange = (std::isfinite(rows) && rows > 0) ? static_cast<std::int64_t>(rows) : 0;
    g.m_NumCross = (std::isfinite(cols) && cols > 0) ? static_cast<std::int64_t>(cols) : 0;
    // Each patch stands for the floor area crossRes x dr and spreads its echo over W samples, each
    // with its own phase (PatchArrivals): W range cells of a W-th of the area. Their energy within any
    // pulse band is then the accurate mode's for the same area, whatever the pulse's spectrum.
    g.m_G = 1.0 / std::sqrt(double(g.m_W));
    g.m_Area = crossRes * g.m_Dr;
    return g;
}

// With c 1500, tmax 0.1 and 30 between projector and boundary, the slant is 75 and the reach
// sqrt(5625 - 900), about 68.7. The negated test also turns NaN away, and it keeps the root's
// argument from going negative.
bool AccurateReach(double c, double tmax, double d0, double sz, double& reach)
{
    const double slant = (c / 2.0) * tmax;
    const double depth = std::abs(d0 - sz);
    if (!(slant >= depth))
    {
        reach = 0.0;
        return false;
    }
    reach = std::sqrt(slant * slant - depth * depth);
    return true;
}

bool IsPatchShadowed(const IOcclusion& occlusion, double offset, const Eigen::Vector3d& pt,
                     const Eigen::Vector3d& q)
{
    const Eigen::Vector3d toward = q - pt;
    const double length = toward.norm();
    if (!(length > 0.0))
        return false;
    const Eigen::Vector3d d = toward / length;
    // The returned distance counts from the shifted start, so q lies at length - offset: with
    // length 100 and offset 0.5, a hit at 99.4 shadows the patch and one at 99.6 lies behind q.
    const double t = occlusion.IsRayOccluded(Ray(pt + offset * d, d));
    return t > 0.0 && t < length - offset;
}

std::int32_t PatchDopplerBin(const SPairConstants& p, const Eigen::Vector3d& pt)
{
    if (!p.m_pSignal || !p.m_pSignal->UseDoppler())
        return 0;
    const Eigen::Vector3d look = pt - p.m_S;
    const double norm = look.norm();
    // Rounding can push the quotient just past 1, where acos returns NaN; hence the clamp. A patch
    // at the projector itself counts as dead ahead.
    const double cosine = norm > 0.0 ? std::clamp(p.m_Pointing.dot(look) / norm, -1.0, 1.0) : 1.0;
    const double vr = p.m_Speed * std::cos(std::acos(cosine));
    // Two-way Doppler factor: a speed of 5 toward the patch at c 1500 gives 1505 / 1495, about
    // 1.0067; a patch abeam gives 1.
    return p.m_pSignal->DopplerBin((p.m_C + vr) / (p.m_C - vr));
}

void ThreadBuffers::Prepare(std::uint64_t n)
{
    const auto threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    if (m_Buffers.size() < threads)
        m_Buffers.resize(threads);
    // All buffers are cleared, including those beyond the present thread count: the list never
    // shrinks and AddInto sums every one, so a stale buffer would add old echoes again.
    for (auto& b : m_Buffers)
        b.assign(n, std::complex<double>());
}

std::vector<std::vector<std::size_t>> GroupCellJobs(const std::vector<SCellJob>& jobs)
{
    // RunAccurate evaluates the projector side from the first job of a group alone, so each field
    // that side depends on must be compared here. Receiver fields are left out because they are
    // read from each job's own constants. Doubles are compared exactly; a near miss only costs
    // shared work.
    const auto sameSource = [](const SCellJob& a, const SCellJob& b)
    {
        const SPairConstants& p = a.m_Pc;
        const SPairConstants& q = b.m_Pc;
        const SCells& c = a.m_Cells;
        const SCells& d = b.m_Cells;
        return p.m_Boundary == q.m_Boundary && p.m_pProjector == q.m_pProjector &&
               p.m_pProjectorRays == q.m_pProjectorRays && p.m_S == q.m_S && p.m_F == q.m_F &&
               p.m_pOcclusion == q.m_pOcclusion && p.m_OcclusionOffset == q.m_OcclusionOffset &&
               p.m_bApparentStart == q.m_bApparentStart && c.m_Ix0 == d.m_Ix0 && c.m_Ix1 == d.m_Ix1 &&
               c.m_Iy0 == d.m_Iy0 && c.m_Iy1 == d.m_Iy1 && c.m_Xs == d.m_Xs && c.m_Ys == d.m_Ys;
    };
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t j = 0; j < jobs.size(); ++j)
    {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const std::vector<std::size_t>& g)
                               { return sameSource(jobs[g.front()], jobs[j]); });
        if (it == groups.end())
            groups.push_back({j});
        else
            it->push_back(j);
    }
    return groups;
}

// Jobs that add into the same matrix share a slot, so the buffer grows with the receivers, not the
// pairs: two matrices of 200 values get offsets 0 and 200 and a total of 400. No matrix may be
// resized before AddThreadBuffers has run.
SSlots CellJobSlots(const std::vector<SCellJob>& jobs)
{
    SSlots slots;
    for (const SCellJob& job : jobs)
    {
        auto it = std::find(slots.m_Matrices.begin(), slots.m_Matrices.end(), job.m_pDoppler);
        if (it == slots.m_Matrices.end())
        {
            slots.m_Offsets.push_back(slots.m_Total);
            slots.m_Total += std::size_t(job.m_pDoppler->size());
            slots.m_Matrices.push_back(job.m_pDoppler);
            it = slots.m_Matrices.end() - 1;
        }
        slots.m_SlotOfJob.push_back(std::size_t(it - slots.m_Matrices.begin()));
    }
    return slots;
}

void AddThreadBuffers(const SSlots& slots, ThreadBuffers& buffers, int threads)
{
#pragma omp parallel for schedule(static)
    // The loop is split by matrix, so no two threads write to the same one, and each matrix gets
    // its buffers in a fixed order.
    for (std::int64_t s = 0; s < static_cast<std::int64_t>(slots.m_Matrices.size()); ++s)
    {
        Eigen::MatrixXcd& matrix = *slots.m_Matrices[std::size_t(s)];
        // Adding by flat index works because RunAccurate lays its buffers out as k * rows + bin,
        // the column-major order of the matrix.
        std::complex<double>* target = matrix.data();
        const auto size = std::size_t(matrix.size());
        for (int t = 1; t < threads; ++t)
        {
            const std::complex<double>* source = buffers.Buffer(t) + slots.m_Offsets[std::size_t(s)];
            for (std::size_t i = 0; i < size; ++i)
                target[i] += source[i];
        }
    }
}

void ThreadBuffers::Resize(std::uint64_t n)
{
    const auto threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    if (m_Buffers.size() < threads)
        m_Buffers.resize(threads);
    for (auto& b : m_Buffers)
        b.resize(n);
}

std::vector<SCellBlock> CellBlocks(const std::vector<SCellJob>& jobs,
                                   const std::vector<std::vector<std::size_t>>& groups)
{
    constexpr int kCells = 256;
    std::vector<SCellBlock> blocks;
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        const SCells& c = jobs[groups[g].front()].m_Cells;
        for (int ix = c.m_Ix0; ix <= c.m_Ix1; ++ix)
            for (int iy = c.m_Iy0; iy <= c.m_Iy1; iy += kCells)
                blocks.push_back(SCellBlock{g, ix, iy, std::min(c.m_Iy1, iy + (kCells - 1))});
    }
    return blocks;
}

void ThreadBuffers::AddInto(Eigen::MatrixXcd& doppler, std::int32_t bin) const
{
    const auto n = std::min<std::uint64_t>(std::uint64_t(doppler.cols()),
                                           m_Buffers.empty() ? 0 : m_Buffers.front().size());
    for (const auto& b : m_Buffers)
        for (std::uint64_t k = 0; k < n; ++k)
            doppler(bin, Eigen::Index(k)) += b[k];
}

} // namespace talv::reverb

#include "core/Logger.h"
#include "platform/Arrays.h"
#include "platform/Platform.h"
#include "simulation/MpiHandler.h"

namespace talv::reverb
{

bool FillPairConstants(eBoundary boundary, std::uint64_t projector, std::uint64_t receiver,
                       const ReceivedSignal& signal, const Eigenrays* projectorRays,
                       const Eigenrays* receiverRays, const Platform& platform, double soundSpeed, double d0,
                       SPairConstants& pc)
{
    if (projector >= platform.NumProjectors() || receiver >= platform.NumReceivers() || !projectorRays ||
        !receiverRays)
        return false;
    // By reference: the elements stay owned by the platform's arrays for the whole pair.
    const Projector* proj =
        dynamic_cast<const Projector*>(platform.GetProjectors()->Elements()[projector].get());
    const Receiver* recv = dynamic_cast<const Receiver*>(platform.GetReceivers()->Elements()[receiver].get());
    if (!proj || !recv)
        return false;
    constexpr double kPi = 3.14159265358979323846;
    pc.m_Boundary = boundary;
    pc.m_pProjector = proj;
    pc.m_pReceiver = recv;
    pc.m_pProjectorRays = projectorRays;
    pc.m_pReceiverRays = receiverRays;
    // Positions are taken at time 0 and held for the whole ping; motion enters through the Doppler
    // bin.
    pc.m_S = platform.SrcPosAtTime(projector, 0.0);
    pc.m_Rcv = platform.RecvPosAtTime(receiver, 0.0);
    pc.m_C = soundSpeed;
    pc.m_D0 = d0;
    pc.m_F = proj->Frequency();
    pc.m_Omega = 2.0 * kPi * pc.m_F;
    pc.m_SL = proj->GetSL();
    pc.m_B = proj->Bandwidth();
    pc.m_Dt = signal.Dt();
    pc.m_TMin = signal.TMin();
    pc.m_TMax = signal.TMax();
    // m_N bounds each sample index written later, so it may exceed neither the time axis nor the
    // matrix's columns.
    pc.m_N = std::min<std::uint64_t>(signal.NumTime(), std::uint64_t(signal.GetDopplerSignal().cols()));
    pc.m_pSignal = &signal;
    if (signal.UseDoppler() && platform.GetMotionController())
    {
        pc.m_Pointing = platform.GetMotion().m_Dof.m_Direction;
        pc.m_Speed = platform.GetMotion().m_Speed;
    }
    return true;
}

bool PrepareFast(SPairConstants& pc, double crossRes, SFastGeometry& geo)
{
    const Projector* proj = pc.m_pProjector;
    geo = FastGeometry(pc.m_C, pc.m_TMin, pc.m_TMax, pc.m_Dt, pc.m_D0, pc.m_S.z(), proj->Width().m(),
                       proj->HorBeamWidth(pc.m_C, pc.m_F).rad(), pc.m_B, crossRes);
    if (geo.m_NumRange <= 0 || geo.m_NumCross <= 0)
        return false;
    pc.m_Samples = geo.m_W;
    pc.m_G = geo.m_G;
    pc.m_Area = geo.m_Area;
    return true;
}

void AccurateBox(const Eigen::Vector3d& s, double reach, bool mainlobe, double b, double h, double& xmin,
                 double& xmax, double& ymin, double& ymax)
{
    if (!mainlobe)
    {
        xmin = s.x() - reach;
        xmax = s.x() + reach;
        ymin = s.y() - reach;
        ymax = s.y() + reach;
        return;
    }
    xmin = xmax = s.x();
    ymin = ymax = s.y();
    // The middle bearing is needed as well as the edges: with b 0, h 30 degrees and reach 100, the
    // edges alone would end the box at x = 86.6 instead of 100.
    for (const double a : {b, b + h, b - h})
    {
        const double x = s.x() + reach * std::cos(a);
        const double y = s.y() + reach * std::sin(a);
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
}

bool SnapBox(double& xmin, double& xmax, double& ymin, double& ymax, unsigned nx, unsigned ny, double dx,
             double dy, double x0, double y0, bool repeats)
{
    xmin = std::floor(xmin / dx) * dx;
    xmax = std::ceil(xmax / dx) * dx;
    ymin = std::floor(ymin / dy) * dy;
    ymax = std::ceil(ymax / dy) * dy;
    if (repeats)
        return true;
    // nx counts samples, not cells: 101 samples 5 apart from 0 end at 500. Converting before
    // subtracting keeps nx = 0 from wrapping around.
    const double gx1 = x0 + (double(nx) - 1.0) * dx;
    const double gy1 = y0 + (double(ny) - 1.0) * dy;
    if (xmax < x0 || xmin > gx1 || ymax < y0 || ymin > gy1)
        return false;
    xmin = std::max(xmin, x0);
    xmax = std::min(xmax, gx1);
    ymin = std::max(ymin, y0);
    ymax = std::min(ymax, gy1);
    return true;
}

bool ForEachPair(const char* part, bool verbose, ReceivedSignals& signals, const Platform& platform,
                 const std::function<bool(std::uint64_t, std::uint64_t, ReceivedSignal&)>& pair)
{
    const std::uint64_t numProj = platform.NumProjectors();
    const std::uint64_t numRecv = std::min(platform.NumReceivers(), signals.NumElem());
    std::uint64_t first = 0, last = 0;
    MpiHandler::LocalElements(numRecv, first, last);
    // The range from first to last is half open; a process with no receiver element does nothing
    // and returns true.
    for (std::uint64_t r = first; r < last; ++r)
    {
        ReceivedSignal& signal = signals.Signal(r);
        for (std::uint64_t p = 0; p < numProj; ++p)
        {
            if (verbose)
                LogEntryFmt("{} reverberation: projector #{}/{}, receiver #{}/{}", part, p + 1, numProj,
                            r + 1, platform.NumReceivers());
            if (!pair(p, r, signal))
                return false;
        }
    }
    return true;
}

} // namespace talv::reverb
