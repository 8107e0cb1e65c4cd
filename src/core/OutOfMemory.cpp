#include "core/OutOfMemory.h"

#include "core/Logger.h"
#include "core/Stop.h"

#include <fmt/format.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

namespace talv
{

namespace
{

std::terminate_handler g_RuntimeTermination = nullptr;

// Set on a thread whose allocation the system refused. A library's noexcept function that meets the
// refusal inside (the standard library's own, such as a folder listing's step) may end the process with
// no exception left to look at: the refusal it met is still known here.
thread_local bool t_bRefused = false;

// operator new calls this when the system refuses it memory, before it gives up.
[[noreturn]] void NoteRefusal()
{
    t_bRefused = true;
    throw std::bad_alloc();
}

// The exit code of a shortage on its way out of a thread, a destructor or a noexcept function; 0 for
// anything else.
int ShortageCode(const std::exception_ptr& thrown)
{
    try
    {
        std::rethrow_exception(thrown);
    }
    catch (const std::bad_alloc&)
    {
        return 100;
    }
    catch (const std::length_error&)
    {
        return 101;
    }
    catch (const std::system_error& e)
    {
        return e.code() == std::errc::resource_unavailable_try_again ||
                       e.code() == std::errc::not_enough_memory
                   ? 100
                   : 0;
    }
    catch (...)
    {
        return 0;
    }
}

[[noreturn]] void TerminateForMemory()
{
    if (const std::exception_ptr thrown = std::current_exception())
    {
        if (const int code = ShortageCode(thrown); code != 0)
            EndOutOfMemory(code);
    }
    else if (t_bRefused)
        EndOutOfMemory(100);
    if (g_RuntimeTermination != nullptr)
        g_RuntimeTermination();
    std::abort();
}

} // namespace

std::string OutOfMemoryText()
{
    const std::string step = Logger::Instance().LastStep();
    if (step.empty())
        return "Out of memory - please try running a smaller simulation.";
    return fmt::format("Out of memory at \"{}\" - please try running a smaller simulation.", step);
}

void EndOutOfMemory(int code)
{
    std::string words;
    try
    {
        words = OutOfMemoryText();
    }
    catch (...)
    {
        // No room for the step's name: the words without it.
        words = "Out of memory - please try running a smaller simulation.";
    }
    EndForShortage(words, code);
}

void EndTerminationsForMemory()
{
    const std::terminate_handler previous = std::set_terminate(TerminateForMemory);
    if (previous != TerminateForMemory)
        g_RuntimeTermination = previous;
    std::set_new_handler(NoteRefusal);
}

} // namespace talv
