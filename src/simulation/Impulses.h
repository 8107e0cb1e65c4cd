#pragma once
// Impulse responses between a projector array and a receiver array for the time-series engine: every
// eigenray of an element pair's table (its first cell) adds one complex arrival (ray amplitude, source level,
// both directivities, the carrier phase relative to its sample) to each receiver element's Doppler matrix
// and, identically, to its time series. The transmit signal is applied afterwards.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace talv
{

class Eigenrays;
class FakeGrid;
class Platform;
class ProjectorArray;
class ReceivedSignals;
class ReceiverArray;
struct SEigenray;

class Impulses
{
public:
    Impulses() = default;
    virtual ~Impulses() = default;

    /// Stores the six pointers; true.
    virtual bool Init(std::shared_ptr<ProjectorArray> projectors, std::shared_ptr<ReceiverArray> receivers,
                      std::shared_ptr<ReceivedSignals> signals, std::shared_ptr<Platform> projectorPlatform,
                      std::shared_ptr<Platform> receiverPlatform, std::shared_ptr<FakeGrid> grid);
    /// Adds every arrival of the ping; arrivals outside the receive window are skipped. The pair of
    /// receiver element r and projector element p takes its rays from tables[r P + p], P projector
    /// elements; a pair without a table adds nothing. True.
    virtual bool Calc(const std::vector<std::shared_ptr<Eigenrays>>& tables);
    /// The same with one table for the pair of receiver element 0 and projector element 0.
    bool Calc(const Eigenrays* table);

    /// Doppler bin of one ray between projector element `projector` and receiver element `receiver`
    /// (0 when the receiver's signal does not use Doppler).
    std::int32_t ComputeDopplerBin(std::uint64_t projector, std::uint64_t receiver, const SEigenray& ray,
                                   const Angle& bearing, const Eigen::Vector3d& projectorPos) const;

private:
    /// Every element pair with the table that `tableAt` gives for its index r P + p (null: none).
    bool CalcTables(const std::function<const Eigenrays*(std::uint64_t)>& tableAt);
    /// The arrivals of one table between projector element `projector` and receiver element `receiver`.
    void AddPair(std::uint64_t projector, std::uint64_t receiver, const Eigenrays& table);

    std::shared_ptr<ProjectorArray> m_Projectors;
    std::shared_ptr<ReceiverArray> m_Receivers;
    std::shared_ptr<ReceivedSignals> m_Signals;
    std::shared_ptr<Platform> m_ProjectorPlatform;
    std::shared_ptr<Platform> m_ReceiverPlatform;
    std::shared_ptr<FakeGrid> m_Grid;
};

} // namespace talv
