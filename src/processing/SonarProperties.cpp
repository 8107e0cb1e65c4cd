/*
 * Turns a sonar side into a fixed lower-case word through a single switch, with one fallback word
 * for all remaining values.
 */
#include "processing/SonarProperties.h"

namespace talv
{

std::string SideString(eSonarSide side)
{
    switch (side)
    {
    case eSidePort:
        return "port";
    case eSideStarboard:
        return "starboard";
    case eSideForward:
        return "forward";
    case eSideDownward:
        return "downward";
    case eSidePortStarboard:
        return "port-starboard";
    default:
        return "unknown";
    }
}

} // namespace talv
