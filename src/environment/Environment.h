#pragma once

// The water column as the engines see it: the shared grid with the bottom and surface models, a
// geographic origin, and the water depth and sound speed at a point.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <memory>

namespace talv
{

class Grid;
class Bottom;
class Surface;

class Environment
{
public:
    Environment();
    virtual ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    /// Stores the grid and the boundary models.
    virtual void Init(std::shared_ptr<Grid> grid, std::shared_ptr<Bottom> bottom,
                      std::shared_ptr<Surface> surface);
    virtual void SetOriginGeoCoor(Degrees latitude, Degrees longitude, Angle bearing);
    virtual void GetOriginGeoCoor(Degrees& latitude, Degrees& longitude, Angle& bearing) const;
    /// The grid's bottom depth at range x (m); y is not used. 0 with an error before Init.
    virtual double WaterDepth(double x, double y) const;
    /// Sound speed at a position: the grid's profile at its depth (1500 m/s before Init).
    virtual double SoundSpeed(const Eigen::Vector3d& position) const;
    /// Slowness 1 / SoundSpeed.
    virtual double SoundSlow(const Eigen::Vector3d& position) const;
    /// Squared slowness.
    virtual double SoundSlow2(const Eigen::Vector3d& position) const;

    const std::shared_ptr<Grid>& GetGrid() const { return m_Grid; }
    const std::shared_ptr<Bottom>& GetBottom() const { return m_Bottom; }
    const std::shared_ptr<Surface>& GetSurface() const { return m_Surface; }

protected:
    std::shared_ptr<Grid> m_Grid;
    std::shared_ptr<Bottom> m_Bottom;
    std::shared_ptr<Surface> m_Surface;
    Angle m_OriginLat;
    Angle m_OriginLon;
    Angle m_OriginBearing;
};

/// Environment with a stored water depth and sound speed of its own (not read by the engines,
/// which take the water depth from the grid).
class ConstantEnvironment : public Environment
{
public:
    ConstantEnvironment();
    ~ConstantEnvironment() override;

    double GetWaterDepth(double x, double y) const;
    double GetSoundSpeed(const Eigen::Vector3d& position) const;
    /// Refuses a depth <= 0 with a warning, keeping the old value.
    bool SetWaterDepth(double depth);
    /// Refuses a speed <= 0 with a warning, keeping the old value.
    bool SetSoundSpeed(double speed);

private:
    double m_WaterDepth = 20;
    double m_SoundSpeed = 1500;
};

} // namespace talv
