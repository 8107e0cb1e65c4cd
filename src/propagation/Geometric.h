#pragma once

// The built-in geometric model: straight direct paths with spherical spreading (and optional volume
// attenuation) for eigenray tables, and a ray writer that traces the fan as straight segments reflecting
// at the sea surface and the sea floor. It computes no transmission loss.

#include "propagation/Eigenrays.h"
#include "propagation/Propagation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talv::prop
{

class Geometric : public Propagation
{
public:
    /// State of one traced ray.
    struct SGeomRay
    {
        /// 0 travelling straight; 1 just reflected at the sea floor; 2 just reflected at the sea surface.
        std::int32_t m_State = 0;
        std::int32_t m_NumSurfaceBounces = 0;
        std::int32_t m_NumBottomBounces = 0;
        double m_Length = 0;
        double m_Range = 0;
        double m_Depth = 0;
        double m_Time = 0;
        double m_SoundSpeed = 0;
        double m_Slowness = 0;
        double m_CosAngle = 0;
        /// Positive going down.
        double m_SinAngle = 0;
        /// Depth change per metre of range.
        double m_TanAngle = 0;
    };

    Geometric();
    ~Geometric() override;

    std::string Name() const override { return "Geometric"; }
    bool SupportsRayTracing() const override { return true; }
    /// Traces the fan from the projector's depth and writes one line per ray point.
    bool RayTrajectory(const std::string& fileName,
                       const std::shared_ptr<const Projector>& projector) override;
    /// Not provided: logs why and returns false.
    bool ComputeTL(const std::string& fileName, std::uint32_t dimension, eTLCalcType kind,
                   const std::shared_ptr<const Projector>& projector, double receiverDepth) override;
    bool ComputeEigenrays(const Eigen::Vector3d& source, Eigenrays* table) override;
    bool ComputeEigenraysStrict(const Eigen::Vector3d& source, Eigenrays* table) override;
    bool ComputeEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                          Eigenrays* table) override;
    /// The target position is not used: one row at the given depth.
    bool ComputeTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& target, Length depth,
                                Eigenrays* table) override;
    /// Surface table at the surface depth, bottom table at the bottom depth (both at range 0); the
    /// receiver is not used.
    bool ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                      Eigenrays* bottomTable, Eigenrays* surfaceTable) override;

    /// One-row table of direct paths to this depth over the range grid; the range-axis setter's result.
    bool ComputeEigenraysInternal(const Eigen::Vector3d& source, double depth, Eigenrays* table);
    /// The ray writer: each launch angle traced from the projector's depth.
    bool RayTrajectory(const std::string& fileName, const std::shared_ptr<const Projector>& projector,
                       const std::vector<Angle>& angles);
    /// The ray writer from a start depth.
    bool WriteRays(const std::string& fileName, double startDepth, const std::vector<Angle>& angles);
    /// The fan's launch angles, min + k × inc in degrees and in radians.
    std::vector<Angle> FanAngles();
    /// One straight step to range r (dr from the previous state p), reflecting at the surface and floor.
    void GenNewRayPos(SGeomRay& ray, double r, double dr, SGeomRay& p);
    /// Advances the ray to range r unless it already lies within 1 cm of it; the flag is not read.
    void TraceRay(bool flag, SGeomRay& ray, double r);
    /// First frequency of the grid (0 without one).
    double GetFreq() const;
    bool ComputeTL1D(const std::string& fileName, const std::shared_ptr<const Projector>& projector,
                     double receiverDepth);
    bool ComputeTL2D(const std::string& fileName, const std::shared_ptr<const Projector>& projector);

private:
    /// The straight path from the source to the point at range r and depth z in water of speed c.
    SEigenray DirectPath(const Eigen::Vector3d& source, double r, double z, double c, double frequency) const;
    bool InFan(const SEigenray& e) const;
    /// The grid is set and the table given; an error otherwise.
    bool Ready(const Eigenrays* table) const;
    /// Fills the one-row table; false only when it could not be sized.
    bool FillRow(const Eigen::Vector3d& source, double depth, Eigenrays* table);
    /// The table's own speed (straight lines, perturbation) from the grid at this depth.
    void TakeSoundSpeed(Eigenrays* table, double depth) const;
};

} // namespace talv::prop
