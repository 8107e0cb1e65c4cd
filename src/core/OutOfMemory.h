#pragma once
// A run that ran out of memory: its words, and its end where the refused allocation cannot travel as an
// exception to the run's handler in main.

#include <string>

namespace talv
{

/// The words of a run that ran out of memory, naming the step it was at (the log's last plain entry):
/// "Out of memory at "Writing time-series.h5" - please try running a smaller simulation."; without a step,
/// "Out of memory - please try running a smaller simulation.".
std::string OutOfMemoryText();

/// Ends the run as out of memory from wherever it is (any thread): OutOfMemoryText is the log's last entry,
/// the run is undone as a stop undoes it (its partial files removed, every earlier output kept), and the
/// process ends with `code` (100; 101 for a length error).
[[noreturn]] void EndOutOfMemory(int code = 100);

/// Makes std::terminate, with a refused allocation on its way, end the run as out of memory
/// (EndOutOfMemory): an exception that leaves a thread of a parallel loop, a destructor, a noexcept
/// function or the top of a thread cannot reach main, and would otherwise abort the process with its
/// partial files left behind. std::bad_alloc ends 100, std::length_error 101, a thread the system refused
/// (std::system_error with EAGAIN or ENOMEM) 100, as in main; so does a termination with no exception
/// left to look at on a thread whose allocation was refused (a library's noexcept function that met the
/// refusal: operator new's handler, installed here, notes it). Any other termination keeps the runtime's
/// own. Called from the program's pre-initialisation array, before any static object is made (and again
/// in main, where that array is not used; a second call changes nothing).
void EndTerminationsForMemory();

} // namespace talv
