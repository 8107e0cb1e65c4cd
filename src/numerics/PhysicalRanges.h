#pragma once
// Ranges that physics allows for values a configuration gives. A value outside its range is a typing
// mistake: taken, it gives results that are not finite numbers or are exactly zero. The set-up checks
// each where it reads it and refuses the run, naming the key and the range.

#include "core/KeyNote.h"

#include <string>

namespace talv
{

/// Power of range that the range gain (AGC) multiplies by: 0 to 4, twice the two-way spherical
/// spreading of the amplitude (r^2); beyond it the gain only overflows.
inline constexpr double kMinAgcPower = 0.0;
inline constexpr double kMaxAgcPower = 4.0;

/// Look angles of the phase-shift beamformer, degrees from broadside: endfire is ±90°.
inline constexpr double kMaxLookAngleDeg = 90.0;

/// Target strength, dB re 1 m²: -150 dB is far below the smallest plankton echo; +100 dB is a
/// sphere 200 km across (a 10 km sphere gives 74 dB).
inline constexpr double kMinTargetStrength = -150.0;
inline constexpr double kMaxTargetStrength = 100.0;

/// Wind speed at the sea surface, m/s: 0 to 100, beyond the strongest hurricane winds measured.
inline constexpr double kMaxWindSpeed = 100.0;

/// Rain rate over the sea, mm/h: 0 to 500, above the heaviest hour of rain measured (about 305 mm
/// in 42 minutes, some 440 mm/h); the noise model's rain level holds no meaning far beyond it.
inline constexpr double kMaxRainRate = 500.0;

/// Air-sea temperature difference, °C: -50 to 50. Sea water lies between -2 and 35 °C and the air
/// over it rarely leaves -50 to 50 °C, so a larger difference is a typing mistake; the noise model
/// lowers the wind level by the square of the difference.
inline constexpr double kMaxTempDifference = 50.0;

/// Source level of a projector, dB re 1 µPa at 1 m: above 0 and at most 300. The loudest sources in
/// water (large explosions, airgun arrays) stay below about 300 dB; at or below 0 dB the pressure at
/// 1 m is at most 1 µPa, far below the quietest sea's noise: no transmitter.
inline constexpr double kMinSourceLevel = 0.0;
inline constexpr double kMaxSourceLevel = 300.0;

/// Speed of a platform through the water, m/s: 0 to 100. The fastest craft that move under water
/// (supercavitating torpedoes) reach about 100 m/s; a sonar platform is far slower, and a ping's
/// echoes are computed with the platform still against sound at 1500 m/s.
inline constexpr double kMaxPlatformSpeed = 100.0;

/// Speed of a sinusoidal surface wave, m/s, either way along its orientation: at most 250. Wind waves
/// and swell travel below 40 m/s; a tsunami over the deepest ocean about 230 m/s.
inline constexpr double kMaxSurfaceWaveSpeed = 250.0;

/// Echo scale of a target, dB: -150 to 0. The scale only lowers a model's echo; below -150 dB the
/// loudest target strength falls under the weakest one.
inline constexpr double kMinEchoScale = -150.0;
inline constexpr double kMaxEchoScale = 0.0;

/// Side-lobe level of a transmit window (Chebyshev, Taylor) below its main lobe, dB: at most 300.
/// Double precision holds about 16 digits, some 320 dB of amplitude, so a deeper side lobe cannot be
/// formed; near 6,000 dB the window's level ratio overflows and its samples are not numbers.
inline constexpr double kMaxSideLobeLevel = 300.0;

/// Smallest range of a propagation run's axis other than 0, m: a receiver nearer the source than a
/// millimetre is far inside any transducer's near field, and the propagation models give no finite
/// field there.
inline constexpr double kMinNonZeroRange = 1.0e-3;

/// True when `value` lies in [lo, hi]; otherwise logs "{part} - {what} of {value}{unit} is outside
/// {lo} to {hi}{unit} ({key})" and gives false. NaN is outside every range.
bool InPhysicalRange(const char* part, const char* what, double value, double lo, double hi, const char* unit,
                     const std::string& key);

/// True when `value` lies in (lo, hi]: above `lo`, at most `hi`; otherwise logs "{part} - {what} of
/// {value}{unit} is outside {lo}{unit} (excluded) to {hi}{unit} ({key})" and gives false.
bool InPhysicalRangeAbove(const char* part, const char* what, double value, double lo, double hi,
                          const char* unit, const std::string& key);

} // namespace talv
