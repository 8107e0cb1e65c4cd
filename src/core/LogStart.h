#pragma once
// What the process-wide log takes from the program's command line at its first instruction, before any
// object is made (core/Logger.h).

namespace talv
{

/// Called from the program's pre-initialisation, before anything is made, with what its command line
/// asks: the process-wide log, when made, holds its entries until a run's log is opened (Logger::Create),
/// so that an entry made before then (the words of a refusal met at start) is written over no file; with
/// `bSilent` (`-s`), it echoes nothing on the console, and ScreenSilenced is true from here, before the
/// log is made. Nothing is allocated.
void StartLogForProgram(bool bSilent);

} // namespace talv
