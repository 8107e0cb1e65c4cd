#pragma once
// The model factory: turns a model name read from the configuration into a new model object.
// Every family of interchangeable models has one creation operation; its table in Factory.cpp
// lists every accepted name (aliases included), the class it makes and whether users are shown the
// name, in the order the names are shown. Names match when they have the same length and are equal
// after folding ASCII letters to lower case.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}
namespace math
{
class IInterpolant1D;
}
namespace prop
{
class Propagation;
}
namespace targets
{
class IDisplayTarget;
class Target;
class TargetBaseTS;
} // namespace targets
class IOcclusion;
class Altimetry;
class Beamformer;
enum class eBeamformerKind; // processing/Beamformer.h
class Bathymetry;
class Bottom;
class Environment;
class FakeGrid;
class MotionController;
class PingController;
class Platform;
class Projector;
class ProjectorArray;
class Receiver;
class ReceiverArray;
class Signal;
class Surface;
class Transducer;
using TransducerList = std::vector<std::shared_ptr<Transducer>>;

/// One name a family's creation accepts, and whether users are shown it (false: an alias, or a kind
/// the family keeps unlisted).
struct SModelName
{
    std::string m_Name;
    bool m_bListed;
};

/// A family of models as the factory knows it: its keyword (as GetListOfModels takes it) and every
/// name its creation accepts, in its table's order.
struct SModelFamily
{
    std::string m_Keyword;
    std::vector<SModelName> m_Names;
};

class Factory
{
public:
    Factory() = delete;

    /// Every family that has a keyword, in the order the keywords are tried, read from the creation
    /// tables themselves; the projector and receiver families name their element kinds without the
    /// role word, as their keywords do.
    static std::vector<SModelFamily> ListFamilies();

    /// The names a family shows to users, by family keyword ("Bottom", "Target", ...); false and
    /// an empty list for a keyword that names no family.
    static bool GetListOfModels(std::string family, std::vector<std::string>& list);
    /// True when `name` is one the family's creation accepts, shown or not (an alias too); false for
    /// an unknown keyword. The set-up checks a name read from a key with it before creating, so that
    /// it can refuse the name naming the key.
    static bool IsModelName(const std::string& family, const std::string& name);
    /// The listed names joined for a message ("A, B, and C" with `useAnd`); "" for an unknown
    /// keyword.
    static std::string GetCommaListOfModels(std::string family, bool useAnd);

    static std::shared_ptr<Altimetry> CreateAltimetry(std::string name);
    static std::shared_ptr<Bathymetry> CreateBathymetry(std::string name);
    static std::shared_ptr<Bottom> CreateBottom(std::string name);
    static std::shared_ptr<Surface> CreateSurface(std::string name);
    static std::shared_ptr<Environment> CreateEnvironment(std::string name);
    static std::shared_ptr<math::IInterpolant1D> CreateInterpolant1D(std::string name);
    static std::shared_ptr<FakeGrid> CreateGrid(std::string name);
    static std::shared_ptr<Signal> CreateSignal(std::string name);
    /// The schedule shares the platform's motion controller.
    static std::shared_ptr<PingController> CreatePingController(std::string name,
                                                                std::shared_ptr<MotionController> motion);
    static std::shared_ptr<MotionController> CreateMotionController(std::string name);
    static std::shared_ptr<Platform> CreatePlatform(std::string name);
    static std::shared_ptr<prop::Propagation> CreatePropagation(std::string name);
    /// Full name: the role word "Projector" or "Receiver", a blank, then the element kind.
    static std::shared_ptr<Transducer> CreateTransducer(std::string name);
    /// The element kind without the role word ("Omni", "Rectangular LUT", ...).
    static std::shared_ptr<Projector> CreateProjector(std::string name);
    static std::shared_ptr<Receiver> CreateReceiver(std::string name);
    /// The array kind made from a copy of the element list.
    static std::shared_ptr<ProjectorArray> CreateProjectorArray(std::string name, TransducerList elements);
    static std::shared_ptr<ReceiverArray> CreateReceiverArray(std::string name, TransducerList elements);
    static std::shared_ptr<targets::Target> CreateTarget(std::string name);
    static std::shared_ptr<targets::TargetBaseTS> CreateTargetTS(std::string name);
    static std::shared_ptr<targets::IDisplayTarget> CreateDisplay(std::string name);
    static std::shared_ptr<IOcclusion> CreateOcclusion(std::string name);
    static std::shared_ptr<config::Config> CreateConfig(std::string name);
    /// "wk", "OmegaK", "ω-k": omega-k; "phase shift", "phase": phase shift; "magnitude".
    static std::shared_ptr<Beamformer> CreateBeamformer(std::string name);
    /// As CreateBeamformer, but nothing and no message for a name that is not a beamformer's.
    static std::shared_ptr<Beamformer> FindBeamformer(const std::string& name);
    /// The kind of the beamformer CreateBeamformer makes for `name` (any of its names and aliases, in
    /// any case); nothing, and no message, for a name it does not make. What the set-up counts for a
    /// beamformer is read through this, so that it follows the names the factory accepts.
    static std::optional<eBeamformerKind> BeamformerKind(const std::string& name);
};

} // namespace talv
