#pragma once
// Sonar element creation from the configuration: the single projector of the ray-trace, eigenray and
// transmission-loss runs, and the projector and receiver elements of the sonar arrays. Each logs its
// own error before giving an empty result or false.

#include "numerics/PhysicalTypes.h"

#include <cstdint>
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
class Projector;
class Transducer;

/// The single projector of the ray-trace (simulation type 1), eigenray and transmission-loss (type 3)
/// runs; ray-trace and transmission-loss runs may leave out what they do not use.
std::shared_ptr<Projector> ReadProjector(config::Config& config, std::uint32_t simType);
/// The projector elements of `sonars.projector.model` (array word and element name); empty on
/// failure. Sizes or beam widths are applied when `setSizes` is true.
std::vector<std::shared_ptr<Transducer>> ReadProjectors(config::Config& config, bool setSizes);
/// Whether the band of an imaging run's projector (centre `frequency`, `bandwidth`, Hz) starts at 50 kHz
/// or above, as the imaging models need: false after the error naming the keys. Other runs take any band.
bool ImagingBandHighEnough(double frequency, double bandwidth);
/// The receiver elements of `sonars.receiver.model`, each given this frequency and bandwidth (Hz).
std::vector<std::shared_ptr<Transducer>> ReadReceivers(config::Config& config, double frequency,
                                                       double bandwidth, bool setSizes);

/// The fewest elements the keys of `sonars.<kind>.` give, before any element is made and without a
/// message: num_elem_hor x num_elem_ver of a linear array, 1 for any other array or a count not read.
std::uint64_t ElementsFromKeys(const config::Config& config, const std::string& kind);

/// Element width and height, or the beam widths standing for them, of `sonars.<kind>.`; exactly one of
/// each pair is filled. False after an error entry.
bool GetTransducerSizes(const std::string& kind, const config::Config* config, std::optional<Length>& width,
                        std::optional<Length>& height, std::optional<Angle>& horBeamWidth,
                        std::optional<Angle>& verBeamWidth);

} // namespace talv
