#include <algorithm>

#include "platform/registry.hpp"
#include "platform/steam_home.hpp"

namespace corvane::platform {

std::optional<std::string> steam_home() {
  RegistryText value = read_registry_text(Hive::CurrentUser, "Software\\Valve\\Steam", "SteamPath");
  if (!value.ok) return std::nullopt;
  std::replace(value.text.begin(), value.text.end(), '/', '\\');
  return value.text;
}

}  // namespace corvane::platform
