/*
 * Finds the per-user state folder and the home folder from the environment, without touching the
 * file system.
 */
#include <cstdlib>
#include <string_view>

#include "platform/path.hpp"
#include "platform/state_folder.hpp"

namespace corvane::platform {

std::optional<std::string> state_folder(std::string_view app_id) {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored and the ~/.local/state fallback is used instead.
  if (state != nullptr && state[0] == '/') return join_path(state, app_id);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return join_path(join_path(home, ".local/state"), app_id);
}

std::optional<HomeFolder> home_folder() {
  const char* home = std::getenv("HOME");
  // An empty HOME or one made only of slashes ("/", "//") is rejected; otherwise trailing slashes
  // are dropped, so "/home/u//" gives "/home/u".
  if (home == nullptr || std::string_view(home).find_first_not_of('/') == std::string_view::npos)
    return std::nullopt;
  std::string path = home;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return HomeFolder{path, "~"};
}

}  // namespace corvane::platform
