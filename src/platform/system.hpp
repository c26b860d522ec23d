#pragma once
// Which system this build is for, for code that only reports it.

namespace corvane::platform {

inline constexpr bool kIsWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

}  // namespace corvane::platform
