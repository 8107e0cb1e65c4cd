#pragma once
// Oracle of the configuration targets: the text form of a loaded store loads again with the same
// keys, in the same order, holding the same values (an integral float may come back as an integer
// of the same value, as the text form intends), and from then on the text form is stable. So no
// value changes or vanishes between a run and a result file that is run again.

#include "config/Config.h"
#include "support/FuzzSupport.h"

#include <variant>
#include <vector>

namespace talv::fuzz
{

// The numbers of a value as doubles (empty for strings and booleans), with its shape.
inline bool Numbers(const config::ConfigValue& v, std::vector<double>& out, Eigen::Index& rows)
{
    rows = 1;
    out.clear();
    if (const int* i = std::get_if<int>(&v))
        out = {static_cast<double>(*i)};
    else if (const double* d = std::get_if<double>(&v))
        out = {*d};
    else if (const auto* iv = std::get_if<std::vector<int>>(&v))
        out.assign(iv->begin(), iv->end());
    else if (const auto* dv = std::get_if<std::vector<double>>(&v))
        out = *dv;
    else if (const auto* m = std::get_if<Eigen::MatrixXd>(&v))
    {
        rows = m->rows();
        for (Eigen::Index r = 0; r < m->rows(); ++r)
            for (Eigen::Index c = 0; c < m->cols(); ++c)
                out.push_back((*m)(r, c));
    }
    else
        return false;
    return true;
}

inline bool SameValue(const config::ConfigValue& a, const config::ConfigValue& b)
{
    std::vector<double> na;
    std::vector<double> nb;
    Eigen::Index ra = 0;
    Eigen::Index rb = 0;
    const bool bNumA = Numbers(a, na, ra);
    const bool bNumB = Numbers(b, nb, rb);
    if (bNumA != bNumB)
        return false;
    if (!bNumA)
        return a == b;
    const bool bScalarA = std::holds_alternative<int>(a) || std::holds_alternative<double>(a);
    const bool bScalarB = std::holds_alternative<int>(b) || std::holds_alternative<double>(b);
    return bScalarA == bScalarB && ra == rb && na == nb;
}

inline void CheckConfigRoundTrip(const config::Config& loaded)
{
    const std::string text = config::ConfigAsString(loaded);
    config::Config again;
    TALV_FUZZ_CHECK(again.LoadConfigFromString(text));
    const config::ConfigPairs before = loaded.GetAllKeys();
    const config::ConfigPairs after = again.GetAllKeys();
    TALV_FUZZ_CHECK(before.size() == after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        TALV_FUZZ_CHECK(before[i].first == after[i].first);
        TALV_FUZZ_CHECK(SameValue(before[i].second, after[i].second));
    }
    const std::string second = config::ConfigAsString(again);
    config::Config third;
    TALV_FUZZ_CHECK(third.LoadConfigFromString(second));
    TALV_FUZZ_CHECK(config::ConfigAsString(third) == second);
}

} // namespace talv::fuzz
