#pragma once
// Transmission-loss simulation: the propagation model computes the loss from the projector along
// range (at one receiver depth), over range and depth, or in three dimensions, and writes it to a file.

#include "propagation/Propagation.h"
#include "simulation/SimBase.h"

#include <cstdint>
#include <memory>

namespace talv
{

class SimTL : public SimBase
{
public:
    explicit SimTL(std::shared_ptr<config::Config> config);
    ~SimTL() override;

    /// The ray-trace set-up without the ray-tracing check and the stretched bottom, then the `tl` keys;
    /// the grid is initialised last.
    bool Setup();
    /// Setup, then the loss written to `output.file` ("TL.txt" by default).
    bool Run();

    std::uint32_t Dimension() const { return m_Dimension; }
    eTLCalcType CalcType() const { return m_CalcType; }
    double RecvDepth() const { return m_RecvDepth; }

protected:
    /// The `tl.type`, `tl.dimension` and `tl.recv_depth` keys (and the depth step for two dimensions).
    bool SetupTLKeys();

    std::shared_ptr<Projector> m_Projector;
    std::shared_ptr<prop::Propagation> m_Propagation;
    std::uint32_t m_Dimension = 1;
    eTLCalcType m_CalcType = eTLIncoherent;
    double m_RecvDepth = 0;
};

} // namespace talv
