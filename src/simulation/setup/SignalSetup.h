#pragma once
// The transmit signal of a run from the `sonars.projector` keys and the receiver's sample frequency:
// kind, sweep direction, frequencies, pulse length, listening duration, user samples and window. Each
// logs its own error before giving an empty result or false, and writes the defaults it uses back
// into the configuration.

#include "numerics/PhysicalTypes.h"

#include <memory>

namespace talv
{

namespace config
{
class Config;
}
class Signal;
class SignalUser;

/// The transmit signal of the `sonars.projector` keys (and the receiver's sample frequency),
/// listening for the given duration; not yet generated.
std::shared_ptr<Signal> ReadSignal(const std::shared_ptr<config::Config>& sharedConfig,
                                   const Time& listeningDuration);
/// Centre frequency, bandwidth and sample frequency of the signal.
bool ApplySignalFreq(const config::Config* config, Signal* signal);
/// Samples of a user signal, from its file or from the configuration.
bool ReadUserSignal(const config::Config* config, const std::shared_ptr<SignalUser>& signal);
/// The amplitude window over the signal's pulse.
bool ApplyWindow(config::Config* config, const std::shared_ptr<Signal>& signal);

/// Sweep direction of an FM or swept-sine signal from `sonars.projector.chirp_direction` ("up" or
/// "down" in any case; up when missing, written back). False after an error when a direction is given
/// that is neither. Made for shared pointers to both signal kinds.
template <typename SignalPtr>
bool SetupSignalChirp(const SignalPtr& signal, const std::shared_ptr<config::Config>& config);

} // namespace talv
