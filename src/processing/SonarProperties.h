#pragma once
// Text names of the sides an array looks to.

#include "platform/Arrays.h"

#include <string>

namespace talv
{

/// "port", "starboard", "forward", "downward", "port-starboard"; "unknown" for any other value
/// (the side given by angles included).
std::string SideString(eSonarSide side);

} // namespace talv
