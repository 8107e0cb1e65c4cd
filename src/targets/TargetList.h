#pragma once

// The run's targets in load order, with the services they share (environment, occlusion, geographic
// origin, sea floor, bottom penetration), one recentring flag per target and the culling settings.
// It loads targets from the configuration (group "targets"), initialises and checks them, and hands
// each target's echo request on to that target.

#include "environment/HeightField.h"
#include "numerics/PhysicalTypes.h"
#include "targets/Target.h"
#include "targets/TargetEcho.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talv
{
namespace config
{
class Config;
}
class Bathymetry;
class BottomPenetration;
class Eigenrays;
class Environment;
class GeoLocation;
class Grid;
class IOcclusion;
class Platform;
} // namespace talv

namespace talv::targets
{

// Makes a new target of a kind named by its lower-cased model word; an empty pointer (after its own
// message) for an unknown word. The run passes the model factory's target creation.
using TargetCreator = std::function<std::shared_ptr<Target>(const std::string&)>;

class TargetList
{
public:
    TargetList();
    ~TargetList();
    TargetList(const TargetList&) = delete;
    TargetList& operator=(const TargetList&) = delete;

    bool DeleteAllTargets();
    std::uint64_t NumTargets() const { return m_targets.size(); }
    const std::vector<std::shared_ptr<Target>>& GetTargets() const { return m_targets; }
    // Index past the end: an error and an empty pointer.
    std::shared_ptr<Target> GetTarget(std::uint64_t index) const;
    // Appends without a recentring flag.
    bool AddTarget(std::shared_ptr<Target> target);
    // Removes the same object (and its recentring flag, so later flags stay with their targets).
    bool DeleteTarget(const std::shared_ptr<Target>& target);
    bool DeleteTarget(std::uint32_t index);

    // Services are handed to each target as it is loaded: set them before loading.
    bool SetEnvironment(std::shared_ptr<Environment> environment);
    bool SetBathymetry(std::shared_ptr<Bathymetry> bathymetry);
    bool SetBuried(std::shared_ptr<BottomPenetration> buried);
    // Null refused with an error, the old one kept.
    bool SetOcclusion(std::shared_ptr<IOcclusion> occlusion);
    bool SetGeoLocation(std::shared_ptr<GeoLocation> geoLocation);
    void SetTargetCreator(TargetCreator creator) { m_creator = std::move(creator); }

    void SetCulling(bool cull, const SBoundingBox<double>& box, const Length& padding);
    bool ShouldCull(Target* target) const;

    // Initialises every target, going on past a failing one; flagged targets are recentred and stay
    // recentred on every later mesh build. False when any failed.
    bool InitAll();
    // Centre, size, normals and floating checks of every target, warnings only. Always true.
    bool CheckGeometries();
    // Echo of target `index` for the current ping into the receivers' traces.
    bool ComputeMonostatic(bool verbose, std::uint32_t index, std::span<const SEchoTrace> traces,
                           const std::shared_ptr<Eigenrays>& table, const std::shared_ptr<Eigenrays>& buried,
                           const Platform* platform, const std::shared_ptr<Grid>& grid, double rangeLimit);

    // Loads the targets of the group "targets" of a configuration or of a configuration file.
    bool Load(const std::shared_ptr<config::Config>& config);
    bool Load(const std::string& filename);
    // Hands the list's services to a target and reads its common keys.
    bool SetCommon(const std::shared_ptr<Target>& target, const std::shared_ptr<config::Config>& config,
                   std::string prefix, std::uint64_t position);

    const std::vector<bool>& RecenterFlags() const { return m_recenter; }
    bool Culling() const { return m_bCull; }
    const SBoundingBox<double>& CullBox() const { return m_cullBox; }
    double CullPadding() const { return m_cullPadding; }

private:
    std::vector<std::shared_ptr<Target>> m_targets;
    std::vector<bool> m_recenter;
    std::shared_ptr<Environment> m_environment;
    std::shared_ptr<IOcclusion> m_occlusion;
    std::shared_ptr<GeoLocation> m_geoLocation;
    std::shared_ptr<Bathymetry> m_bathymetry;
    std::shared_ptr<BottomPenetration> m_buried;
    bool m_bCull{false};
    SBoundingBox<double> m_cullBox{};
    double m_cullPadding{1.0};
    TargetCreator m_creator;
};

// The model names a target list offers for the kinds it configures, in the order they are listed.
const std::vector<std::string>& LoadedTargetModels();
// Target names of the group "targets" in order of first appearance, lower-cased.
std::vector<std::string> TargetNameBase(const config::Config* config);
// "surface" or "bottom", whole word, any case.
std::optional<eZOrigin> ConvertZRefStr(const std::string& text);
// Reads the keys every target has, from "position" to "scale_echo".
bool SetTargetCommon(std::string prefix, const std::shared_ptr<Target>& target,
                     const std::shared_ptr<config::Config>& config, const GeoLocation* geoLocation);
// Reads the keys of the kind the lower-cased model word names.
bool SetTargetSpecific(const std::string& model, const std::string& prefix,
                       const std::shared_ptr<Target>& target, const std::shared_ptr<config::Config>& config,
                       const GeoLocation* geoLocation, const std::shared_ptr<Bathymetry>& bathymetry);

} // namespace talv::targets
