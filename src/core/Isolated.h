#pragma once
// Runs work that may crash or never return (a library parsing an untrusted file) in a child
// process, so that neither can take the program down: the child is a copy of this process made by
// fork(), does the work, and hands back its result as bytes through a pipe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace talv::os
{

/// How isolated work ended.
enum class eIsolatedOutcome
{
    Done,     ///< the work returned true and every byte of its result arrived
    Failed,   ///< the work returned false or threw, or its result was cut short
    Crashed,  ///< the child was ended by a signal (m_Signal)
    TimedOut, ///< the time limit passed; the child was killed
    TooLarge, ///< the result grew beyond the limit; the child was killed
    NoMemory, ///< the work ran out of the memory it was allowed
    NoProcess ///< no pipe or child process could be made
};

struct SIsolatedResult
{
    eIsolatedOutcome m_Outcome = eIsolatedOutcome::NoProcess;
    /// The bytes the work gave (only when Done).
    std::string m_Data;
    int m_Signal = 0;
};

/// Runs `work` in a child process this process owns (core/Child.h): ended by a stop, and by the kernel
/// when this process dies. The work fills its result into the string it is given; the
/// child must not rely on other threads of this process (they do not exist there) nor log through
/// locks they might have held. The child's crash signals have their default action and it leaves
/// through _exit (no exit handlers, no buffered output written twice). Waits at most `limit` and
/// accepts at most `maxBytes` of result. The child keeps only the standard descriptors and its pipe.
/// With `maxMemory` above 0 the child may map at most that many bytes beyond what it holds when it
/// starts (an address-space limit); an allocation past it ends the work as NoMemory. In a sanitizer
/// build the allocator reserved its heap before the child existed, so there the limit only stops
/// large blocks, which are mapped one by one.
SIsolatedResult RunIsolated(const std::function<bool(std::string& result)>& work,
                            std::chrono::milliseconds limit, std::uint64_t maxBytes,
                            std::uint64_t maxMemory = 0);

} // namespace talv::os
