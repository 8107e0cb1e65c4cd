#pragma once
// The key a refused value or file came from, as the refusal ends with it.

#include <string>

namespace talv
{

/// " ({key})" after a refusal of a value (or a file) a configuration key gave; nothing for an empty key.
std::string KeyNote(const std::string& key);

} // namespace talv
