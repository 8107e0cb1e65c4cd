#pragma once
// Unit vocabulary, parsing of numbers with unit names ("150 kHz", "3 knots", "45°"),
// conversion to base units, unit-aware configuration reads and SI-prefixed display.

#include "numerics/PhysicalTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace talv
{

namespace config
{
class Config;
}

// Units 1 to 25. Conversions only go to the base unit of a quantity: Meters,
// MetersPerSecond, Hertz, Seconds, Degrees or Radians (each other's target), Megabytes.
enum class eUnits : int
{
    Meters = 1,
    Kilometers = 2,
    Centimeters = 3,
    Millimeters = 4,
    Feet = 5,
    Inches = 6,
    Fathoms = 7,
    MetersPerSecond = 8,
    FeetPerSecond = 9,
    Knots = 10,
    Hertz = 11,
    Kilohertz = 12,
    Megahertz = 13,
    Gigahertz = 14,
    Minutes = 15,
    Seconds = 16,
    Milliseconds = 17,
    Microseconds = 18,
    Degrees = 19,
    Radians = 20,
    Bytes = 21,
    Kilobytes = 22,
    Megabytes = 23,
    Gigabytes = 24,
    Terabytes = 25,
};

// The unit named by text (lower-cased and trimmed, exact match); empty for anything else.
std::optional<eUnits> ParseUnits(std::string text);

// A number, white space and a unit name ("1.5e3 Hz", "-2 km"), or a number directly followed
// by a degree sign ("45°"); the whole text must match (no surrounding blanks). Empty when it
// does not match, the number is out of the double range, or the unit is unknown.
std::optional<std::pair<eUnits, double>> ParseValueUnits(const std::string& text);

// value in unit `from` expressed in `to`; `to` must be a base unit unless it equals `from`.
// Logs an error and gives empty for an impossible conversion, or when a finite value would
// overflow to infinity.
std::optional<double> ConvertUnits(double value, eUnits from, eUnits to);

// ConvertUnits without its error entries: empty wherever ConvertUnits would log one.
std::optional<double> ConvertUnitsQuietly(double value, eUnits from, eUnits to);

// ParseValueUnits then ConvertUnits to metres.
std::optional<double> ParseLength(const std::string& text);

// Display text of a unit ("kHz", "°", "μs"); an error and "" for a value outside 1 to 25.
std::string UnitString(eUnits unit);

// x scaled to an SI prefix, ending in the prefix letter and a blank before it ("1.5 k",
// "250.00 μ", "2 "): the caller appends the unit symbol.
std::string UnitsSI(double x);

// A byte count in units of powers of 1024 ("1.5 KB", "3.0 GB", "1023 bytes").
std::string ByteSizeString(unsigned long bytes);

namespace internal
{
std::optional<double> ConfigUnitValueKeys(const config::Config* config, eUnits wanted,
                                          const std::string* keys, std::size_t count,
                                          std::string* taken = nullptr);
}

// The first key (current name first, older names after it) that holds a number gives that
// number, taken to be in the wanted unit already; otherwise the first key that holds a text
// gives the text parsed with ParseValueUnits and converted to the wanted unit. A text that
// does not parse logs "Configuration file - {key} = {value} is given but cannot be read"; no key at all
// gives empty silently.
template <typename... Keys>
std::optional<double> ConfigUnitValue(const config::Config* config, eUnits wanted, const Keys&... keys)
{
    static_assert(sizeof...(Keys) > 0, "ConfigUnitValue needs at least one key");
    const std::string list[] = {std::string(keys)...};
    return internal::ConfigUnitValueKeys(config, wanted, list, sizeof...(Keys));
}

// As ConfigUnitValue, also giving the key whose value was taken (or refused): the name a message about
// the value gives. Empty when no key holds a value.
template <typename... Keys>
std::optional<double> ConfigUnitValueOf(const config::Config* config, eUnits wanted, std::string& taken,
                                        const Keys&... keys)
{
    static_assert(sizeof...(Keys) > 0, "ConfigUnitValueOf needs at least one key");
    const std::string list[] = {std::string(keys)...};
    taken.clear();
    return internal::ConfigUnitValueKeys(config, wanted, list, sizeof...(Keys), &taken);
}

template <typename... Keys>
std::optional<double> ConfigUnitValue(const std::shared_ptr<config::Config>& config, eUnits wanted,
                                      const Keys&... keys)
{
    return ConfigUnitValue(config.get(), wanted, keys...);
}

// A length in metres through ConfigUnitValue.
std::optional<Length> ConfigLength(const config::Config* config, const std::string& key);
std::optional<Length> ConfigLength(const std::shared_ptr<config::Config>& config, const std::string& key);

// An angle in degrees through ConfigUnitValue.
std::optional<Angle> ConfigAngle(const config::Config* config, const std::string& key);
std::optional<Angle> ConfigAngle(const std::shared_ptr<config::Config>& config, const std::string& key);

} // namespace talv
