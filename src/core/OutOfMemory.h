#pragma once
// A run that ran out of memory (or of tasks): what counts as such a shortage, its exit code and words, and
// its end where the refused allocation cannot travel as an exception to the run's handler in main.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace talv
{

/// What a failure is as a shortage of what the process may use.
enum class eShortage
{
    None,   ///< no shortage: any other failure
    Memory, ///< an allocation refused, or a thread the system refused for want of memory
    Length, ///< a size beyond what a container can hold (std::length_error)
    Tasks,  ///< a thread refused because the tasks counted at set-up were taken, or a task limit is met
};

/// A shortage and the exit code it ends the run with (100; 101 for a length; 0 for none).
struct SShortage
{
    eShortage m_Kind = eShortage::None;
    int m_Code = 0;
};

/// The one classifier of a shortage, by the system's error codes: std::bad_alloc is memory (100),
/// std::length_error a length (101), a thread the run needed and the system refused (os::TasksTaken, or
/// std::system_error with EAGAIN where a task limit is met now) tasks (100), a std::system_error with
/// EAGAIN or ENOMEM otherwise memory (100). The task library gives its code only in its words: its
/// std::runtime_error "pthread_create has failed: {the system's words}" is read back to the code and
/// classified by it. Anything else (another library's words ending alike included, and no exception) is
/// none.
SShortage ClassifyShortage(const std::exception_ptr& thrown);

/// The words of a shortage, written into `out` (at most `size` bytes, no terminating zero) without
/// allocating; returns their length. Memory and a length name the step the run is at (core/RunStep.h):
/// "Out of memory at "Ping 200 of 600" - please try running a smaller simulation."; before any step, "Out
/// of memory - please try running a smaller simulation.". Tasks: "Out of tasks - another process took the
/// tasks, or the task limit fell, after the set-up counted them; the run could not continue."
std::size_t ShortageWords(eShortage kind, char* out, std::size_t size);

/// ShortageWords as a string.
std::string ShortageText(eShortage kind);

/// The words of a run that ran out of memory (ShortageText of memory).
std::string OutOfMemoryText();

/// Room for FailedRunLine's line, in bytes.
inline constexpr std::size_t kFailedRunLineSize = 128;

/// "TALVORIN - the run failed (exit code {code})" and a line end, written into `out` without allocating;
/// returns its length. A silent run (-s) that fails ends with it on standard error. A shortage once the
/// run's outputs are in place is no failed run: "TALVORIN - the run's outputs are in place and complete;
/// it ended out of memory (exit code 100)".
std::size_t FailedRunLine(int code, char* out, std::size_t size);

/// For a handler that turns every exception into a failure of its own step (logged, the run going on or
/// refused): rethrows the exception being handled when it is a shortage (ClassifyShortage), so that a
/// refused allocation is never lost and ends the run as out of memory. Call it first in the handler.
void RethrowShortage();

/// How many allocations the system refused this process so far (operator new's handler, installed by
/// EndTerminationsForMemory, counts each), whether or not the code that met the refusal went on: a
/// library may take one as a failure of its own (a stream's read sets its bad bit and returns). A refusal
/// in a nothrow form of operator new is not counted: its caller takes the null pointer as a way to go on
/// (a sort without its buffer, a thread not started).
std::uint64_t RefusedAllocations();

/// Throws std::bad_alloc for a refusal that was met and taken as something else, the run's step set back
/// to the one it was at when the last refusal came, so that the words name it.
[[noreturn]] void ThrowNotedRefusal();

/// The run's check, before its outputs move and as each configuration ends: ThrowNotedRefusal when any
/// refusal was met in this process (every one met ends it, so any counted was taken as something else).
void ThrowIfRefusalNoted();

/// The process's last check: ends it as EndOutOfMemory does, naming the step of the last refusal, when any
/// refusal was met in this process.
void EndIfRefusalNoted();

/// Ends the run as out of memory from wherever it is (any thread): the words are the log's last entry,
/// the run is undone as a stop undoes it (its partial files removed, every earlier output kept), and the
/// process ends with `code` (100; 101 for a length error).
[[noreturn]] void EndOutOfMemory(int code = 100);

/// Ends the run on `shortage` as EndOutOfMemory does, in the shortage's own words (core/Stop.h,
/// EndWithEntry, ends the process with them). The process has one such end, and its words are said once:
/// a second shortage met on the thread that ends it (the end itself refused memory) ends it at once with
/// exit code 100 (and fixed words, where none were said yet), never re-entering; a shortage or any
/// termination on another thread meanwhile waits for the first end, saying nothing, and ends the process
/// itself only if that end does not come. Once the run's outputs are in place (OutputsInPlace) the words
/// say so: the run is complete, and only the log's last entries are missing.
[[noreturn]] void EndShortage(const SShortage& shortage);

/// For the run's handler in main, which says a shortage (of `kind`, exit code `code`) in the log and ends
/// the process itself: the process's one end on a shortage is the calling thread's, and a shortage met on
/// any other thread from now on waits for it, saying nothing. When another thread ends the process
/// already, the caller waits for that end, and this never returns.
void TakeShortageEnd(eShortage kind, int code);

/// Makes std::terminate, with a shortage on its way (ClassifyShortage), end the run as EndShortage does:
/// an exception that leaves a thread of a parallel loop, a destructor, a noexcept function or the top of
/// a thread cannot reach main, and would otherwise abort the process with its partial files left behind.
/// So does a termination with no exception left to look at on a thread whose allocation was refused (a
/// library's noexcept function that met the refusal: operator new's handler, installed here, notes it),
/// and any termination met, on any thread, while the process already ends on a shortage (it ends as that
/// end does). The task library's failure to start a thread that the system refused ("pthread_create has
/// failed: Resource temporarily unavailable", as the occlusion library's pool throws it from a thread of its
/// own) is a shortage too (ClassifyShortage). Any other termination keeps the
/// runtime's own. Called from the program's pre-initialisation array, before any static object is made
/// (and again in main, where that array is not used; a second call changes nothing).
void EndTerminationsForMemory();

} // namespace talv
