/*
 * Keeps the targets in order and passes work on to them by position. A second list of recentring
 * flags runs parallel to the targets and may be shorter, so deletions have to touch both. InitAll
 * applies the flags while it initialises the targets, CheckGeometries then only reports on their
 * shape and placement, and ComputeMonostatic forwards one echo request to one target. Entries may
 * be null, and the loops and the echo request test for that. Positions in the log count from 1 in
 * deletions and geometry checks, but from 0 in the out-of-bounds errors of GetTarget and
 * ComputeMonostatic.
 */
#include "targets/TargetList.h"

#include "core/Logger.h"
#include "numerics/Units.h"
#include "targets/TargetChecks.h"

namespace talv::targets
{

TargetList::TargetList()
{
    m_targets.reserve(10);
}

TargetList::~TargetList() = default;

bool TargetList::DeleteAllTargets()
{
    // Both lists go together, since a flag left behind would fall to whichever target is added
    // next at its position. The shared services and the culling settings stay.
    m_targets.clear();
    m_recenter.clear();
    return true;
}

std::shared_ptr<Target> TargetList::GetTarget(std::uint64_t index) const
{
    if (index >= m_targets.size())
    {
        LogErrorFmt("Target list - Target number {} out of bounds ({} total targets)", index,
                    m_targets.size());
        return {};
    }
    return m_targets[index];
}

bool TargetList::AddTarget(std::shared_ptr<Target> target)
{
    // Null is not refused here; such an entry takes up a position and counts in NumTargets.
    m_targets.push_back(std::move(target));
    return true;
}

bool TargetList::DeleteTarget(const std::shared_ptr<Target>& target)
{
    for (std::size_t p = 0; p < m_targets.size(); ++p)
    {
        // Compares pointers, not contents, and the loop ends at the first match, so a second entry
        // of the same object stays in the list.
        if (m_targets[p] != target)
            continue;
        LogEntryFmt("Target list - deleting target #{}", p + 1);
        m_targets.erase(m_targets.begin() + std::ptrdiff_t(p));
        // The flags are positional: the deleted target's flag goes with it.
        if (p < m_recenter.size())
            m_recenter.erase(m_recenter.begin() + std::ptrdiff_t(p));
        return true;
    }
    LogEntryFmt("Target list - Target to delete was not found in list");
    return false;
}

bool TargetList::DeleteTarget(std::uint32_t index)
{
    if (index >= m_targets.size())
    {
        LogErrorFmt("Requested to delete target #{}, but target list only has {} entries",
                    std::uint64_t(index) + 1, m_targets.size());
        return false;
    }
    // A copy rather than a reference into the list: the other overload takes its argument by
    // reference and erases the element it would refer to.
    const std::shared_ptr<Target> target = m_targets[index];
    return DeleteTarget(target);
}

bool TargetList::SetEnvironment(std::shared_ptr<Environment> environment)
{
    // Null is accepted and clears the service, as in the next two setters; the occlusion and
    // geolocation setters refuse it.
    m_environment = std::move(environment);
    return true;
}

bool TargetList::SetBathymetry(std::shared_ptr<Bathymetry> bathymetry)
{
    m_bathymetry = std::move(bathymetry);
    return true;
}

bool TargetList::SetBuried(std::shared_ptr<BottomPenetration> buried)
{
    m_buried = std::move(buried);
    return true;
}

bool TargetList::SetOcclusion(std::shared_ptr<IOcclusion> occlusion)
{
    if (!occlusion)
    {
        LogErrorFmt("Target list - Null pointer passed to occlusion");
        return false;
    }
    m_occlusion = std::move(occlusion);
    return true;
}

bool TargetList::SetGeoLocation(std::shared_ptr<GeoLocation> geoLocation)
{
    if (!geoLocation)
    {
        LogErrorFmt("Target list - Null pointer passed as geolocation");
        return false;
    }
    m_geoLocation = std::move(geoLocation);
    return true;
}

void TargetList::SetCulling(bool cull, const SBoundingBox<double>& box, const Length& padding)
{
    m_bCull = cull;
    m_cullBox = box;
    // Held in metres and compared directly with the world positions and box edges in ShouldCull.
    m_cullPadding = padding.m();
}

bool TargetList::ShouldCull(Target* target) const
{
    if (!m_bCull || target == nullptr)
        return false;
    // Decided by the name alone, before the position is looked at, so a target with this exact
    // name is culled wherever it lies while culling is on.
    if (target->Name() == "Linear")
        return true;
    // Only the horizontal position counts, not depth or the target's extent. With x0 = 0, x1 = 100
    // and a padding of 1, x from -1 to 101 is kept, both ends included.
    const Eigen::Vector3d& w = target->WorldPosition();
    return w.x() < m_cullBox.x0 - m_cullPadding || w.x() > m_cullBox.x1 + m_cullPadding ||
           w.y() < m_cullBox.y0 - m_cullPadding || w.y() > m_cullBox.y1 + m_cullPadding;
}

bool TargetList::InitAll()
{
    bool ok = true;
    for (std::size_t i = 0; i < m_targets.size(); ++i)
    {
        Target* target = m_targets[i].get();
        if (target == nullptr)
            continue;
        // A flagged target is recentred inside its mesh build, so this and every later build (a
        // target made dirty again rebuilds its mesh) keep the recentred mesh.
        const bool recenter = i < m_recenter.size() && m_recenter[i];
        // Remembered so that a failed Init puts back the setting the target came with, which may
        // already have been true without a flag in this list.
        const bool wasRecentring = target->RecenterOnInit();
        if (recenter)
            target->SetRecenterOnInit(true);
        if (!target->Init())
        {
            // A failing target is not recentred.
            target->SetRecenterOnInit(wasRecentring);
            ok = false;
        }
    }
    return ok;
}

bool TargetList::CheckGeometries()
{
    // Signed, as older OpenMP versions require of a parallel loop's index. The iterations share no
    // results, but warnings of different targets may appear in any order.
    const std::int64_t n = std::int64_t(m_targets.size());
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < n; ++i)
    {
        const std::shared_ptr<Target>& target = m_targets[std::size_t(i)];
        if (!target)
            continue;
        const std::string name = target->Name();
        if (!CheckTargetCenter(target))
            LogWarningFmt("Target #{} ({}) may not be centered", i + 1, name);
        if (!CheckTargetSize(target, 10.0))
            LogWarningFmt("Target #{} ({}) may be unusually large", i + 1, name);
        if (!CheckTargetNormals(target))
            LogWarningFmt("Target #{} ({}) may have incorrect normals and triangle windings", i + 1, name);
        // Declared inside the loop so that each iteration has its own; the floating check fills it
        // in for the warning.
        Length gap(0.0);
        if (CheckTargetFloating(target, m_environment, gap))
            LogWarningFmt("Target #{} ({}) is above the bottom by {}m", i + 1, name, UnitsSI(gap.m()));
    }
    return true;
}

bool TargetList::ComputeMonostatic(bool verbose, std::uint32_t index, std::span<const SEchoTrace> traces,
                                   const std::shared_ptr<Eigenrays>& table,
                                   const std::shared_ptr<Eigenrays>& buried, const Platform* platform,
                                   const std::shared_ptr<Grid>&, double rangeLimit)
{
    // The null test comes second because it may index the list only once the bound holds.
    if (index >= m_targets.size() || !m_targets[index])
    {
        LogErrorFmt("Target list - Target number {} out of bounds ({} total targets)", index,
                    m_targets.size());
        return false;
    }
    // The traces are views, so the target adds its echo straight into the receivers' buffers; its
    // own result is returned unchanged.
    return m_targets[index]->ComputeMonostatic(verbose, traces, table, buried, platform, rangeLimit);
}

} // namespace talv::targets
