/*
 * Fills eigenray tables with one straight path per cell and writes ray trajectories as
 * range-stepped segments. The table methods run Ready and CheckAngles, clear and size the table,
 * then pass each cell through DirectPath and keep the path if InFan accepts it. Trajectories go
 * from FanAngles through WriteRays to TraceRay and GenNewRayPos, which carry one SGeomRay from
 * point to point. Both routes read the grid, the range settings and the fan limits held by the
 * object, so the grid must be set first. Requests for transmission loss end in an error and false.
 */
#include "propagation/Geometric.h"

#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/Progress.h"
#include "core/StringUtilities.h"
#include "environment/FakeGrid.h"
#include "platform/Transducer.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace talv::prop
{

namespace
{
// Paths shorter than this count as source and receiver at one point.
constexpr double kMinPathLength = 1e-6;
// A fan with more rays than this comes from an absurd angle step; the list alone would not fit in memory.
constexpr double kMaxRays = 1e6;

// Long table computations report their progress through the process-wide progress state, which
// prints it as the console's kind asks.
void TableProgress(std::uint64_t done, std::uint64_t total)
{
    // An empty job reports nothing, which avoids dividing zero by zero.
    if (total > 0)
        Progress::SetProgress(static_cast<double>(done) / static_cast<double>(total));
}

// An angle whose degree and radian forms are given separately (the fan's steps are added in each form).
struct FanAngle : Angle
{
    FanAngle(double degrees, double radians) : Angle(degrees, radians) {}
};

// The depth difference is left out because DirectPath takes depth separately and combines the two
// itself.
double Horizontal(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}
} // namespace

Geometric::Geometric() = default;

Geometric::~Geometric() = default;

// With several frequencies only the first counts. The result matters to a path only when
// attenuation is on, since spreading does not depend on it.
double Geometric::GetFreq() const
{
    if (!m_Grid || m_Grid->FreqVec().empty())
    {
        return 0;
    }
    return m_Grid->FreqVec().front();
}

// Must pass before TakeSoundSpeed, DirectPath or any table call, as those dereference both
// pointers without a test.
bool Geometric::Ready(const Eigenrays* table) const
{
    if (!m_Grid)
    {
        LogErrorFmt("Geometric - Model used before initialization");
        return false;
    }
    if (table == nullptr)
    {
        LogErrorFmt("Geometric - No eigenray table given");
        return false;
    }
    return true;
}

// Samples the grid at range 0, so the table holds one speed even where the grid's speed changes
// with range.
void Geometric::TakeSoundSpeed(Eigenrays* table, double depth) const
{
    table->SetSoundSpeed(Speed(m_Grid->SoundSpeed(0, depth)));
}

// r is measured from the source, whose x and y are only recorded in the result. For a source at
// depth 10, r = 30, z = 50 and c = 1500, the length is hypot(30, 40) = 50 m, the time 50 / 1500 =
// 0.033 s, the amplitude 1 / 50 = 0.02 and the launch angle about 53° downward.
SEigenray Geometric::DirectPath(const Eigen::Vector3d& source, double r, double z, double c,
                                double frequency) const
{
    SEigenray e;
    const double length = std::hypot(r, z - source.z());
    e.m_PathLength = length;
    e.m_TravelTime = length / c;
    // A path of no length carries nothing (its callers report it as a failure).
    e.m_Amplitude = length < kMinPathLength ? 0.0 : 1.0 / length;
    if (m_bUseAttenuation)
    {
        // The coefficient is read once, at the receiver's range and depth, and applied over the
        // whole length. It acts as an amplitude decay per metre, on top of the spreading.
        e.m_Amplitude *= std::exp(-m_Grid->GetVlmAtn(r, 0, z, frequency) * length);
    }
    // Positive when the receiver is deeper than the source. atan2 also copes with r = 0, giving
    // ±90° instead of a division by zero. A straight path arrives at the angle it left with.
    e.m_LaunchAngle = std::atan2(z - source.z(), r);
    e.m_ArrivalAngle = e.m_LaunchAngle;
    e.m_SourcePos = {source.x(), source.y(), source.z()};
    e.m_ReceiverDepth = z;
    e.m_ReceiverRange = r;
    e.m_SoundSpeed = c;
    return e;
}

// Both limits belong to the fan. The comparison is in radians, the unit DirectPath stores.
bool Geometric::InFan(const SEigenray& e) const
{
    return e.m_LaunchAngle >= m_AngMin.rad() && e.m_LaunchAngle <= m_AngMax.rad();
}

// Builds a table of a single cell for one receiver. A path outside the fan returns false with no
// ray added, while a receiver at the source gets its zero-amplitude ray and the range axis stored
// before the result is false.
bool Geometric::ComputeEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                 Eigenrays* table)
{
    if (!Ready(table))
    {
        return false;
    }
    const double frequency = GetFreq();
    CheckAngles();
    table->ClearList();
    table->Resize(1, 1);

    const double r = Horizontal(source, receiver);
    const double z = receiver.z();
    // Has to come before DirectPath, which reads its speed back from the table.
    TakeSoundSpeed(table, z);
    const SEigenray e = DirectPath(source, r, z, table->SoundSpeed(), frequency);
    if (e.m_PathLength < kMinPathLength)
    {
        LogErrorFmt("Geometric - the receiver at {} m is at the projector: no path joins them",
                    PositionText(receiver.x(), receiver.y(), receiver.z()));
    }
    else if (!InFan(e))
    {
        // Straight below or above the projector, or steeper than the fan: the one path is not launched.
        LogErrorFmt(
            "Geometric - the direct path from {} m to {} m leaves at {}°, outside the launch fan of {}° to "
            "{}° (propagation.angle_min, propagation.angle_max)",
            PositionText(source.x(), source.y(), source.z()),
            PositionText(receiver.x(), receiver.y(), receiver.z()),
            MeasureText(e.m_LaunchAngle * 180.0 / std::numbers::pi), MeasureText(m_AngMin.deg()),
            MeasureText(m_AngMax.deg()));
        return false;
    }
    (*table)(0, 0, 0).push_back(e);
    table->SetRanges(Length(m_RangeMin), Length(m_RangeInc));
    return e.m_PathLength >= kMinPathLength;
}

bool Geometric::ComputeEigenrays(const Eigen::Vector3d& source, Eigenrays* table)
{
    if (!Ready(table))
    {
        return false;
    }
    // Checked before the table is cleared, so a refused call leaves the earlier contents in place.
    if (m_NumRanges == 0 || m_NumDepths == 0)
    {
        LogErrorFmt("Geometric - Range and depth grid not initialized");
        return false;
    }
    const double frequency = GetFreq();
    CheckAngles();
    table->ClearList();
    table->Resize(m_NumRanges, m_NumDepths);

    // One speed for every cell: the grid's at the surface.
    const double c = m_Grid->SoundSpeed(0, 0);
    // Same point of the grid as c above, so the table's speed agrees with the one used for the
    // travel times.
    TakeSoundSpeed(table, 0);
    const std::uint64_t total = m_NumRanges * m_NumDepths;
    for (std::uint64_t i = 0; i < m_NumDepths; ++i)
    {
        // Depth is computed from the index rather than summed, so rounding does not build up: with
        // a top of 5 m and a step of 2 m, row 3 lies at 11 m.
        const double z = m_ZTop + static_cast<double>(i) * m_DepthInc;
        for (std::uint64_t j = 0; j < m_NumRanges; ++j)
        {
            // Running number of the cell, row by row: with 200 ranges, depth 2 and range 50 give
            // 450. It only paces the progress reports, one per 100 cells.
            const std::uint64_t cell = j + i * m_NumRanges;
            if (cell % 100 == 0)
            {
                TableProgress(cell, total);
            }
            const double r = m_RangeMin + static_cast<double>(j) * m_RangeInc;
            const SEigenray e = DirectPath(source, r, z, c, frequency);
            // A cell whose path leaves outside the fan gets no ray. That is a normal result here
            // and does not fail the call, unlike in the single-receiver version.
            if (InFan(e))
            {
                (*table)(0, j, i).push_back(e);
            }
        }
    }
    table->SetRanges(Length(m_RangeMin), Length(m_RangeInc));
    table->SetDepths(Length(m_ZTop), Length(m_DepthInc));
    return true;
}

// For straight paths there is no stricter variant, so the result is the same as that of
// ComputeEigenrays.
bool Geometric::ComputeEigenraysStrict(const Eigen::Vector3d& source, Eigenrays* table)
{
    return ComputeEigenrays(source, table);
}

// Shared by the one-depth tables. It leaves the range axis unset, so each caller sets it
// afterwards and decides whether a refusal there matters.
bool Geometric::FillRow(const Eigen::Vector3d& source, double depth, Eigenrays* table)
{
    if (!Ready(table))
    {
        return false;
    }
    const double frequency = GetFreq();
    CheckAngles();
    // The row is sized by this count and not by m_NumRanges. Without a count the method returns
    // before the table is cleared.
    const auto count = CountRanges();
    if (!count)
    {
        return false;
    }
    const std::uint64_t n = *count;
    table->ClearList();
    table->Resize(n, 1);
    TakeSoundSpeed(table, depth);
    for (std::uint64_t i = 0; i < n; ++i)
    {
        if (i % 100 == 0)
        {
            TableProgress(i, n);
        }
        const double r = m_RangeMin + static_cast<double>(i) * m_RangeInc;
        // The speed is taken at the receiver's own range and applied to the whole path, so travel
        // times can differ from those of the full grid, which uses one surface speed.
        const SEigenray e = DirectPath(source, r, depth, m_Grid->SoundSpeed(r, depth), frequency);
        if (InFan(e))
        {
            (*table)(0, i, 0).push_back(e);
        }
    }
    return true;
}

bool Geometric::ComputeEigenraysInternal(const Eigen::Vector3d& source, double depth, Eigenrays* table)
{
    // The axis is set only after a successful fill, and a refused axis fails the call here,
    // whereas ComputeTargetEigenrays ignores it.
    return FillRow(source, depth, table) && table->SetRanges(Length(m_RangeMin), Length(m_RangeInc));
}

bool Geometric::ComputeTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& target,
                                       Length depth, Eigenrays* table)
{
    (void)target;
    // Only a table that could not be filled fails the run; a refused range axis has been reported.
    if (!FillRow(source, depth.m(), table))
    {
        return false;
    }
    table->SetRanges(Length(m_RangeMin), Length(m_RangeInc));
    return true;
}

bool Geometric::ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                             Eigenrays* bottomTable, Eigenrays* surfaceTable)
{
    (void)receiver;
    // FillRow checks the grid too, but the two depth look-ups below need it earlier.
    if (!m_Grid)
    {
        LogErrorFmt("Geometric - Model used before initialization");
        return false;
    }
    const double surfaceDepth = m_Grid->SrfDptG(Length(0.0)).second;
    const double bottomDepth = m_Grid->BtmDptG(Length(0.0)).second;
    // The surface row is filled first. If the bottom row then fails, the surface table already has
    // its new rays but neither table gets its range axis here.
    if (!FillRow(source, surfaceDepth, surfaceTable) || !FillRow(source, bottomDepth, bottomTable))
    {
        return false;
    }
    surfaceTable->SetRanges(Length(m_RangeMin), Length(m_RangeInc));
    bottomTable->SetRanges(Length(m_RangeMin), Length(m_RangeInc));
    return true;
}

// An empty list is the failure signal that RayTrajectory turns into false. Too many rays is logged
// here; a count below one returns without a message of its own.
std::vector<Angle> Geometric::FanAngles()
{
    CheckAngles();
    const double count = FanRayCount();
    std::vector<Angle> angles;
    // Written as a negation so that a NaN count is refused as well.
    if (!(count >= 1))
    {
        return angles;
    }
    // Must precede the cast below, since converting a double beyond the integer's range is
    // undefined.
    if (count > kMaxRays)
    {
        LogErrorFmt("Geometric - Too many rays in the fan ({} from {} to {} degrees in steps of {})", count,
                    m_AngMin.deg(), m_AngMax.deg(), m_AngInc.deg());
        return angles;
    }
    const auto n = static_cast<std::uint32_t>(count);
    angles.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k)
    {
        // Each angle is formed from its index, so rounding does not accumulate: from -10° in steps
        // of 5°, k = 3 gives 5°.
        angles.push_back(FanAngle(m_AngMin.deg() + k * m_AngInc.deg(), m_AngMin.rad() + k * m_AngInc.rad()));
    }
    return angles;
}

bool Geometric::RayTrajectory(const std::string& fileName, const std::shared_ptr<const Projector>& projector)
{
    // Built before the busy state is raised, so a fan without rays can return without having to
    // reset it.
    const std::vector<Angle> angles = FanAngles();
    if (angles.empty())
    {
        return false;
    }
    Progress::SetIsBusy(true);
    Progress::SetTitle("Ray Trace calculation");
    const bool ok = RayTrajectory(fileName, projector, angles);
    Progress::SetIsBusy(false);
    return ok;
}

void Geometric::GenNewRayPos(SGeomRay& ray, double r, double dr, SGeomRay& p)
{
    ray.m_Range = r;
    ray.m_Depth += dr * ray.m_TanAngle;
    const double segment = std::hypot(dr, dr * ray.m_TanAngle);
    ray.m_Length += segment;
    ray.m_Time += segment / ray.m_SoundSpeed;

    // A crossed boundary moves the point back to where the straight segment from p meets it.
    const auto meet = [&](double boundary)
    {
        ray.m_Depth = boundary;
        // A level ray has no slope to divide by and keeps the range of the full step.
        if (ray.m_TanAngle != 0)
        {
            ray.m_Range = (boundary - p.m_Depth) / ray.m_TanAngle + p.m_Range;
        }
        const double part = std::hypot(ray.m_Range - p.m_Range, boundary - p.m_Depth);
        // Length and time restart from p, replacing the totals of the full step; adding to them
        // would count the part beyond the boundary.
        ray.m_Length = p.m_Length + part;
        ray.m_Time = p.m_Time + part / p.m_SoundSpeed;
    };

    const double surface = m_Grid->SurfaceDepth(r);
    if (ray.m_Depth < 0)
    {
        meet(surface);
        ++ray.m_NumSurfaceBounces;
        // The slope is not turned here. The state tells TraceRay to turn it at the start of the
        // next step, so the bounce point is written with its incoming angle.
        ray.m_State = 2;
    }
    // Looked up at the ray's current range, which a surface hit may just have moved back.
    const double bottom = m_Grid->BottomDepth(ray.m_Range);
    if (ray.m_Depth > bottom)
    {
        meet(bottom);
        ++ray.m_NumBottomBounces;
        ray.m_State = 1;
    }
}

void Geometric::TraceRay(bool flag, SGeomRay& ray, double r)
{
    (void)flag;
    // Stops a step that would be backward or nearly zero. The ray stays unchanged, so WriteRays
    // writes the same point again.
    if (r <= ray.m_Range + 0.01)
    {
        return;
    }
    // The step works on a copy because GenNewRayPos needs the untouched previous point to cut a
    // segment at a boundary.
    SGeomRay next = ray;
    if (ray.m_State == 1 || ray.m_State == 2)
    {
        // Specular reflection: the vertical direction turns over.
        next.m_State = 0;
        // Only the sine and tangent change sign; the cosine stays, as the ray keeps moving outward
        // in range.
        next.m_SinAngle = -next.m_SinAngle;
        next.m_TanAngle = -next.m_TanAngle;
    }
    // The step runs from the ray's actual range, not from the last target. After a bounce at 14 on
    // the way to 20, the next target of 30 gives a step of 16.
    GenNewRayPos(next, r, r - ray.m_Range, ray);
    ray = next;
}

bool Geometric::RayTrajectory(const std::string& fileName, const std::shared_ptr<const Projector>& projector,
                              const std::vector<Angle>& angles)
{
    if (!projector)
    {
        LogErrorFmt("Geometric propagation - No projector to trace rays from");
        return false;
    }
    // Rays start at range 0 and the projector's depth.
    return WriteRays(fileName, projector->Position().z(), angles);
}

// Each ray is followed until it passes a bounce limit or the range limit. Rays follow one another
// without a separator; a new one begins with range 0, the start depth and no bounces.
bool Geometric::WriteRays(const std::string& fileName, double startDepth, const std::vector<Angle>& angles)
{
    if (!m_Grid)
    {
        LogErrorFmt("Geometric - Model used before initialization");
        return false;
    }
    return WriteOutputFile(
        fileName,
        {fmt::format("Geometric propagation - Could not open ray trajectory file {}", fileName),
         fmt::format("Geometric propagation - Could not write ray trajectory file {}", fileName)},
        [&](std::ostream& file)
        {
            // One speed, taken at the start depth, serves all rays over their whole length, so the
            // written time is the length divided by c.
            const double c = m_Grid->SoundSpeed(0, startDepth);
            const auto numRays = static_cast<std::uint32_t>(angles.size());
            for (std::uint32_t k = 0; k < numRays; ++k)
            {
                Progress::SetProgress(k, numRays);
                const Angle& theta = angles[k];
                SGeomRay ray;
                ray.m_Depth = startDepth;
                ray.m_SoundSpeed = c;
                ray.m_Slowness = 1.0 / c;
                ray.m_CosAngle = std::cos(theta.rad());
                ray.m_SinAngle = std::sin(theta.rad());
                ray.m_TanAngle = std::tan(theta.rad());
                // A negative range limit leaves out even the starting point.
                if (m_RangeMax < 0)
                {
                    continue;
                }
                double next = 0;
                while (true)
                {
                    // Columns are range, depth, surface bounces, bottom bounces, slowness, its
                    // horizontal and vertical parts, time and length. The vertical part changes
                    // sign after a bounce.
                    file << ray.m_Range << ' ' << ray.m_Depth << ' ' << ray.m_NumSurfaceBounces << ' '
                         << ray.m_NumBottomBounces << ' ' << ray.m_Slowness << ' '
                         << ray.m_Slowness * ray.m_CosAngle << ' ' << ray.m_Slowness * ray.m_SinAngle << ' '
                         << ray.m_Time << ' ' << ray.m_Length << '\n';
                    // Tested after writing, so the bounce that exceeds a limit is still in the
                    // file: with a bottom limit of 0, the ray ends at its first floor contact.
                    if (ray.m_NumBottomBounces > static_cast<std::int64_t>(m_MaxBtmBounce) ||
                        ray.m_NumSurfaceBounces > static_cast<std::int64_t>(m_MaxSrfBounce))
                    {
                        break;
                    }
                    // Targets stay on the range grid even when a bounce stops the ray short. With
                    // a step of 10 and a limit of 25 they are 10 and 20, and 30 ends the ray.
                    next += m_RangeInc;
                    if (next > m_RangeMax)
                    {
                        break;
                    }
                    TraceRay(false, ray, next);
                }
            }
            // The loop reports before tracing each ray, so the last report falls one ray short of
            // complete.
            Progress::SetProgress(numRays, numRays);
            return true;
        });
}

namespace
{

// What the refusals of transmission loss add after their own words.
constexpr const char* kNoTransmissionLoss = "the geometric model computes no transmission loss";
constexpr const char* kTransmissionLossModel = "Bellhop does (propagation.model, simulation.type)";

} // namespace

// Every branch logs one error and meets at the single exit, which clears the busy state and
// returns false. The order of the tests decides which cause is named.
bool Geometric::ComputeTL(const std::string& fileName, std::uint32_t dimension, eTLCalcType kind,
                          const std::shared_ptr<const Projector>& projector, double receiverDepth)
{
    (void)fileName;
    (void)kind;
    (void)projector;
    (void)receiverDepth;
    Progress::SetIsBusy(true);
    CheckAngles();
    if (!m_Grid)
    {
        LogErrorFmt("Geometric - Model used before initialization");
    }
    else if (!(m_RangeMax < m_Grid->RangeMax()))
    {
        // Equality is refused too: the range limit must lie strictly inside the grid's.
        LogErrorFmt("Propagation - Attempt to propagate past grid: {}m > {}m", m_RangeMax,
                    m_Grid->RangeMax());
    }
    else
    {
        // No transmission loss is computed, in any dimension: a run that asks for it fails rather than
        // ending without result, naming the model as what is wrong.
        LogErrorFmt("Geometric - Compute TL not yet implemented - {} (tl.dimension = {}); {}",
                    kNoTransmissionLoss, dimension, kTransmissionLossModel);
    }
    Progress::SetIsBusy(false);
    return false;
}

// Needs neither grid nor projector, because it refuses before reading anything.
bool Geometric::ComputeTL1D(const std::string& fileName, const std::shared_ptr<const Projector>& projector,
                            double receiverDepth)
{
    (void)fileName;
    (void)projector;
    (void)receiverDepth;
    LogErrorFmt("Geometric - Compute TL not yet implemented - {}; {}", kNoTransmissionLoss,
                kTransmissionLossModel);
    return false;
}

bool Geometric::ComputeTL2D(const std::string& fileName, const std::shared_ptr<const Projector>& projector)
{
    (void)fileName;
    (void)projector;
    LogErrorFmt("Geometric - ComputeTL2D not yet implemented - {}; {}", kNoTransmissionLoss,
                kTransmissionLossModel);
    return false;
}

} // namespace talv::prop
