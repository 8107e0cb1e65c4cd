/*
 * Keeps the current step's text in one fixed buffer, overwritten and copied out under a spin lock,
 * so neither needs the heap. A scoped step saves the earlier text in itself and restores it
 * through the same setter. The outputs flag is atomic and read without the lock.
 */
#include "core/RunStep.h"

#include "core/StepHook.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace talv
{

namespace
{

// A lock of one flag: neither setting nor reading the step allocates, and the holder only copies bytes,
// so it is never left held by a failure.
std::atomic_flag g_Busy = ATOMIC_FLAG_INIT;
char g_Step[kMaxRunStep];
std::size_t g_Size = 0;
std::atomic<bool> g_bOutputsInPlace{false};

class SpinLock
{
public:
    SpinLock()
    {
        while (g_Busy.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~SpinLock() { g_Busy.clear(std::memory_order_release); }
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;
};

} // namespace

void SetRunStep(std::string_view step, std::string_view more)
{
    char set[kMaxRunStep];
    std::size_t size = 0;
    {
        const SpinLock lock;
        const std::size_t first = std::min(step.size(), sizeof(g_Step));
        std::copy_n(step.data(), first, g_Step);
        // `step` takes its room first: 190 bytes of it leave 10 for `more`, and 200 or more leave
        // none.
        const std::size_t second = std::min(more.size(), sizeof(g_Step) - first);
        std::copy_n(more.data(), second, g_Step + first);
        g_Size = first + second;
        // The hook may hold this thread, so it gets a private copy once the lock is released;
        // called under it, other threads would spin meanwhile.
        if (StepHookPresent())
        {
            std::copy_n(g_Step, g_Size, set);
            size = g_Size;
        }
    }
    StepReached("run step", std::string_view(set, size));
}

void ClearRunStep()
{
    const SpinLock lock;
    g_Size = 0;
    g_bOutputsInPlace = false;
}

void MarkOutputsInPlace()
{
    g_bOutputsInPlace = true;
}

bool OutputsInPlace()
{
    return g_bOutputsInPlace.load();
}

std::size_t CopyRunStep(char* out, std::size_t size)
{
    const SpinLock lock;
    const std::size_t n = std::min(size, g_Size);
    std::copy_n(g_Step, n, out);
    return n;
}

std::string RunStep()
{
    char text[kMaxRunStep];
    return std::string(text, CopyRunStep(text, sizeof(text)));
}

ScopedRunStep::ScopedRunStep(std::string_view step, std::string_view more)
    : m_Unwinding(std::uncaught_exceptions())
{
    m_EarlierSize = CopyRunStep(m_Earlier, sizeof(m_Earlier));
    SetRunStep(step, more);
}

ScopedRunStep::~ScopedRunStep()
{
    // Compared with the count at construction, not zero, so a stage that ends normally inside a
    // destructor during unwinding still restores the earlier step.
    if (std::uncaught_exceptions() == m_Unwinding)
        SetRunStep(std::string_view(m_Earlier, m_EarlierSize));
}

} // namespace talv
