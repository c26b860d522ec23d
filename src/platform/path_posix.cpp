/*
 * Joins and splits POSIX paths on '/' alone, by plain string cuts with no normalisation.
 */
#include "platform/path.hpp"

namespace corvane::platform {

std::string join_path(std::string_view base, std::string_view component) {
  // An absolute component replaces the base, as the native path join does.
  if (!component.empty() && component.front() == '/') return std::string(component);
  std::string out(base);
  // Example: "a" and "b" give "a/b", "a/" and "b" give "a/b", and an empty base gives "b".
  if (!out.empty() && out.back() != '/') out += '/';
  out += component;
  return out;
}

std::string parent_folder(std::string_view path) {
  const std::size_t cut = path.find_last_of('/');
  if (cut == std::string_view::npos) return ".";
  // A cut at the first character means the parent is the root: "/x" gives "/".
  if (cut == 0) return "/";
  return std::string(path.substr(0, cut));
}

std::string_view file_name(std::string_view path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace corvane::platform
