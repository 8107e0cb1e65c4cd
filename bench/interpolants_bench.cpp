// Per-sample lookups of the 1-D interpolants and a bilinear grid lookup.
#include "numerics/Interpolants.h"
#include "numerics/Interpolate2D.h"
#include "numerics/Linspace.h"

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

// Table values sin(0.01 x), one per node of x; over 0 to 1000 the argument runs to 10 radians,
// about 1.6 periods.
std::vector<double> Samples(const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        y[i] = std::sin(0.01 * x[i]);
    }
    return y;
}

template <typename Interp> void BM_Lookup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = talv::math::linspace(0.0, 1000.0, n);
    Interp interp;
    interp.SetData(x, Samples(x));
    // The queries reach 10 past each end of the table. Their step is 1020 / 4095, about 0.249, so
    // about 40 of them at either end take the extrapolation path and the rest the ordinary lookup.
    const std::vector<double> queries = talv::math::linspace(-10.0, 1010.0, 4096);
    std::vector<double> out(queries.size());
    for (auto _ : state)
    {
        interp.Data(queries, out, talv::math::eExtrapNearest);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}

// With 64 nodes the spacing is about 15.9, so some 64 consecutive queries share an interval; with
// 4096 nodes it is about 0.244, and nearly every query lands in a new one.
BENCHMARK_TEMPLATE(BM_Lookup, talv::math::InterpNearestUniform1D)->Arg(64)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Lookup, talv::math::InterpLinearUniform1D)->Arg(64)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Lookup, talv::math::InterpLinear1D)->Arg(64)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Lookup, talv::math::InterpCubic1D)->Arg(64)->Arg(4096);

void BM_Bilinear(benchmark::State& state)
{
    const auto n = static_cast<Eigen::Index>(state.range(0));
    const Eigen::MatrixXd z = Eigen::MatrixXd::Random(n, n);
    const Eigen::VectorXd axis = Eigen::VectorXd::LinSpaced(n, 0.0, 1.0);
    // Twice as many points per axis over the same 0 to 1 span, so no query leaves the grid; the
    // result has 2n x 2n = 4 n n points, the item count below.
    const Eigen::VectorXd q = Eigen::VectorXd::LinSpaced(2 * n, 0.0, 1.0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(talv::math::InterpolateBilinear2D(z, axis, axis, q, q).data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * n * n);
}

BENCHMARK(BM_Bilinear)->Arg(256)->Arg(1024);

} // namespace
