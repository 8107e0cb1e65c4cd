#pragma once
// The key a refused value or file came from, as the refusal ends with it.

#include <cstddef>
#include <string>

namespace talv
{

/// " ({key})" after a refusal of a value (or a file) a configuration key gave; nothing for an empty key.
std::string KeyNote(const std::string& key);

/// " (line {line}, {key})" after a refusal of a line of a file a configuration key named: the line and the
/// key in one note; " (line {line})" for an empty key.
std::string LineKeyNote(std::size_t line, const std::string& key);

} // namespace talv
