#include "environment/TokenReader.h"

#include <charconv>
#include <cmath>

namespace talv
{

bool TokenReader::Word(std::string& out)
{
    return static_cast<bool>(m_In >> out);
}

bool TokenReader::Integer(std::int64_t& out)
{
    std::string token;
    if (!Word(token))
    {
        return false;
    }
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+')
    {
        ++first;
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
    {
        return false;
    }
    out = value;
    return true;
}

bool TokenReader::Number(double& out)
{
    std::string token;
    if (!Word(token))
    {
        return false;
    }
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+')
    {
        ++first;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
    {
        return false;
    }
    out = value;
    return true;
}

} // namespace talv
