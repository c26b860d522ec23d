#include <cstdlib>

#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/steam_home.hpp"

namespace corvane::platform {

std::optional<std::string> steam_home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  // The native package's link first, then the native, Flatpak and Snap data folders.
  static constexpr const char* kCandidates[] = {
      ".steam/steam",
      ".local/share/Steam",
      ".var/app/com.valvesoftware.Steam/.local/share/Steam",
      "snap/steam/common/.local/share/Steam",
  };
  for (const char* relative : kCandidates) {
    std::string folder = join_path(home, relative);
    if (is_directory(join_path(folder, "steamapps"))) return folder;
  }
  return std::nullopt;
}

}  // namespace corvane::platform
