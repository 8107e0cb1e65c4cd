#pragma once
// A list of poses stepped through one per ping, whatever the ping times. The list comes from memory,
// from a path file of local poses or from a navigation file of earth poses.

#include "core/DataWords.h"
#include "platform/MotionController.h"

#include <vector>

namespace talv
{

class GeoLocation;

class UserPathController : public MotionController
{
public:
    std::string Name() const override { return "User Path"; }
    /// One pose per ping, the same throughout it.
    bool StillWithinPing() const override { return true; }
    /// Without a loaded path: one point at (0, 0, 10). A path that was loaded but holds no point
    /// fails with an error. Moves the path to the start position when one was set.
    bool Init() override;
    /// Time 0 goes back to the first point; every other time steps to the next point. False when
    /// the path has no point left.
    bool SetCurPingTime(double t) override;
    Dof GetDof(double t) const override;
    double CurSpeed() override { return 0.0; }
    double GetSpeed(double /*t*/) const override { return 0.0; }
    double TimeAtDist(const Length& /*d*/) override { return 0.0; }
    /// Distance along the path to the current point (t is not used).
    double DistAtTime(double t) override;

    /// Replaces the path; refuses it when a point lies above the surface. Clears the start position.
    bool SetPath(const std::vector<Dof>& path);
    bool AddPathPoint(const Dof& point);
    /// Where the first point is moved to at Init; set it after the path.
    bool SetStartPos(const Eigen::Vector3d& pos);
    /// Moves every point by one offset so that the first lands on the start position, when set.
    void AdjustPath();
    std::size_t NumPath() const { return m_Path.size(); }
    const std::vector<Dof>& Path() const { return m_Path; }
    bool CalcDistances();

    /// Loads the path from a path file, keeping at most maxPoints poses (all when negative).
    /// advance becomes the distance between the first two poses (1 with fewer). `key`, the configuration
    /// key that named the file, is named after each refusal.
    bool SetPathFile(const std::string& name, Length& advance, int maxPoints, const std::string& key = {},
                     const SEntryBound& bound = {});
    /// Loads the path from a navigation file converted to local poses through geo; sets geo's
    /// origin when it has none. Reading stops after maxPoints records (when not negative).
    bool SetPathNavFile(const std::string& name, Length& advance, GeoLocation* geo, int maxPoints);

private:
    bool SetLoadedPath(const std::vector<Dof>& path, Length& advance);

    Eigen::Vector3d m_StartPos = Eigen::Vector3d::Zero();
    bool m_bStartPosSet = false;
    bool m_bPathSet = false;
    std::vector<Dof> m_Path;
    std::vector<Length> m_Distances;
    int m_PathIndex = 0;
};

} // namespace talv
