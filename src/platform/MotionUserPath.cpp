/*
 * Steps a platform through a list of poses, one for each ping. The list is set from memory or from
 * a file; Init then shifts it to the start position and builds the running distances that
 * DistAtTime looks up. SetCurPingTime moves the shared index m_PathIndex and copies that point
 * into the current pose. SetPath clears the start position, so SetStartPos comes after loading and
 * before Init.
 */
#include "platform/MotionUserPath.h"

#include "core/Logger.h"
#include "platform/NavigationFile.h"
#include "platform/PathFile.h"

#include <algorithm>

namespace talv
{

bool UserPathController::Init()
{
    if (!m_bPathSet)
    {
        // A start position set without a path still counts: AdjustPath moves this single point
        // onto it.
        m_Path.resize(1);
        m_Path.front() = Dof(Eigen::Vector3d(0.0, 0.0, 10.0), Angle(), Angle(), Angle());
    }
    else if (m_Path.empty())
    {
        LogErrorFmt("User path - The loaded path holds no point");
        return false;
    }
    AdjustPath();
    m_CurDof = m_Path.front();
    m_CurMotion = Motion(m_Path.front(), 0.0, 0.0);
    return CalcDistances();
}

bool UserPathController::SetCurPingTime(double t)
{
    m_CurPingTime = t;
    if (t == 0.0)
    {
        // Time 0 starts the track again (also after a finished run), at the first point.
        m_PathIndex = 0;
        if (!m_Path.empty())
        {
            m_CurDof = m_Path.front();
            m_CurMotion = Motion(m_CurDof, 0.0, 0.0);
        }
        return true;
    }
    // With three points two steps succeed; the third sets the index to 3 and returns false, as do
    // later calls until time 0.
    if (m_PathIndex + 1 >= static_cast<long long>(m_Path.size()))
    {
        // Stays on the last point (or past the end of an empty path): nothing left to step to.
        m_PathIndex = static_cast<int>(m_Path.size());
        return false;
    }
    ++m_PathIndex;
    m_CurDof = m_Path[static_cast<std::size_t>(m_PathIndex)];
    m_CurMotion = Motion(m_CurDof, t, 0.0);
    return true;
}

Dof UserPathController::GetDof(double /*t*/) const
{
    return m_CurDof;
}

double UserPathController::DistAtTime(double /*t*/)
{
    if (m_Distances.empty())
        return 0.0;
    // Past the end of the path the distance stays at the last point's.
    const std::size_t i = std::min(static_cast<std::size_t>(m_PathIndex), m_Distances.size() - 1);
    return m_Distances[i].m();
}

bool UserPathController::SetPath(const std::vector<Dof>& path)
{
    // Dropped before the check, so after a refusal Init falls back to its default point, although
    // m_Path still holds the old ones.
    m_bPathSet = false;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        if (!CheckDofEntry(path[i]))
        {
            LogErrorFmt("User-defined path entry #{} invalid", i + 1);
            return false;
        }
    }
    m_Path = path;
    m_bStartPosSet = false;
    m_bPathSet = true;
    return true;
}

bool UserPathController::AddPathPoint(const Dof& point)
{
    if (!m_bPathSet)
    {
        // Replaces whatever m_Path holds, including the default point that an earlier Init put
        // there.
        m_Path.assign(1, point);
        m_CurDof = point;
        m_CurMotion = Motion(point, 0.0, 0.0);
    }
    else
    {
        m_Path.push_back(point);
    }
    m_bPathSet = true;
    return CalcDistances();
}

bool UserPathController::SetStartPos(const Eigen::Vector3d& pos)
{
    if (!CheckStartPos(pos))
        return false;
    m_StartPos = pos;
    m_bStartPosSet = true;
    return true;
}

void UserPathController::AdjustPath()
{
    if (!m_bStartPosSet || m_Path.empty())
        return;
    // A start of (100, 0, 20) and a first point of (10, 0, 15) give the offset (90, 0, 5), which
    // moves a second point (12, 0, 15) to (102, 0, 20). Running this again gives a zero offset, so
    // a repeated Init does not shift the path further.
    const Eigen::Vector3d offset = m_StartPos - m_Path.front().m_Pos;
    for (Dof& point : m_Path)
        point.m_Pos += offset;
}

bool UserPathController::CalcDistances()
{
    m_Distances.resize(m_Path.size());
    if (m_Path.empty())
        return true;
    m_Distances[0] = Length(0.0);
    // A running sum: steps of 3 m and 4 m give the distances 0, 3 and 7.
    for (std::size_t i = 1; i < m_Path.size(); ++i)
        m_Distances[i] = Length(m_Distances[i - 1].m() + PoseDistance(m_Path[i].m_Pos, m_Path[i - 1].m_Pos));
    return true;
}

bool UserPathController::SetLoadedPath(const std::vector<Dof>& path, Length& advance)
{
    if (!SetPath(path))
        return false;
    advance = Length(PathAdvance(path));
    return true;
}

bool UserPathController::SetPathFile(const std::string& name, Length& advance, int maxPoints,
                                     const std::string& key, const SEntryBound& bound)
{
    m_bPathSet = false;
    // A path cut to a limit keeps no more than the limit as it is read, and is refused for no count.
    SEntryBound kept = bound;
    // A maxPoints of 100 under a bound of 5000 reads with a limit of 100; a maxPoints above the
    // bound leaves the bound in force.
    if (maxPoints > 0 && static_cast<std::uint64_t>(maxPoints) <= kept.m_Most)
        kept = {static_cast<std::uint64_t>(maxPoints), {}};
    std::vector<Dof> poses = ReadPathFile(name, key, kept);
    if (poses.empty())
        return false;
    // A maxPoints of 0 leaves an empty path here, which SetPath accepts and Init then refuses.
    if (maxPoints >= 0 && poses.size() >= static_cast<std::size_t>(maxPoints))
        poses.resize(static_cast<std::size_t>(maxPoints));
    return SetLoadedPath(poses, advance);
}

bool UserPathController::SetPathNavFile(const std::string& name, Length& advance, GeoLocation* geo,
                                        int maxPoints)
{
    m_bPathSet = false;
    std::vector<MotionWorld> records;
    if (!ReadNavigationFile(name, geo, maxPoints, records))
        return false;
    // The origin has to be in place before NavToPath converts relative to it. geo is not null
    // here, because ReadNavigationFile has refused that case.
    SetNavigationOrigin(records, *geo);
    return SetLoadedPath(NavToPath(records, geo), advance);
}

} // namespace talv
