/*
 * Builds the bracketed endings of refusals, each starting with a blank so that it can be appended
 * directly.
 */
#include "core/KeyNote.h"

#include <fmt/format.h>

namespace talv
{

std::string KeyNote(const std::string& key)
{
    return key.empty() ? std::string() : " (" + key + ")";
}

std::string LineKeyNote(std::size_t line, const std::string& key)
{
    return key.empty() ? fmt::format(" (line {})", line) : fmt::format(" (line {}, {})", line, key);
}

} // namespace talv
