#include "environment/TokenReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace talv
{

namespace
{
// The whole token as a number of type T (a leading '+' allowed).
template <typename T> bool ParseWhole(const std::string& token, T& out)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+')
    {
        ++first;
    }
    T value{};
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
    {
        return false;
    }
    out = value;
    return true;
}
} // namespace

bool TokenReader::Word(std::string& out)
{
    if (!(m_In >> out))
    {
        return false;
    }
    // A UTF-8 byte-order mark, as some editors write at the start of a text file, is not part of the
    // first word.
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (m_bFirst && out.starts_with(kBom))
    {
        out.erase(0, kBom.size());
        if (out.empty())
        {
            m_bFirst = false;
            return Word(out);
        }
    }
    m_bFirst = false;
    return true;
}

bool TokenReader::Integer(std::int64_t& out)
{
    std::string token;
    return Word(token) && ParseWhole(token, out);
}

bool TokenReader::Number(double& out)
{
    std::string token;
    double value = 0;
    if (!Word(token) || !ParseWhole(token, value) || !std::isfinite(value))
    {
        return false;
    }
    out = value;
    return true;
}

bool TokenReader::Pairs(std::int64_t count, std::vector<double>& first, std::vector<double>& second)
{
    std::vector<double> a;
    std::vector<double> b;
    const auto reserve = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 4096));
    a.reserve(reserve);
    b.reserve(reserve);
    for (std::int64_t i = 0; i < count; ++i)
    {
        double x = 0;
        double y = 0;
        if (!Number(x) || !Number(y))
        {
            return false;
        }
        a.push_back(x);
        b.push_back(y);
    }
    first = std::move(a);
    second = std::move(b);
    return true;
}

} // namespace talv
