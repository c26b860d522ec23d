#pragma once
// Which system this build is for, and which one it runs on, for code that only reports it.
#include <string>

namespace corvane::platform {

inline constexpr bool kIsWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

// "Linux 6.1.0-18-amd64 x86_64", "Windows 10.0.19045": for the support log.
std::string system_description();

}  // namespace corvane::platform
