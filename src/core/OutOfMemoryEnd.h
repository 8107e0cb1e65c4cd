#pragma once
// What the process's end on a shortage (core/OutOfMemory.h) needs beside its words: objects made where no
// refusal can meet their making, and the one end taken by the run's handler.

#include "core/OutOfMemory.h"

namespace talv
{

/// An object made in static storage and never destroyed. Declared `constinit` where its type allows: made
/// at the program's load, before any code runs, so that no refusal can meet its making, and whole while
/// static objects are torn down (for the stop's thread and the process's end).
template <typename T> union Unending
{
    constexpr Unending() : m_Value() {}
    ~Unending() {}
    Unending(const Unending&) = delete;
    Unending& operator=(const Unending&) = delete;
    T m_Value;
};

/// For the run's handler in main, which says a shortage (of `kind`, exit code `code`) in the log and ends
/// the process itself: the process's one end on a shortage is the calling thread's, and a shortage met on
/// any other thread from now on waits for it, saying nothing. When another thread ends the process
/// already, the caller waits for that end, and this never returns.
void TakeShortageEnd(eShortage kind, int code);

} // namespace talv
