#pragma once
// The windowed viewers as the engine and the factory reach them. The viewers need the simulation
// models and the engine needs the viewers, so the engine sees only this interface and a maker
// registered by the program (RegisterViewers in viewer/Viewers.h); without one, no viewer is made.

#include <Eigen/Core>

#include <atomic>
#include <functional>
#include <memory>

namespace talv
{
class Altimetry;
class Bathymetry;
struct Dof;
namespace targets
{
class IDisplayTarget;
class Target;
} // namespace targets
namespace gui
{
struct mRGBA;
}
} // namespace talv

namespace talv::gl
{

/// The world viewer's operations used by the imaging engine: scene set-up and the render loop on
/// the viewer thread, the per-ping hand-off and the end on the simulation thread.
class IWorldDisplay
{
public:
    virtual ~IWorldDisplay() = default;
    virtual bool AddTarget(const std::shared_ptr<targets::Target>& target, const gui::mRGBA& colour) = 0;
    virtual bool AddBathymetry(const std::shared_ptr<Bathymetry>& bathymetry) = 0;
    virtual bool AddAltimetry(const std::shared_ptr<Altimetry>& altimetry) = 0;
    virtual bool DefaultAltimetry() = 0;
    virtual void SetWorldLimits(double xmin, double xmax, double ymin, double ymax, double zmin,
                                double zmax) = 0;
    virtual bool SetVehiclePos(const Dof& pose) = 0;
    virtual void SetShowBeampattern(bool show) = 0;
    virtual bool Init(std::atomic<bool>* pause) = 0;
    virtual bool ShowLoop() = 0;
    virtual bool Shutdown() = 0;
    virtual bool SetPingMap(const Eigen::MatrixXd& map) = 0;
    virtual bool UpdateSurface() = 0;
    virtual void ClearBreadcrumbs() = 0;
    virtual void Finish() = 0;
    virtual bool Finished() const = 0;
    virtual bool LoopStarted() const = 0;
};

using WorldDisplayMaker = std::function<std::shared_ptr<IWorldDisplay>()>;
using TargetDisplayMaker = std::function<std::shared_ptr<targets::IDisplayTarget>()>;

/// Sets (or with an empty function, clears) the maker of world viewers; returns the previous one.
WorldDisplayMaker SetWorldDisplayMaker(WorldDisplayMaker maker);
/// A new world viewer, or none when no maker is registered.
std::shared_ptr<IWorldDisplay> MakeWorldDisplay();
/// The same for the interactive target display ("OpenGL").
TargetDisplayMaker SetTargetDisplayMaker(TargetDisplayMaker maker);
std::shared_ptr<targets::IDisplayTarget> MakeTargetDisplay();

} // namespace talv::gl
