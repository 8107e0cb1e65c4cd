#pragma once
// Runs work that may crash or never return (a library parsing an untrusted file) in a child
// process, so that neither can take the program down: the child is a copy of this process made by
// fork(), does the work, and hands back its result as bytes through a pipe.

#include "core/os/ControlGroup.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talv::os
{

/// How isolated work ended.
enum class eIsolatedOutcome
{
    Done,      ///< the work returned true and every byte of its result arrived
    Failed,    ///< the work returned false or threw, or its result was cut short
    Crashed,   ///< the child was ended by a signal (m_Signal)
    TimedOut,  ///< the time limit passed; the child was killed
    TooLarge,  ///< the result grew beyond the limit; the child was killed
    NoMemory,  ///< the work ran out of the memory it was allowed, or its memory group's (m_bGroupKill)
    Length,    ///< the work met a size beyond what a container can hold (std::length_error left it)
    NoProcess, ///< no pipe or child process could be made (m_Error says why, m_bNoPipe which)
    Stopped,   ///< a stop had come: no child was made
    Refused    ///< the caller refused the result on its first bytes (SIsolatedHead); the child was killed
};

struct SIsolatedResult
{
    eIsolatedOutcome m_Outcome = eIsolatedOutcome::NoProcess;
    /// The bytes the work gave (only when Done).
    std::string m_Data;
    int m_Signal = 0;
    /// NoProcess: the system's error number of the refused pipe2 or fork.
    int m_Error = 0;
    /// NoProcess: the pipe was refused (else the child process).
    bool m_bNoPipe = false;
    /// NoMemory: a SIGKILL this process did not send, while the out-of-memory kills of this process's memory
    /// control group rose (the kernel ended the child for the group's limit).
    bool m_bGroupKill = false;
    /// NoMemory by the group's kill: the memory group's limit and what the group held, read as the kill was
    /// seen (the child's memory gone); empty when no limit is in force by then.
    std::optional<SGroupLimit> m_GroupAtKill;
};

/// A look at the result's first bytes before the rest is taken: once `m_Bytes` of them have come they are
/// given to `m_Look`, which returns the result's whole size (room for it is made at once), or nothing to
/// refuse the result: the child is then killed and the outcome is Refused.
struct SIsolatedHead
{
    std::size_t m_Bytes = 0;
    std::function<std::optional<std::uint64_t>(std::string_view head)> m_Look;
};

/// Runs `work` in a child process this process owns (core/os/Child.h): ended by a stop, and by the kernel
/// when this process dies. The work fills its result into the string it is given; the
/// child must not rely on other threads of this process (they do not exist there) nor log through
/// locks they might have held. The child's crash signals have their default action and it leaves
/// through _exit (no exit handlers, no buffered output written twice). Waits at most `limit` and
/// accepts at most `maxBytes` of result. The child keeps only the standard descriptors and its pipe.
/// With `maxMemory` above 0 the child may map at most that many bytes beyond what it holds when it
/// starts (an address-space limit); an allocation past it ends the work as NoMemory. In a sanitizer
/// build the allocator reserved its heap before the child existed, so there the limit only stops
/// large blocks, which are mapped one by one. An allocation refused anywhere in the child ends it as
/// NoMemory, also one a library would catch and turn into a failure of its own: the child's new-handler
/// ends it first (a sanitizer build's allocator reports a refused allocation itself, without it). The child
/// asks to be the first the kernel ends when its memory group is full (oom_score_adj 1000), so that a
/// group's limit met while it works ends the work, not this process.
SIsolatedResult RunIsolated(const std::function<bool(std::string& result)>& work,
                            std::chrono::milliseconds limit, std::uint64_t maxBytes,
                            std::uint64_t maxMemory = 0, const SIsolatedHead& head = {});

} // namespace talv::os
