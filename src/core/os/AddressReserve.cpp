// Room under the address-space limit kept for a library that does not check its own allocations.

#include "core/os/AddressReserve.h"

#include "core/OutOfMemory.h"

#include <mutex>

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace talv::os
{

namespace
{

std::mutex g_Mutex;
// The mapping while held; null while given to calls, or never taken.
void* g_Reserve = nullptr;
// Taken once at least: a guard takes it back after its calls.
bool g_bTaken = false;
// Guards alive now.
int g_Depth = 0;

// The mapping made; null when the system refused it. Never touched, so no page of it is ever made.
void* MapReserve()
{
#ifndef _WIN32
    void* const at =
        ::mmap(nullptr, kAddressReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return at == MAP_FAILED ? nullptr : at;
#else
    return nullptr;
#endif
}

} // namespace

bool TakeAddressReserve()
{
    const std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Reserve == nullptr && g_Depth == 0)
        g_Reserve = MapReserve();
    g_bTaken = g_bTaken || g_Reserve != nullptr;
    return g_Reserve != nullptr || g_Depth > 0;
}

bool AddressReserveHeld()
{
    const std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Reserve != nullptr;
}

AddressRoom::AddressRoom()
{
    const std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Depth++ == 0 && g_Reserve != nullptr)
    {
#ifndef _WIN32
        ::munmap(g_Reserve, kAddressReserveBytes);
#endif
        g_Reserve = nullptr;
    }
}

AddressRoom::~AddressRoom()
{
    std::unique_lock<std::mutex> lock(g_Mutex);
    if (--g_Depth > 0 || !g_bTaken || g_Reserve != nullptr)
        return;
    g_Reserve = MapReserve();
    if (g_Reserve != nullptr)
        return;
    // One guard is kept alive until the process ends: no other one tries to take the reserve back. The
    // lock is let go before the end, which takes the stop's: a file made within the stop's gate takes
    // the stop's lock first and this one after, and the locks are always taken in that order.
    ++g_Depth;
    lock.unlock();
    EndOutOfMemory(100);
}

} // namespace talv::os
