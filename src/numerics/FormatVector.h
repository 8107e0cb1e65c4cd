#pragma once
// Writes an Eigen 3-vector in messages as "(x, y, z)", each number in the shortest form that
// reads back as the same double.

#include <Eigen/Core>
#include <fmt/format.h>

template <> struct fmt::formatter<Eigen::Vector3d>
{
    constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin())
    {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}')
        {
            throw format_error("invalid format");
        }
        return it;
    }

    template <typename FormatContext>
    auto format(const Eigen::Vector3d& v, FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::format_to(ctx.out(), "({}, {}, {})", v.x(), v.y(), v.z());
    }
};
