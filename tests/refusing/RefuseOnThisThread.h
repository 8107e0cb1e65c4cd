#pragma once
// For a unit test program that links tests/refusing/RefusingAllocator.cpp: refuses one allocation of the
// calling thread, as the system refuses one (operator new's handler called, then std::bad_alloc or a
// nothrow form's null pointer), so that a test can place a refusal on a chosen step.

#include <cstdint>

namespace talv::test
{

/// Refuses the `n`-th allocation the calling thread makes from now on (1: the next); 0 refuses none.
void RefuseOnThisThread(std::uint64_t n);

} // namespace talv::test
