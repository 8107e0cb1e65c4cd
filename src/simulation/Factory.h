#pragma once
// The model factory: turns a model name read from the configuration into a new model object.
// Every family of interchangeable models has one creation operation; its table in Factory.cpp
// lists every accepted name (aliases included) and the class it makes. Names match when they have
// the same length and are equal after folding ASCII letters to lower case.

#include <memory>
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
class Altimetry;
class Bathymetry;
class Bottom;
class Environment;
class FakeGrid;
class Surface;

class Factory
{
public:
    Factory() = delete;

    /// The names a family shows to users, by family keyword ("Bottom", "Target", ...); false and
    /// an empty list for a keyword that names no family.
    static bool GetListOfModels(std::string family, std::vector<std::string>& list);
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
    static std::shared_ptr<config::Config> CreateConfig(std::string name);
};

} // namespace talv
