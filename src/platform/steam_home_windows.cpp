/*
 * Reads the Steam path from the current user's registry; any read failure gives nothing, and
 * "c:/games/steam" comes back as "c:\games\steam".
 */
#include <algorithm>
#include <utility>

#include "platform/registry.hpp"
#include "platform/steam_home.hpp"

namespace corvane::platform {

std::optional<std::string> steam_home() {
  auto value = read_registry_text(Hive::CurrentUser, "Software\\Valve\\Steam", "SteamPath");
  if (!value) return std::nullopt;
  std::string path = std::move(value).value();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace corvane::platform
