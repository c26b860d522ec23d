/*
 * Joins and splits Windows paths, taking both '\' and '/' as separators and treating a bare drive
 * such as "C:" as already ending in one.
 */
#include "platform/path.hpp"

namespace corvane::platform {

namespace {
bool is_bare_drive(std::string_view p) {
  return p.size() == 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}
}  // namespace

std::string join_path(std::string_view base, std::string_view component) {
  std::string out(base);
  // Example: "C:" and "x" give "C:x", while "C:\dir" and "x" give "C:\dir\x".
  if (!out.empty() && out.back() != '\\' && out.back() != '/' && !is_bare_drive(out)) out += '\\';
  out += component;
  return out;
}

std::string parent_folder(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return ".";
  // For "\x" the cut is at 0, so dir starts empty and becomes "\".
  std::string dir(path.substr(0, cut));
  // "C:\x.exe" lies in "C:\", not in the drive's current folder that "C:" would mean.
  if (dir.empty() || is_bare_drive(dir)) dir += '\\';
  return dir;
}

std::string_view file_name(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace corvane::platform
