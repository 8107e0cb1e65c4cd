// Test-only: linked into a variant of the program (talvorin_refusing) that refuses one allocation, so that
// a test can sweep the refusal over a whole run and check how each one ends. The shipped program has none
// of this.
//
// TALV_REFUSE_ALLOCATION=k refuses the k-th allocation (counted from 1 at the program's start) made through
//  - the global operator new and new[]: the new-handler is called, as the standard library calls it,
//    and a throwing form throws; a nothrow form is the program's own (core/OutOfMemory.cpp), which tries
//    the throwing form here and gives its caller a null pointer, as the standard library's does;
//  - the FFT library's allocator (fftw_kernel_malloc, behind fftw_malloc and every plan's tables);
//  - in a build without the sanitizers, malloc called from the program's own code: Eigen's matrices and
//    vectors (the sanitizers' allocator owns malloc there, and cannot be passed by).
// TALV_SWALLOW_ALLOCATION=k meets a refusal at the k-th allocation as a library that swallows it does:
// the new-handler is called and its exception caught, and the allocation is then made and the run goes
// on. It stands for any step that takes a refusal as a failure of its own (a stream that sets its bad bit)
// and is recorded as a refusal.
// TALV_REFUSE_FFT_ALLOCATION=k refuses the k-th allocation of the FFT library alone (its buffers and its
// planner's tables), counted apart.
// TALV_ALLOCATION_RECORD=path names a file the counts are kept in as the run goes (shared memory of the
// file, so that it holds them however the process ends): six 64-bit numbers, the allocations counted and
// the number of the one refused (0 while none was), then the same for the FFT library's own count, then 1
// when the allocation refused was a nothrow form's (its caller falls back by design), then the allocations
// counted when the program's start had made everything its end uses (TalvRecordStartMade; 0 until then).
// TALV_REFUSE_THREAD=main counts (and refuses) only the allocations of the process's main thread, the run's
// own: those of the other threads (the occlusion library's and the parallel loops' workers, the console's
// writer) go through uncounted. Where the run's thread works alone (its start, its set-ups, its log, the
// steps between a folder's configurations) the k-th allocation counted is then the same one in every run,
// however the other threads are scheduled beside it; in a parallel loop it takes its share of the work, which
// may vary. Without it every thread's allocations are counted.
// TALV_REFUSAL_TRACE=1 prints the stack of the refused allocation on standard error (to find a failure's
// cause by hand).
// A unit test program that links this file refuses allocations of one thread with
// talv::test::RefuseOnThisThread (tests/refusing/RefuseOnThisThread.h).

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TALV_REFUSING_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALV_REFUSING_SANITIZED 1
#endif
#endif

#if !TALV_REFUSING_SANITIZED
extern "C" void* __libc_malloc(std::size_t size);
// The bounds of the program's own code, from the linker.
extern "C" char __executable_start;
extern "C" char etext;
#endif

namespace
{

struct SRecord
{
    std::atomic<std::uint64_t> m_Count;
    std::atomic<std::uint64_t> m_Refused;
    std::atomic<std::uint64_t> m_FftCount;
    std::atomic<std::uint64_t> m_FftRefused;
    // 1 when the allocation refused was a nothrow form's, whose caller falls back by design.
    std::atomic<std::uint64_t> m_Fallback;
    std::atomic<std::uint64_t> m_StartMade;
};

SRecord g_Local{};
SRecord* g_Record = &g_Local;
std::uint64_t g_RefuseAt = 0;
std::uint64_t g_SwallowAt = 0;
std::uint64_t g_RefuseFftAt = 0;
// Allocations of this thread left until the one refused (RefuseOnThisThread); 0: none is.
thread_local std::uint64_t t_RefuseIn = 0;
bool g_bTrace = false;
// TALV_REFUSE_THREAD=main: only the main thread's allocations are counted.
bool g_bMainOnly = false;
pthread_t g_MainThread{};
using KernelMalloc = void* (*)(std::size_t);
KernelMalloc g_FftwKernelMalloc = nullptr;

// Runs before the program's static objects are made: no allocation is counted before it.
__attribute__((constructor(101))) void ReadSettings()
{
    if (const char* at = std::getenv("TALV_REFUSE_ALLOCATION"))
        g_RefuseAt = std::strtoull(at, nullptr, 10);
    if (const char* at = std::getenv("TALV_SWALLOW_ALLOCATION"))
        g_SwallowAt = std::strtoull(at, nullptr, 10);
    if (const char* at = std::getenv("TALV_REFUSE_FFT_ALLOCATION"))
        g_RefuseFftAt = std::strtoull(at, nullptr, 10);
    g_bTrace = std::getenv("TALV_REFUSAL_TRACE") != nullptr;
    if (const char* thread = std::getenv("TALV_REFUSE_THREAD"))
    {
        // An order this file does not know would count every thread unnoticed: the run ends at once.
        if (std::strcmp(thread, "main") != 0)
        {
            static const char kUnknown[] = "talvorin_refusing - TALV_REFUSE_THREAD takes only \"main\"\n";
            [[maybe_unused]] const ssize_t written = write(2, kUnknown, sizeof(kUnknown) - 1);
            _exit(125);
        }
        g_bMainOnly = true;
        // The constructors run on the main thread, before any other thread exists.
        g_MainThread = pthread_self();
    }
    if (const char* path = std::getenv("TALV_ALLOCATION_RECORD"))
    {
        const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && ftruncate(fd, sizeof(SRecord)) == 0)
        {
            void* shared = mmap(nullptr, sizeof(SRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (shared != MAP_FAILED)
                g_Record = new (shared) SRecord{};
        }
        if (fd >= 0)
            close(fd);
    }
    g_FftwKernelMalloc = reinterpret_cast<KernelMalloc>(dlsym(RTLD_NEXT, "fftw_kernel_malloc"));
}

// Whether the allocation being made was asked of a nothrow form of operator new (the program's own, which
// tries the throwing form here): its caller takes the null pointer as a way to go on. Read from the
// stack's nearest frames, once, at the refusal.
bool InNothrowForm()
{
    void* frames[12];
    const int n = backtrace(frames, 12);
    for (int i = 0; i < n; ++i)
    {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr &&
            std::strstr(info.dli_sname, "RKSt9nothrow_t") != nullptr && info.dli_sname[0] == '_' &&
            info.dli_sname[1] == 'Z' && info.dli_sname[2] == 'n')
            return true;
    }
    return false;
}

// Whether the calling thread's allocations are counted (TALV_REFUSE_THREAD).
bool Counted()
{
    return !g_bMainOnly || pthread_equal(pthread_self(), g_MainThread) != 0;
}

// Counts one allocation in `count`; true when it is the one to refuse (`at`), noted in `refused`.
bool Refuse(std::atomic<std::uint64_t>& count, std::atomic<std::uint64_t>& refused, std::uint64_t at)
{
    if (!Counted())
        return false;
    const std::uint64_t n = count.fetch_add(1) + 1;
    if (n != at)
        return false;
    refused.store(n);
    if (InNothrowForm())
        g_Record->m_Fallback.store(1);
    if (g_bTrace)
    {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    }
    return true;
}

// The refusal a library swallows: the handler is called and what it throws is caught.
void Swallow()
{
    try
    {
        if (const std::new_handler handler = std::get_new_handler())
            handler();
    }
    catch (...)
    {
    }
}

bool Refuse()
{
    if (t_RefuseIn != 0 && --t_RefuseIn == 0)
        return true;
    if (g_SwallowAt == 0)
        return Refuse(g_Record->m_Count, g_Record->m_Refused, g_RefuseAt);
    // The refusal swallowed: recorded, met, and the allocation made all the same.
    if (Refuse(g_Record->m_Count, g_Record->m_Refused, g_SwallowAt))
        Swallow();
    return false;
}

void* Plain(std::size_t size)
{
#if TALV_REFUSING_SANITIZED
    return std::malloc(size == 0 ? 1 : size);
#else
    return __libc_malloc(size == 0 ? 1 : size);
#endif
}

void* Aligned(std::size_t size, std::align_val_t align)
{
    void* p = nullptr;
    const std::size_t alignment = std::max(static_cast<std::size_t>(align), sizeof(void*));
    return posix_memalign(&p, alignment, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// As the standard library's operator new: a refusal calls the new-handler (which may throw), and without
// one throws std::bad_alloc; a handler that returns lets the allocation be tried again.
template <typename Allocate> void* Throwing(Allocate allocate)
{
    void* p = Refuse() ? nullptr : allocate();
    while (p == nullptr)
    {
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
        p = allocate();
    }
    return p;
}

void* Throwing(std::size_t size)
{
    return Throwing([size] { return Plain(size); });
}

void* ThrowingAligned(std::size_t size, std::align_val_t align)
{
    return Throwing([size, align] { return Aligned(size, align); });
}

} // namespace

namespace talv::test
{
void RefuseOnThisThread(std::uint64_t n)
{
    t_RefuseIn = n;
}
} // namespace talv::test

// Called by the program (built for the tests) once its start has made everything its end uses.
extern "C" void TalvRecordStartMade()
{
    g_Record->m_StartMade.store(g_Record->m_Count.load());
}

void* operator new(std::size_t size)
{
    return Throwing(size);
}

void* operator new[](std::size_t size)
{
    return Throwing(size);
}

void* operator new(std::size_t size, std::align_val_t align)
{
    return ThrowingAligned(size, align);
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    return ThrowingAligned(size, align);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

// The FFT library's one allocator: its buffers (fftw_malloc) and its plans' tables both come from here.
extern "C" void* fftw_kernel_malloc(std::size_t size)
{
    if (Refuse() || Refuse(g_Record->m_FftCount, g_Record->m_FftRefused, g_RefuseFftAt) ||
        g_FftwKernelMalloc == nullptr)
        return nullptr;
    return g_FftwKernelMalloc(size);
}

#if !TALV_REFUSING_SANITIZED
// malloc called from the program's own code (Eigen's allocations are made there, inline); every other
// caller (the C library, the other libraries, operator new above) goes straight through uncounted.
extern "C" void* malloc(std::size_t size)
{
    const char* caller = static_cast<const char*>(__builtin_return_address(0));
    if (caller >= &__executable_start && caller < &etext && Refuse())
        return nullptr;
    return __libc_malloc(size);
}
#endif
