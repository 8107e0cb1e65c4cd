#include "core/OutOfMemory.h"

#include "core/FixedText.h"
#include "core/Logger.h"
#include "core/RunStep.h"
#include "core/Stop.h"
#include "core/os/Threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#else
#include <cstdio>
#endif

namespace talv
{

namespace
{

constexpr std::string_view kOutOfMemory = "Out of memory";
constexpr std::string_view kSmaller = " - please try running a smaller simulation.";
// A refusal once the run's outputs are in place: the run is complete, and only what it would still have
// logged is lost.
constexpr std::string_view kAfterOutputs =
    "Out of memory after the run's outputs were in place - every output is complete and in place; the log's "
    "last entries are missing.";
// A thread refused once the run had counted and started its pools: the run's size is not the cause.
constexpr std::string_view kOutOfTasks =
    "Out of tasks - another process took the tasks, or the task limit fell, after the set-up counted them; "
    "the run could not continue.";
// How long a shortage met on a second thread waits for the first one's end before it ends the process
// itself (the first may be held by a lock the second holds). The first end's own waits are each bounded,
// and it offers its words well before this.
constexpr std::chrono::seconds kOtherEndWait{10};

std::terminate_handler g_RuntimeTermination = nullptr;

// Set on a thread whose allocation the system refused. A library's noexcept function that meets the
// refusal inside (the standard library's own, such as a folder listing's step) may end the process with
// no exception left to look at: the refusal it met is still known here.
thread_local bool t_bRefused = false;
// Set on a thread in the termination handler: a failure met there (the end itself refused memory, and
// the exception for it could not be made) comes back through std::terminate, and must not begin the end
// again.
thread_local bool t_bTerminating = false;
// The process's one end on a shortage: the thread that began it (0: none has) and its exit code. A
// shortage met on that thread again is the end's own; one met on another thread, or any termination
// there, waits for that end.
std::atomic<std::uintptr_t> g_EndingThread{0};
std::atomic<int> g_EndingCode{100};
// That end's words, for a thread that waited for it in vain to end the process with.
char g_EndingWords[kMaxRunStep + 256];
std::atomic<std::size_t> g_EndingWordsSize{0};
// Set once a shortage's words are on their way to standard error (or to the log, by the run's handler):
// they are said once, however many threads meet refusals.
std::atomic<bool> g_bWordsSaid{false};
// Above zero while the calling thread is in a nothrow form of operator new: a refusal there is its
// caller's to handle (it takes the null pointer as a way to go on), not one the run ends on.
thread_local int t_NothrowDepth = 0;

// The refusals met, and the step the run was at when the last one came.
std::atomic<std::uint64_t> g_Refusals{0};
char g_RefusedStep[kMaxRunStep];
std::atomic<std::size_t> g_RefusedStepSize{0};

// A key of the calling thread, never 0, without allocating.
std::uintptr_t ThisThreadKey()
{
    static thread_local const char t_Key = 0;
    return reinterpret_cast<std::uintptr_t>(&t_Key);
}

// operator new calls this when the system refuses it memory, before it gives up.
[[noreturn]] void NoteRefusal()
{
    // A nothrow form's caller gets its null pointer and goes on by design: nothing is noted.
    if (t_NothrowDepth > 0)
        throw std::bad_alloc();
    t_bRefused = true;
    ++g_Refusals;
    g_RefusedStepSize = CopyRunStep(g_RefusedStep, sizeof(g_RefusedStep));
    throw std::bad_alloc();
}

// The end of a process that met a shortage while it was ending on one: the words (fixed ones when none are
// given) on standard error, and a silent run's failed-run line, written with one system call from the
// stack; nothing is undone, since that is what failed.
[[noreturn]] void EndAtOnce(int code, std::string_view words = {})
{
    char text[kMaxRunStep + 512];
    FixedText line(text, sizeof(text));
    line.Add(EntryPrefix(eLogType::Error));
    if (words.empty() && OutputsInPlace())
        line.Add(kAfterOutputs);
    else if (words.empty())
    {
        line.Add(kOutOfMemory);
        line.Add(kSmaller);
    }
    else
        line.Add(words);
    line.Add("\n");
    char failed[kFailedRunLineSize];
    if (ScreenSilenced())
        line.Add(std::string_view(failed, FailedRunLine(code, failed, sizeof(failed))));
#ifndef _WIN32
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, line.Length());
#else
    std::fwrite(text, 1, line.Length(), stderr);
#endif
    std::_Exit(code);
}

// The process ends on a shortage another thread met: this one waits for that end (which ends the process
// with its own words), and ends it itself, with the same code, only if it does not come: saying the words
// only if that end did not say them.
[[noreturn]] void AwaitTheEnd()
{
    std::this_thread::sleep_for(kOtherEndWait);
    if (g_bWordsSaid.exchange(true))
        std::_Exit(g_EndingCode.load());
    EndAtOnce(g_EndingCode.load(), std::string_view(g_EndingWords, g_EndingWordsSize.load()));
}

[[noreturn]] void TerminateForMemory()
{
    // Back here from within: the handler's own work met a refusal it could not throw.
    const std::uintptr_t ending = g_EndingThread.load();
    if (t_bTerminating || ending == ThisThreadKey())
        EndAtOnce(100);
    // Any termination on another thread while the process ends on a shortage ends as that end does.
    if (ending != 0)
        AwaitTheEnd();
    t_bTerminating = true;
    // A shortage, or any termination on a thread whose allocation was refused (a library's noexcept
    // function that met the refusal, with no exception left to look at).
    if (const std::exception_ptr thrown = std::current_exception())
    {
        if (const SShortage shortage = ClassifyShortage(thrown); shortage.m_Kind != eShortage::None)
            EndShortage(shortage);
    }
    if (t_bRefused)
        EndOutOfMemory(100);
    if (g_RuntimeTermination != nullptr)
        g_RuntimeTermination();
    std::abort();
}

} // namespace

namespace
{

// A thread or an allocation the system refused (`code`) as a shortage of what the process may use, as
// memory is (a process, task or address-space limit); said as tasks where a task limit is met now. None
// for any other failure.
SShortage ClassifySystemRefusal(const std::error_code& code)
{
    if (code == std::errc::not_enough_memory)
        return {eShortage::Memory, 100};
    if (code != std::errc::resource_unavailable_try_again)
        return {};
    bool bTasks = false;
    try
    {
        bTasks = !os::TaskLimitMet().empty();
    }
    catch (...)
    {
        // No memory to read the limits with: memory is what is short.
    }
    return {bTasks ? eShortage::Tasks : eShortage::Memory, 100};
}

// The task library's failure to start a thread, which gives the system's error code only in its words:
// "pthread_create has failed: {the system's words for the code}" (the occlusion library's pool, whose
// worker starts another). The code, read back from those words when it is one that means the system
// refused the thread (EAGAIN, ENOMEM); none for any other failure, and for words of any other form.
std::error_code ThreadStartRefusal(std::string_view what)
{
    constexpr std::string_view kThreadStart = "pthread_create has failed: ";
    if (!what.starts_with(kThreadStart))
        return {};
    const std::string_view reason = what.substr(kThreadStart.size());
    for (const std::errc refused : {std::errc::resource_unavailable_try_again, std::errc::not_enough_memory})
    {
        if (reason == std::strerror(static_cast<int>(refused)))
            return std::make_error_code(refused);
    }
    return {};
}

} // namespace

SShortage ClassifyShortage(const std::exception_ptr& thrown)
{
    if (!thrown)
        return {};
    try
    {
        std::rethrow_exception(thrown);
    }
    catch (const std::bad_alloc&)
    {
        return {eShortage::Memory, 100};
    }
    catch (const std::length_error&)
    {
        return {eShortage::Length, 101};
    }
    catch (const os::TasksTaken&)
    {
        return {eShortage::Tasks, 100};
    }
    catch (const std::system_error& e)
    {
        return ClassifySystemRefusal(e.code());
    }
    catch (const std::runtime_error& e)
    {
        return ClassifySystemRefusal(ThreadStartRefusal(e.what()));
    }
    catch (...)
    {
        return {};
    }
}

std::size_t ShortageWords(eShortage kind, char* out, std::size_t size)
{
    FixedText words(out, size);
    if (kind == eShortage::Tasks)
    {
        words.Add(kOutOfTasks);
        return words.Length();
    }
    if (OutputsInPlace())
    {
        words.Add(kAfterOutputs);
        return words.Length();
    }
    words.Add(kOutOfMemory);
    char step[kMaxRunStep];
    if (const std::size_t n = CopyRunStep(step, sizeof(step)); n != 0)
    {
        words.Add(" at \"");
        words.Add(std::string_view(step, n));
        words.Add("\"");
    }
    words.Add(kSmaller);
    return words.Length();
}

std::string ShortageText(eShortage kind)
{
    char words[kMaxRunStep + 256];
    return std::string(words, ShortageWords(kind, words, sizeof(words)));
}

std::string OutOfMemoryText()
{
    return ShortageText(eShortage::Memory);
}

std::size_t FailedRunLine(int code, char* out, std::size_t size)
{
    FixedText line(out, size);
    // A shortage once the outputs are in place is no failed run: its results are new and complete.
    if ((code == 100 || code == 101) && OutputsInPlace())
        line.Add(
            "TALVORIN - the run's outputs are in place and complete; it ended out of memory (exit code ");
    else
        line.Add("TALVORIN - the run failed (exit code ");
    line.Add(code);
    line.Add(")\n");
    return line.Length();
}

void RethrowShortage()
{
    if (ClassifyShortage(std::current_exception()).m_Kind != eShortage::None)
        throw;
}

std::uint64_t RefusedAllocations()
{
    return g_Refusals.load();
}

void ThrowNotedRefusal()
{
    SetRunStep(std::string_view(g_RefusedStep, g_RefusedStepSize.load()));
    throw std::bad_alloc();
}

void ThrowIfRefusalNoted()
{
    if (RefusedAllocations() != 0)
        ThrowNotedRefusal();
}

void EndIfRefusalNoted()
{
    if (RefusedAllocations() == 0)
        return;
    SetRunStep(std::string_view(g_RefusedStep, g_RefusedStepSize.load()));
    EndOutOfMemory(100);
}

void EndOutOfMemory(int code)
{
    EndShortage({code == 101 ? eShortage::Length : eShortage::Memory, code});
}

namespace
{

// Takes the process's one end on a shortage for the calling thread, with `code` and the words of `kind`;
// whether it took it (false: this thread took it before).
bool TakeTheEnd(eShortage kind, int code)
{
    std::uintptr_t ending = 0;
    if (!g_EndingThread.compare_exchange_strong(ending, ThisThreadKey()))
    {
        if (ending == ThisThreadKey())
            return false;
        // Another thread ends the process already, with its own words.
        AwaitTheEnd();
    }
    g_EndingCode = code;
    const std::size_t n = ShortageWords(kind, g_EndingWords, sizeof(g_EndingWords));
    g_EndingWordsSize = n;
    return true;
}

} // namespace

void EndShortage(const SShortage& shortage)
{
    const int code = shortage.m_Code != 0 ? shortage.m_Code : 100;
    // The end itself met a shortage: it is not begun again.
    if (!TakeTheEnd(shortage.m_Kind, code))
        EndAtOnce(100);
    const std::string_view words(g_EndingWords, g_EndingWordsSize.load());
    // The words, their line end and a silent run's failed-run line, put together on the stack: memory is
    // what is short.
    char text[sizeof(g_EndingWords) + 16 + kFailedRunLineSize];
    FixedText said(text, sizeof(text));
    said.Add(EntryPrefix(eLogType::Error));
    said.Add(words);
    const std::size_t lineSize = said.Length();
    said.Add("\n");
    if (ScreenSilenced())
    {
        char failed[kFailedRunLineSize];
        said.Add(std::string_view(failed, FailedRunLine(code, failed, sizeof(failed))));
    }
    // Said once: a thread that met a refusal meanwhile ends as this end does, and says nothing.
    g_bWordsSaid = true;
    try
    {
        EndWithEntry(std::string_view(text, lineSize), std::string_view(text, said.Length()), code);
    }
    catch (...)
    {
        // No memory left for the end's own work.
    }
    g_bWordsSaid = false;
    EndAtOnce(code, words);
}

void TakeShortageEnd(eShortage kind, int code)
{
    if (TakeTheEnd(kind, code))
        g_bWordsSaid = true;
}

void EndTerminationsForMemory()
{
    const std::terminate_handler previous = std::set_terminate(TerminateForMemory);
    if (previous != TerminateForMemory)
        g_RuntimeTermination = previous;
    std::set_new_handler(NoteRefusal);
}

} // namespace talv

// The nothrow forms of operator new, as the standard library has them (the throwing form tried, a null
// pointer for its failure), but marked: the handler above counts no refusal met in them, since their
// callers go on by design (a sort without its buffer, a thread not started, a stream's word storage).
// Only a refusal no caller handles ends the run.
namespace
{
template <typename Allocate> void* Nothrow(Allocate allocate) noexcept
{
    ++talv::t_NothrowDepth;
    void* p = nullptr;
    try
    {
        p = allocate();
    }
    catch (...)
    {
    }
    --talv::t_NothrowDepth;
    return p;
}
} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Nothrow([size] { return ::operator new(size); });
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Nothrow([size] { return ::operator new[](size); });
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Nothrow([size, align] { return ::operator new(size, align); });
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Nothrow([size, align] { return ::operator new[](size, align); });
}
