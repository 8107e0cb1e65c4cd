#pragma once
// The one place where FFTW plans are made and destroyed. The FFTW planner is not thread-safe, so
// every creation and destruction goes through one lock. Estimated plans are cached per shape,
// direction and placement and live until the process ends; executing them on other buffers (of
// FFTW's own alignment) is safe from any thread.

#include <complex>
#include <cstddef>
#include <memory>

namespace talv::sigproc::internal
{

/// The cached FFTW_ESTIMATE plan (an fftw_plan) of a rank-1 transform of n0 points (n1 ignored) or a
/// rank-2 transform of n0 x n1 points (row-major), with the exponent sign, in place or from one
/// buffer to another. Null for a shape FFTW cannot plan (a length of 0 or beyond an int); throws
/// std::bad_alloc when the memory to plan it is refused.
void* SharedPlan(int rank, std::size_t n0, std::size_t n1, int sign, bool inPlace);

/// A 1-D FFTW_MEASURE plan of n points from `in` to `out`, owned by the caller (the planner may
/// overwrite both buffers). Null when FFTW cannot plan it.
///
/// The library itself has no way to return an allocation its planner was refused: it reports a failed
/// assertion and aborts. This program takes that report's place (fftw_assertion_failed, which the library
/// calls through its symbol table), so a refused allocation there ends the run as out of memory
/// (EndOutOfMemory: exit code 100, its partial files removed) instead.
void* CreateOwnedPlan1D(std::size_t n, int sign, std::complex<double>* in, std::complex<double>* out);

/// Destroys a plan made by CreateOwnedPlan1D and sets it to null; null does nothing.
void DestroyOwnedPlan(void*& plan);

/// Number of plans in the cache (for tests of reuse).
std::size_t SharedPlanCount();

/// A buffer of FFTW's alignment, freed with fftw_free.
struct SFftwFree
{
    void operator()(std::complex<double>* p) const;
};
using AlignedBuffer = std::unique_ptr<std::complex<double>[], SFftwFree>;
/// n values of FFTW's alignment (none for 0); throws std::bad_alloc when they cannot be had: every buffer
/// of the transforms comes from here, so a refusal is memory, never a failed transform.
AlignedBuffer AllocAligned(std::size_t n);
/// Runs an in-place plan (from SharedPlan) on n values of such a buffer.
void ExecuteInPlace(void* plan, std::complex<double>* buffer);

} // namespace talv::sigproc::internal
