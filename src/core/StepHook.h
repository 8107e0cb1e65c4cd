#pragma once
// Named steps of a run at which a build of the program for the tests (tests/pausing/PauseAt.cpp) may hold
// the thread that reaches them until the test lets it go, so that a test acts at that very moment on any
// machine. The shipped program defines no TalvPauseAt: the call finds none and does nothing.
//  - "first instant": the program's own first step, its stop signals blocked, before any library's start;
//  - "run step": the run's step is set (core/RunStep.h), the detail its text ("Ping 3 of 2000");
//  - "log entry": an entry was written, the detail its text;
//  - "outputs moving": the run's earlier outputs are kept under their hidden names and none of the new ones
//    is in place yet (a stop waits for the moves), the detail the first output's name;
//  - "configuration ended": a configuration of a run is complete and its log still open, the next one not
//    begun, the detail its file's name;
//  - "stop handled": the stop thread has carried a stop out as far as it goes while the process lives.
//  - "last instant": the process's end has said every stop that came and waits for nothing more; it ends
//    at once after this (a stop that comes here is said by the ending thread itself);
//  - "console text taken": a console writer has taken a text from its queue and not yet written it, the
//    detail the text.

#include <cstddef>
#include <string_view>

extern "C" void TalvPauseAt(const char* step, const char* detail, std::size_t size) __attribute__((weak));

namespace talv
{

/// Whether the build holds a hook at its steps (nothing to do otherwise).
inline bool StepHookPresent()
{
    return TalvPauseAt != nullptr;
}

/// The thread reached `step` (with `detail`): a build for the tests may hold it here.
inline void StepReached(const char* step, std::string_view detail = {})
{
    if (StepHookPresent())
        TalvPauseAt(step, detail.data(), detail.size());
}

} // namespace talv
