#pragma once
// A case this machine cannot run (a program, a device, a facility or a privilege it lacks) skips through
// TALV_SKIP_FOR_THIS_MACHINE(), whose message starts with kThisMachine. The list of skipped cases that
// closes a CI run (scripts/skipped-tests.sh) fails the run for a case no build ran for any other reason:
// a case a sanitizer keeps from running runs in the optimised build, and one that skips by chance or for
// the code's sake is a case that never runs.

#include <gtest/gtest.h>

namespace talv::test
{

inline constexpr const char* kThisMachine = "this machine: ";

} // namespace talv::test

// GTEST_SKIP() with the mark of a reason that is this machine's; the reason follows with <<.
#define TALV_SKIP_FOR_THIS_MACHINE() GTEST_SKIP() << ::talv::test::kThisMachine
