#pragma once
// The target echoes of a ping write into the received signals through plain views of each element's
// Doppler signal (bin 0, the only bin), so the targets need none of this library's types.

#include "targets/TargetEcho.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace talv
{

class Eigenrays;
class Grid;
class Platform;
class ReceivedSignals;
namespace targets
{
class TargetList;
}

/// One view per element, in element order, over row 0 of its Doppler signal.
std::vector<targets::SEchoTrace> EchoTraces(ReceivedSignals& signals);

/// The echo of target `index` of the list for the current ping, added into the received signals.
/// False with an error for missing signals; otherwise the list's result.
bool ComputeTargetEcho(targets::TargetList& list, bool verbose, std::uint32_t index,
                       const std::shared_ptr<ReceivedSignals>& signals,
                       const std::shared_ptr<Eigenrays>& table, const std::shared_ptr<Eigenrays>& buried,
                       const Platform* platform, const std::shared_ptr<Grid>& grid, double rangeLimit);

} // namespace talv
