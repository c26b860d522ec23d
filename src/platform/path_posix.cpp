#include "platform/path.hpp"

namespace corvane::platform {

std::string join_path(std::string_view base, std::string_view component) {
  // An absolute component replaces the base, as the native path join does.
  if (!component.empty() && component.front() == '/') return std::string(component);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += component;
  return out;
}

}  // namespace corvane::platform
