#pragma once

// Strict reading of white-space-separated tokens from the environment's text data files
// (sound-speed casts, bottom range profiles): every number must be a whole, finite token.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talv
{

class TokenReader
{
public:
    explicit TokenReader(std::istream& in) : m_In(in) {}

    /// Next token; false at the end of the text.
    bool Word(std::string& out);
    /// Next token as a whole integer; false at the end or when the token is not one.
    bool Integer(std::int64_t& out);
    /// Next token as a whole finite number; false at the end or when the token is not one.
    bool Number(double& out);
    /// count pairs of numbers into two lists (replaced). False, with both lists unchanged, when fewer
    /// readable pairs follow; the announced count alone never decides how much memory is taken.
    bool Pairs(std::int64_t count, std::vector<double>& first, std::vector<double>& second);

private:
    std::istream& m_In;
    bool m_bFirst = true;
};

} // namespace talv
