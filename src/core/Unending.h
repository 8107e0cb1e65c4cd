#pragma once
// An object made in static storage and never destroyed, for what the process's end uses.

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

} // namespace talv
