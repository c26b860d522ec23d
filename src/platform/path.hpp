#pragma once
// Path join as the backend and the page both do it: a relative component is appended with one
// native separator between, except when the base is empty or already ends with a separator
// (on Windows, `\` or `/`, or a bare drive such as `C:`). Nothing is ever normalised.
#include <string>
#include <string_view>

namespace corvane::platform {

inline constexpr char kSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

std::string join_path(std::string_view base, std::string_view component);

}  // namespace corvane::platform
