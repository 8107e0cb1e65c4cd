#pragma once
// Test helper: whether the code under test was built with the address sanitizer (its allocator, shadow memory
// and leak checker change what a run under a limit can show).

namespace talv::test
{

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

} // namespace talv::test
