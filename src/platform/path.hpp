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

// The folder that holds `path`, cut at its last separator ("." when it has none); a root stays
// a root ("/", "C:\"), never a drive's current folder.
std::string parent_folder(std::string_view path);
// What follows the last separator.
std::string_view file_name(std::string_view path);

}  // namespace corvane::platform
