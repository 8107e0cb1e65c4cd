/*
 * Bridges the received signals and the target list: each element's Doppler matrix is wrapped as a
 * pointer, stride, length and time base, and the list computes the echo through those views. No
 * samples are copied, so what is written through a view lands directly in the element's signal.
 */
#include "simulation/TargetEchoSignals.h"

#include "core/Logger.h"
#include "simulation/ReceivedSignal.h"
#include "targets/TargetList.h"

namespace talv
{

std::vector<targets::SEchoTrace> EchoTraces(ReceivedSignals& signals)
{
    std::vector<targets::SEchoTrace> traces;
    // One view is made per element, so reserving that number avoids regrowth in the loop.
    traces.reserve(signals.NumElem());
    for (std::uint64_t i = 0; i < signals.NumElem(); ++i)
    {
        ReceivedSignal& signal = signals.Signal(i);
        Eigen::MatrixXcd& doppler = signal.GetDopplerSignal();
        // Column-major bins x samples: sample k of bin 0 lies `rows` entries after sample k - 1.
        traces.push_back(targets::SEchoTrace{doppler.data(), std::uint64_t(doppler.rows()),
                                             std::uint64_t(doppler.cols()), signal.TMin(), signal.Dt()});
    }
    return traces;
}

bool ComputeTargetEcho(targets::TargetList& list, bool verbose, std::uint32_t index,
                       const std::shared_ptr<ReceivedSignals>& signals,
                       const std::shared_ptr<Eigenrays>& table, const std::shared_ptr<Eigenrays>& buried,
                       const Platform* platform, const std::shared_ptr<Grid>& grid, double rangeLimit)
{
    if (!signals)
    {
        LogErrorFmt("Target echo - No received signals given");
        return false;
    }
    // The views point into the Doppler matrices, so these must not be resized or freed until the
    // call below returns.
    const std::vector<targets::SEchoTrace> traces = EchoTraces(*signals);
    return list.ComputeMonostatic(verbose, index, traces, table, buried, platform, grid, rangeLimit);
}

} // namespace talv
