#pragma once
// Conversions between lists of lengths and lists of metres, for comparing profile lists in tests.

#include "numerics/PhysicalTypes.h"

#include <vector>

namespace talv::test
{

inline std::vector<double> Metres(const std::vector<Length>& v)
{
    std::vector<double> out;
    for (const auto& l : v)
    {
        out.push_back(l.m());
    }
    return out;
}

inline std::vector<Length> Lengths(const std::vector<double>& v)
{
    return {v.begin(), v.end()};
}

} // namespace talv::test
