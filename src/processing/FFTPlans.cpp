#include "processing/FFTPlans.h"

#include "core/OutOfMemory.h"

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

// The library reports an allocation its planner was refused ("alloc.c", the pointer "p") as a failed
// assertion and then aborts; the library calls this through its symbol table, so the program's own
// definition takes the report. A refused allocation ends the run as out of memory; any other failed
// assertion is a fault of the library and aborts with its words, as the library would.
extern "C" [[noreturn]] void fftw_assertion_failed(const char* expression, int line, const char* file);

extern "C" void fftw_assertion_failed(const char* expression, int line, const char* file)
{
    if (file != nullptr && std::strcmp(file, "alloc.c") == 0)
        talv::EndOutOfMemory();
    std::fflush(stdout);
    std::fprintf(stderr, "fftw: %s:%d: assertion failed: %s\n", file != nullptr ? file : "?", line,
                 expression != nullptr ? expression : "?");
    std::abort();
}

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
    const AlignedBuffer first = AllocAligned(total);
    const AlignedBuffer second = inPlace ? AlignedBuffer() : AllocAligned(total);
    fftw_complex* a = AsFftw(first.get());
    fftw_complex* b = inPlace ? a : AsFftw(second.get());
    const fftw_plan plan =
        rank == 1 ? fftw_plan_dft_1d(static_cast<int>(n0), a, b, sign, FFTW_ESTIMATE)
                  : fftw_plan_dft_2d(static_cast<int>(n0), static_cast<int>(n1), a, b, sign, FFTW_ESTIMATE);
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
    if (n == 0)
        return AlignedBuffer();
    if (n > static_cast<std::size_t>(-1) / sizeof(std::complex<double>))
        throw std::bad_alloc();
    AlignedBuffer buffer(static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * n)));
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}

void ExecuteInPlace(void* plan, std::complex<double>* buffer)
{
    fftw_execute_dft(static_cast<fftw_plan>(plan), AsFftw(buffer), AsFftw(buffer));
}

} // namespace talv::sigproc::internal
