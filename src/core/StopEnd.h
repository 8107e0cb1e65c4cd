#pragma once
// The process's end on a shortage as the stop carries it out (core/Stop.h), and what the end takes of the
// console and the log: only what is already made.

#include <string_view>

namespace talv
{

/// The process's end on a shortage (core/OutOfMemory.h, EndShortage, which puts its words together):
/// `line` (the entry, its prefix included) is the log's last entry, and `said` (the line, its line end and,
/// in a silent run, the failed-run line) is offered to standard error; while the run works it is undone as
/// a stop undoes it (its partial files removed, every earlier output kept), and the words never go into a
/// log an earlier configuration of a folder run closed: one whose own log is not yet open is named on
/// standard error. The process ends with `code`. From any thread; a stop being handled finishes first.
/// Every wait on the way is bounded, and none is on a lock the calling thread holds. Nothing is allocated.
/// Before the stops are handled (a static object being made) `said` goes to standard error alone; in a
/// child this process forked, the line alone, and nothing is undone.
[[noreturn]] void EndWithEntry(std::string_view line, std::string_view said, int code);

/// Starts the writer thread of each console stream (core/Console.h), as the program starts, beside the
/// thread that takes the stop signals, so that none is made while a run works. A writer that cannot start
/// is tried again on its stream's next text; while none runs, the text is written directly.
void StartConsoleWriters();

} // namespace talv
