#pragma once
// The waits of a process's end for a lock another thread holds: each one bounded by one deadline, and none
// for a lock the waiting thread holds itself. A writer holds such a lock for one entry or one text; one held
// longer is a thread that ended holding it, or a disc or a console that does not take the data, and the end
// goes on without it.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace talv
{

/// The longest an end waits for one lock: a second.
inline constexpr std::chrono::milliseconds kEndLockWait{1000};

/// The moment an end that begins now stops waiting.
inline std::chrono::steady_clock::time_point EndDeadline(std::chrono::milliseconds limit = kEndLockWait)
{
    return std::chrono::steady_clock::now() + limit;
}

/// Tries `tryLock` (true once the lock is taken) until it succeeds or `deadline` has passed; whether it
/// succeeded. Tried at least once, so that a deadline already passed still takes a free lock.
template <typename TryLock> bool TryUntil(std::chrono::steady_clock::time_point deadline, TryLock tryLock)
{
    for (;;)
    {
        if (tryLock())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// A mutex that knows the thread holding it, so that an end met on that thread (a refusal while it held the
/// lock, on a thread that ends without unwinding) never waits for it. Used as std::mutex is.
class HolderKnownMutex
{
public:
    void lock()
    {
        m_Mutex.lock();
        m_Holder.store(std::this_thread::get_id());
    }
    bool try_lock()
    {
        if (!m_Mutex.try_lock())
            return false;
        m_Holder.store(std::this_thread::get_id());
        return true;
    }
    void unlock()
    {
        m_Holder.store(std::thread::id());
        m_Mutex.unlock();
    }
    /// Whether the calling thread holds it.
    bool HeldHere() const { return m_Holder.load() == std::this_thread::get_id(); }
    /// Takes it for an end: not when the calling thread holds it, else waiting until `deadline` at most.
    /// Whether it was taken (the caller then unlocks it).
    bool LockForEnd(std::chrono::steady_clock::time_point deadline)
    {
        return !HeldHere() && TryUntil(deadline, [this]() { return try_lock(); });
    }

private:
    std::mutex m_Mutex;
    std::atomic<std::thread::id> m_Holder{};
};

} // namespace talv
