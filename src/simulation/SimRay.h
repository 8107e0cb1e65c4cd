#pragma once
// Ray-trace simulation: the propagation model traces its fan of rays from the projector and writes
// the ray paths to a text file.

#include "simulation/SimBase.h"

#include <memory>

namespace talv
{

class SimRay : public SimBase
{
public:
    explicit SimRay(std::shared_ptr<config::Config> config);
    ~SimRay() override;

    /// The ocean, the projector and the propagation model from the configuration.
    bool Setup();
    /// Setup, then the ray file (`output.file`, "RayTrace.txt" by default).
    bool Run();

protected:
    std::shared_ptr<Projector> m_Projector;
    std::shared_ptr<prop::Propagation> m_Propagation;
};

} // namespace talv
