#pragma once

// Helpers shared by the configuration store's source files; not part of the public interface.

#include <libconfig.h++>

#include <optional>
#include <string>

namespace talv::config::internal
{

inline bool IsAutoConvert(const libconfig::Config& doc)
{
    return (doc.getOptions() & libconfig::Setting::OptionAutoConvert) != 0;
}

// Reads a setting as int by the store's rules: integers always; 64-bit integers and floats
// (truncated toward zero) only with automatic conversion. Values outside the int range are
// refused rather than wrapped.
std::optional<int> ReadInt(const libconfig::Setting& s, bool bAutoConvert);

// Reads a setting as double: floats, and integers of either width (an integer always reads as
// its value, as the float getters fall back to the integer reading).
std::optional<double> ReadDouble(const libconfig::Setting& s);

// The setting at a dotted key, walking groups from the root; nullptr when any component is
// missing or empty (a trailing dot aside), or the path runs through a setting that is not a group.
libconfig::Setting* FindSettingByKey(const libconfig::Config& doc, const std::string& key);

// Double-quoted configuration text of a string, with backslash escapes so that it reads back
// byte for byte.
std::string QuoteConfigString(const std::string& text);

} // namespace talv::config::internal
