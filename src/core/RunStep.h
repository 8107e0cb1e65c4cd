#pragma once
// The step the run is at ("Setting up the simulation", "Ping 200 of 600", "Writing image.h5"), set where
// each stage of a run begins. It is kept in storage of its own, readable without allocating, so that the
// words of a run that ran out of memory can name it from wherever the run ends.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace talv
{

/// The longest step kept, in bytes; a longer one is cut.
inline constexpr std::size_t kMaxRunStep = 200;

/// Sets the step the run is at, `step` followed by `more` ("Writing ", the file's name), from any thread;
/// the last one set is kept.
void SetRunStep(std::string_view step, std::string_view more = {});

/// Sets the step formatted from `format` and the values, without allocating (cut at kMaxRunStep).
template <typename... T> void SetRunStepFmt(fmt::format_string<T...> format, T&&... args)
{
    char text[kMaxRunStep];
    const auto written = fmt::format_to_n(text, sizeof(text), format, std::forward<T>(args)...);
    SetRunStep(std::string_view(text, std::min(written.size, sizeof(text))));
}

/// Forgets the step: a run that has not begun a stage is at none. The outputs of the run before are no
/// longer this run's (OutputsInPlace is false again).
void ClearRunStep();

/// The run's outputs are in place: a shortage from now on is said as one met after the run completed.
void MarkOutputsInPlace();

/// Whether the run's outputs are in place (MarkOutputsInPlace since the last ClearRunStep). Allocates
/// nothing.
bool OutputsInPlace();

/// Copies the step into `out` (at most `size` bytes, no terminating zero) and returns its length; 0 when
/// no step is set. Allocates nothing and takes no lock a refused allocation could leave held.
std::size_t CopyRunStep(char* out, std::size_t size);

/// The step the run is at; empty when none is set.
std::string RunStep();

/// Sets a step for a stage within another (an output written in the middle of a ping) and, when the stage
/// ends normally, gives the run its earlier step back. A stage left by an exception keeps its own step:
/// the failure on its way out is named by the stage it came from.
class ScopedRunStep
{
public:
    /// The step `step` followed by `more` ("Writing ", the file's name).
    explicit ScopedRunStep(std::string_view step, std::string_view more = {});
    ~ScopedRunStep();
    ScopedRunStep(const ScopedRunStep&) = delete;
    ScopedRunStep& operator=(const ScopedRunStep&) = delete;

private:
    char m_Earlier[kMaxRunStep];
    std::size_t m_EarlierSize = 0;
    int m_Unwinding = 0;
};

} // namespace talv
