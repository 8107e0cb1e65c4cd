#pragma once
// Eigenray simulation: every eigenray between the configured projector and receiver positions,
// written to a text file.

#include "simulation/SimBase.h"

#include <array>
#include <memory>

namespace talv
{

class SimEigenray : public SimBase
{
public:
    explicit SimEigenray(std::shared_ptr<config::Config> config);
    ~SimEigenray() override;

    /// The ray-trace set-up with the grid's range-depth description prepared out to the propagation range,
    /// and the receiver's position, which must lie in the water column above it.
    bool Setup();
    /// Setup, then the eigenrays from `sonars.projector.position` to `sonars.receiver.position`
    /// written to `output.file` ("Eigenrays.txt" by default).
    bool Run();

protected:
    std::shared_ptr<Projector> m_Projector;
    std::shared_ptr<prop::Propagation> m_Propagation;
    std::array<double, 3> m_Receiver{}; // sonars.receiver.position (m, z down)
};

} // namespace talv
