#pragma once
// Room under the address-space limit kept for a library that does not check its own allocations (the
// HDF5 library's file create, open and close): taken at start, given to such a call for its length and
// taken back after it.

#include <cstdint>

namespace talv::os
{

/// Bytes the reserve holds. The HDF5 library's file create crashed with 1.0 to 1.25 MiB of room left
/// (it makes its metadata cache, over 0.5 MiB, and does not check all of it) and never with 1.375 MiB or
/// more: the reserve is three times that, so that each guarded call starts with room beyond what it needs.
inline constexpr std::uint64_t kAddressReserveBytes = std::uint64_t{4} << 20;

/// Takes the reserve: an anonymous mapping that is never touched and holds no memory, but counts against
/// the address-space limit (RLIMIT_AS) as any mapping does. Plain system calls only, nothing allocated
/// (safe before any library has started). True when held (also when it was held before); false when the
/// system refused it.
bool TakeAddressReserve();

/// True while the reserve is held (taken, and not given to a call just now).
bool AddressReserveHeld();

/// Gives the reserve's room to the calls made while it lives and takes it back as it ends. A reserve that
/// cannot be taken back (what the calls kept mapped fills the room) ends the run as out of memory
/// (EndOutOfMemory, exit code 100): the next such call would find no room and could crash. Guards may
/// nest and overlap across threads: the first gives the room, the last takes it back. Where the reserve
/// was never taken (a test of a writer alone), nothing is given or taken.
class AddressRoom
{
public:
    AddressRoom();
    ~AddressRoom();
    AddressRoom(const AddressRoom&) = delete;
    AddressRoom& operator=(const AddressRoom&) = delete;
};

} // namespace talv::os
