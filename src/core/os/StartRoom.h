#pragma once
// The room the program's libraries need to start, checked before any of them starts.

#include <cstdint>

namespace talv::os
{

/// Bytes of address space kept for the libraries' start-up and the program's first steps beyond what the
/// loader mapped. Measured above what is mapped at that point: the libraries' start-up crashed or aborted
/// with up to 0.75 MiB of room (the TLS library's, the HDF5 library's), `--version` ended 0 from 0.75 MiB,
/// a small run's set-up still met a library's unchecked allocation (the configuration library's) at 1.8
/// MiB and started cleanly from 2.5 MiB; the room kept is three times that.
inline constexpr std::uint64_t kStartRoomBytes = std::uint64_t{8} << 20;

/// The words of a limit that leaves too little room: "Out of memory - the address-space limit of 99 MiB
/// leaves no room for the program's libraries to start" (the limit in MiB, with one decimal where it is
/// not whole, and where that figure is rounded the exact limit after it: "99.4 MiB (101780 KiB)", in bytes
/// where it is no whole KiB). Written into `text` (no allocation); returns the length, at most `size`.
std::uint64_t StartRoomWords(std::uint64_t limitBytes, char* text, std::uint64_t size);

/// Run from the program's pre-initialisation, before any shared library's start-up code: where the
/// address-space limit (RLIMIT_AS, soft) leaves less than kStartRoomBytes and the address reserve
/// (AddressReserve) beyond what the process maps now, or the reserve cannot be taken, the process ends
/// with exit code 100 and StartRoomWords on standard error (an "Error! " line, and for a silent run the
/// failed-run line after it: ScreenSilenced, known from the command line first); otherwise the reserve is
/// taken. A library that met the limit in its own start-up would crash or abort, with no handler of the
/// program yet in place. Plain system calls only, nothing allocated.
void EnsureRoomToStart();

} // namespace talv::os
