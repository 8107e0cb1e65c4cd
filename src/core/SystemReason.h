#pragma once
// The system's reason for a refusal, in the words every message uses: a refused open, pipe, process,
// write or folder removal says what was refused, then ": " and why.

#include <cstdint>
#include <filesystem>
#include <string>

namespace talv
{

/// A size limit in bytes as a user sets it: "58 KiB", "1 MiB" when whole units, else "1000 bytes".
std::string FileSizeText(std::uint64_t bytes);

/// Why the system refused to open a file, make a pipe, start a process or take data, for a message: "too
/// many open files (this process may open 5)" when the process has no descriptor left (EMFILE), "too many
/// open files on this system" (ENFILE), "file too large (the file-size limit is 58 KiB)" for a write past
/// the process's file-size limit (EFBIG), otherwise the system's own text in lower case ("permission
/// denied", "no space left on device"). Empty for 0. Every refusal the system gives a reason for is said
/// in these words, after ": " (RefusedText).
std::string RefusalReason(int error);

/// `what` followed by ": " and the system's reason (RefusalReason): "no pipe could be made: too many open
/// files (this process may open 7)". `what` alone for 0 (no reason known).
std::string RefusedText(const std::string& what, int error);

/// The error number the system gives now for opening `name` (for writing: created, as a writer would;
/// else for reading), for a library that failed to open it and kept the reason to itself. The name is
/// opened directly and closed at once; a file this open made is removed again. 0 when it opens now.
int OpenErrorNow(const std::filesystem::path& name, bool bWrite);

/// RefusedText for an open of `name` that was refused: `what` with the reason of the open that failed
/// (`error`, where the caller has it), else, for a library or a stream that kept it to itself (0), the
/// reason a direct open of the same name meets now (OpenErrorNow).
std::string RefusedOpenText(const std::string& what, const std::string& name, bool bWrite, int error = 0);

/// ENOSPC when the file system holding `folder` has less than `bytes` free for an ordinary user: a file an
/// outside program wrote there and found short was cut by a full disc the program did not report. 0 when
/// the room is there, or the file system cannot be asked.
int NoRoomError(const std::filesystem::path& folder, std::uint64_t bytes);

/// True for an error that says the system ran short (descriptors, memory, tasks), not that the file or
/// the input is wrong: EMFILE, ENFILE, ENOMEM, EAGAIN, ENOBUFS.
bool IsShortageError(int error);

} // namespace talv
