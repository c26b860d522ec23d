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
  if (!out.empty() && out.back() != '\\' && out.back() != '/' && !is_bare_drive(out)) out += '\\';
  out += component;
  return out;
}

}  // namespace corvane::platform
