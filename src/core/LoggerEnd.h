#pragma once
// What the end of a process (a stop, a shortage) takes of the process-wide log (core/Logger.h): only a log
// already made, never making it, since a refusal met while it is made must not wait for its making.

namespace talv
{

class Logger;

/// The process-wide log once it is made (Logger::Instance); null before.
Logger* MadeLogger();

/// Whether the process-wide log has a file open for the entries now; read without its lock.
bool MadeLogHasFile();

} // namespace talv
