#include "processing/FFTPlans.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <tuple>

namespace talv::sigproc::internal
{

namespace
{

using PlanKey = std::tuple<int, std::size_t, std::size_t, int, bool>;

struct SPlanCache
{
    std::mutex lock;
    std::map<PlanKey, fftw_plan> plans;
};

SPlanCache& Cache()
{
    // Never destroyed: plans may still be in use by static objects at process end.
    static auto* cache = new SPlanCache;
    return *cache;
}

fftw_complex* AsFftw(std::complex<double>* p)
{
    return reinterpret_cast<fftw_complex*>(p);
}

} // namespace

void* SharedPlan(int rank, std::size_t n0, std::size_t n1, int sign, bool inPlace)
{
    if (n0 == 0 || (rank == 2 && n1 == 0) || (rank != 1 && rank != 2) || n0 > 0x7fffffffU || n1 > 0x7fffffffU)
    {
        return nullptr;
    }
    if (rank == 1)
    {
        n1 = 0;
    }
    SPlanCache& cache = Cache();
    const PlanKey key{rank, n0, n1, sign, inPlace};
    std::lock_guard<std::mutex> guard(cache.lock);
    if (const auto it = cache.plans.find(key); it != cache.plans.end())
    {
        return it->second;
    }
    const std::size_t total = rank == 1 ? n0 : n0 * n1;
    // FFTW_ESTIMATE does not touch the arrays; they only give the plan its alignment and placement.
    auto* a = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * total));
    auto* b = inPlace ? a : static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * total));
    fftw_plan plan = nullptr;
    if (a != nullptr && b != nullptr)
    {
        plan = rank == 1
                   ? fftw_plan_dft_1d(static_cast<int>(n0), a, b, sign, FFTW_ESTIMATE)
                   : fftw_plan_dft_2d(static_cast<int>(n0), static_cast<int>(n1), a, b, sign, FFTW_ESTIMATE);
    }
    if (b != a)
    {
        fftw_free(b);
    }
    fftw_free(a);
    if (plan != nullptr)
    {
        cache.plans.emplace(key, plan);
    }
    return plan;
}

void* CreateOwnedPlan1D(std::size_t n, int sign, std::complex<double>* in, std::complex<double>* out)
{
    if (n == 0 || n > 0x7fffffffU || in == nullptr || out == nullptr)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(Cache().lock);
    return fftw_plan_dft_1d(static_cast<int>(n), AsFftw(in), AsFftw(out), sign, FFTW_MEASURE);
}

void DestroyOwnedPlan(void*& plan)
{
    if (plan == nullptr)
    {
        return;
    }
    std::lock_guard<std::mutex> guard(Cache().lock);
    fftw_destroy_plan(static_cast<fftw_plan>(plan));
    plan = nullptr;
}

std::size_t SharedPlanCount()
{
    SPlanCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.plans.size();
}

void SFftwFree::operator()(std::complex<double>* p) const
{
    fftw_free(p);
}

AlignedBuffer AllocAligned(std::size_t n)
{
    return AlignedBuffer(static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * n)));
}

void ExecuteInPlace(void* plan, std::complex<double>* buffer)
{
    fftw_execute_dft(static_cast<fftw_plan>(plan), AsFftw(buffer), AsFftw(buffer));
}

} // namespace talv::sigproc::internal
