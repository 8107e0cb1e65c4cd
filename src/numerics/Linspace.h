#pragma once
// Evenly spaced sequences and inclusive slices of standard vectors.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <vector>

namespace talv::math
{

// n values from a to b, both included: value i is i * d + a with d = (b - a) / (n - 1)
// computed in the value type, and the last value is exactly b. Empty for n <= 0 or a > b
// (a descending range is never produced); the single value a for n = 1.
template <std::floating_point T> std::vector<T> linspace(T a, T b, int n)
{
    if (n <= 0 || a > b)
    {
        return {};
    }
    if (n == 1)
    {
        return {a};
    }
    std::vector<T> v(static_cast<std::size_t>(n));
    const T d = (b - a) / static_cast<T>(n - 1);
    for (int i = 0; i < n - 1; ++i)
    {
        v[static_cast<std::size_t>(i)] = static_cast<T>(i) * d + a;
    }
    v.back() = b;
    return v;
}

// Mixed or integer arguments (linspace(0, 2.5, 6)) are taken as doubles.
inline std::vector<double> linspace(double a, double b, int n)
{
    return linspace<double>(a, b, n);
}

// v[from] to v[to], both included; to = from - 1 gives the empty vector. Indices past the
// end of v are cut off at the end rather than read.
template <typename T> std::vector<T> slice(const std::vector<T>& v, std::size_t from, std::size_t to)
{
    const std::size_t count = to - from + 1;
    if (count == 0 || from >= v.size())
    {
        return {};
    }
    const std::size_t n = std::min(count, v.size() - from);
    const auto first = v.begin() + static_cast<std::ptrdiff_t>(from);
    return std::vector<T>(first, first + static_cast<std::ptrdiff_t>(n));
}

} // namespace talv::math
