// Facet echoes and facet subdivision: Triangle::Scatter plus DiffuseScatter over a 100,000-facet
// mesh (facets per second), serial and over an OpenMP team, and subdividing a 10,000-triangle mesh
// twice. Floor of the echo: the bare arithmetic the two calls cannot avoid per facet (four sines,
// two complex exponentials and the square roots of the diffuse law) over the same mesh.

#include <benchmark/benchmark.h>

#include "targets/Geometry.h"
#include "targets/Subdivision.h"
#include "targets/Triangle.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using Eigen::Vector3d;
using talv::targets::Triangle;

// A rough plate of 2 * nx * ny triangles, 0.05 m cells, facing +z.
std::vector<Triangle> Plate(int nx, int ny)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> dz(-0.01, 0.01);
    std::vector<double> z(static_cast<std::size_t>((nx + 1) * (ny + 1)));
    for (double& v : z)
    {
        v = dz(rng);
    }
    const auto at = [&](int i, int j)
    { return Vector3d(0.05 * i, 0.05 * j, z[static_cast<std::size_t>(j * (nx + 1) + i)]); };
    std::vector<Triangle> tris;
    tris.reserve(static_cast<std::size_t>(2 * nx * ny));
    for (int j = 0; j < ny; ++j)
    {
        for (int i = 0; i < nx; ++i)
        {
            tris.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            tris.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return tris;
}

const std::vector<Triangle>& Mesh100k()
{
    static const std::vector<Triangle> mesh = Plate(250, 200);
    return mesh;
}

// Source and receiver above and beside the plate, 12.5 x 10 m; about 100 kHz in water.
const Vector3d kSource(-20.0, 5.0, 30.0);
const Vector3d kReceiver(-19.5, 5.2, 30.0);
constexpr double kWavenumber = 2.0 * 3.141592653589793 * 100e3 / 1500.0;

std::complex<double> EchoRange(const std::vector<Triangle>& mesh, std::size_t begin, std::size_t end)
{
    std::complex<double> sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        std::complex<double> f, g;
        if (mesh[i].Scatter(kSource, kReceiver, kWavenumber, f))
        {
            sum += f;
        }
        if (mesh[i].DiffuseScatter(kSource, kReceiver, kWavenumber, 0.01,
                                   talv::eDiffuseType::GaussianDirectional, g))
        {
            sum += g;
        }
    }
    return sum;
}

void BM_TriangleScatterDiffuse100k(benchmark::State& state)
{
    const auto& mesh = Mesh100k();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EchoRange(mesh, 0, mesh.size()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.size()));
}
BENCHMARK(BM_TriangleScatterDiffuse100k)->Unit(benchmark::kMillisecond);

void BM_TriangleScatterDiffuse100kOpenMP(benchmark::State& state)
{
    const auto& mesh = Mesh100k();
    const auto n = static_cast<std::ptrdiff_t>(mesh.size());
    for (auto _ : state)
    {
        double re = 0.0;
        double im = 0.0;
#pragma omp parallel for reduction(+ : re, im) schedule(static, 1024)
        for (std::ptrdiff_t i = 0; i < n; ++i)
        {
            const auto f = EchoRange(mesh, static_cast<std::size_t>(i), static_cast<std::size_t>(i + 1));
            re += f.real();
            im += f.imag();
        }
        benchmark::DoNotOptimize(re);
        benchmark::DoNotOptimize(im);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.size()));
}
BENCHMARK(BM_TriangleScatterDiffuse100kOpenMP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: per facet the same count of transcendental calls, no facing tests or geometry.
void BM_FacetEchoFloor100k(benchmark::State& state)
{
    const auto& mesh = Mesh100k();
    for (auto _ : state)
    {
        std::complex<double> sum = 0.0;
        for (const Triangle& t : mesh)
        {
            const double a = t.Center().x() * kWavenumber;
            const double s = std::sin(a) * std::sin(0.5 * a) * std::sin(0.25 * a) * std::sin(0.75 * a);
            sum += s * std::polar(1.0, a) * std::polar(1.0, 0.3 * a) + std::sqrt(t.Area()) * std::sqrt(a);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.size()));
}
BENCHMARK(BM_FacetEchoFloor100k)->Unit(benchmark::kMillisecond);

// 10,000 triangles with legs 0.05 m (longest edge 0.0707 m) split twice by a 0.02 m threshold:
// 160,000 triangles out.
void BM_Subdivide10k(benchmark::State& state)
{
    const std::vector<Triangle> mesh = Plate(100, 50);
    std::vector<Triangle> out;
    for (auto _ : state)
    {
        talv::targets::SubdivideTriList(mesh, out, 0.02);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out"] = static_cast<double>(out.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.size()));
}
BENCHMARK(BM_Subdivide10k)->Unit(benchmark::kMillisecond);

void BM_GetLimits100k(benchmark::State& state)
{
    const auto& mesh = Mesh100k();
    for (auto _ : state)
    {
        double l[6];
        benchmark::DoNotOptimize(talv::targets::GetLimits(mesh, l[0], l[1], l[2], l[3], l[4], l[5]));
        benchmark::DoNotOptimize(l);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.size()));
}
BENCHMARK(BM_GetLimits100k)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
