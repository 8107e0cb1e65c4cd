#pragma once
// The console (standard output and standard error) as the run writes it. Each stream has a writer thread of
// its own, started as the program starts (StartConsoleWriters), that makes the system calls; a text handed to
// it is waited for until it is written, so a console that is a file or a pipe keeps up with the log, and a
// full pipe holds the run back as it would any program. Nothing else ever waits on the console: once a stop
// has come (ReleaseConsoleWaits), no write waits any more, the run's text not yet shown is dropped, and the
// stop's own words, offered without waiting, are the next text shown. A console that cannot be written (a
// pipe whose reader has gone, as in `talvorin run.cfg | head`) is gone for the rest of the process: later
// texts are dropped, and the run goes on to its end with its log and its own exit code.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <fmt/core.h>

namespace talv
{

/// Opens each of standard input, output and error that is closed on the null device, so that no file the
/// program opens takes its number and receives console text. Bare system calls only: the program calls
/// it before any library is initialised.
void OpenClosedStandardStreams();

/// Starts the writer thread of each stream, as the program starts (beside the thread that takes the stop
/// signals), so that none is made while a run works. A writer that cannot start is tried again on its
/// stream's next text; while none runs, the text is written directly.
void StartConsoleWriters();

/// Writes `text` to `stream` (stdout or stderr) and waits until it is written, unless the console waits
/// were released. A failed write marks the stream gone: its descriptor is pointed at the null device, so
/// no later write by any part of the program fails either. Throws only a shortage (memory refused for the
/// text), which ends the run.
void ConsoleWrite(std::string_view text, std::FILE* stream = stdout);

/// Hands the stop's words `text` to the writer of `stream` and returns at once; they are written when the
/// stream takes them, after the waits are released too. A line the other stream left open on a terminal
/// (a progress percentage) is ended first.
/// Returns its number in the stream's order (ConsoleSayOffered); 0 when it was written here or not at all.
std::uint64_t ConsoleOffer(std::string_view text, std::FILE* stream = stderr);

/// Called when a stop comes: from now on no console write waits, every wait ends at once, the texts not
/// yet taken by the writers are dropped, and so is every later text but the stop's words (ConsoleOffer).
void ReleaseConsoleWaits();

/// Ends with a line end each stream on a terminal whose last text left its line open (a progress
/// percentage), so that what the terminal shows next begins on a line of its own. Called as the run ends.
void ConsoleEndLines();

/// Waits until every text handed to the writer of `stream` is written (or the stream is gone), at most
/// `limit`, and only while the stream's descriptor has room: one that has had none for a moment (20 ms; a
/// full pipe nobody reads) cannot take the text, and is not waited for. Whether everything was written.
bool ConsoleDrain(std::FILE* stream, std::chrono::milliseconds limit);

/// For an end whose words must be said (a shortage's): the text offered as `number` (ConsoleOffer) and
/// every one offered before it that the writer of `stream` has not yet taken (a writer the system has not
/// let run) are taken back and written here, in order, with system calls that allocate nothing, where the
/// descriptor has room; one the writer has taken is waited for, `limit` at most, as ConsoleDrain waits.
/// Each text is written once.
void ConsoleSayOffered(std::FILE* stream, std::uint64_t number, std::chrono::milliseconds limit);
/// True once a write to `stream` failed.
bool ConsoleGone(std::FILE* stream = stdout);

/// Formats the values into `format` and writes the text to standard output (ConsoleWrite).
template <typename... T> void ConsolePrint(fmt::format_string<T...> format, T&&... args)
{
    ConsoleWrite(fmt::format(format, std::forward<T>(args)...), stdout);
}

/// As above, to `stream`.
template <typename... T> void ConsolePrint(std::FILE* stream, fmt::format_string<T...> format, T&&... args)
{
    ConsoleWrite(fmt::format(format, std::forward<T>(args)...), stream);
}

} // namespace talv
