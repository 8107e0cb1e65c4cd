#pragma once
// The console (standard output and standard error) as the run writes it: each text is written and
// flushed at once, so a console that is a file or a pipe keeps up with the log. A console that cannot
// be written (a pipe whose reader has gone, as in `talvorin run.cfg | head`) is gone for the rest of the
// process: later texts are dropped, and the run goes on to its end with its log and its own exit code.

#include <cstdio>
#include <string_view>

#include <fmt/core.h>

namespace talv
{

/// Writes `text` to `stream` (stdout or stderr) and flushes it. A failed write marks the stream gone:
/// its descriptor is pointed at the null device, so no later write by any part of the program fails
/// either. Never throws.
void ConsoleWrite(std::string_view text, std::FILE* stream = stdout);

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
