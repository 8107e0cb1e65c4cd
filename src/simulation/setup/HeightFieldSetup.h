#pragma once
// Sea-surface and sea-floor height fields of an imaging run, built from the configuration. Each logs
// its own error before giving an empty result, and writes the defaults it uses (grid, seed) back into
// the configuration.

#include <memory>

namespace talv
{

namespace config
{
class Config;
}
class Altimetry;
class Bathymetry;

/// The sea surface of the `environment.surface.altimetry` keys, generated.
std::shared_ptr<Altimetry> ReadAltimetry(config::Config* config);
/// The sea floor of the `environment.bottom.bathymetry` keys, generated: read from the user's
/// height map or generated (flat, sinusoidal or Perlin noise) on the keys' grid.
std::shared_ptr<Bathymetry> ReadBathymetry(config::Config* config);

} // namespace talv
