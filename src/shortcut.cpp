/*
 * Makes the desktop launcher for the game executable in the installation folder, and reports a
 * missing Desktop folder with a French message.
 */
#include "shortcut.hpp"

#include <string_view>

#include "build_settings.hpp"
#include "platform/desktop.hpp"
#include "platform/path.hpp"
#include "steam_locate.hpp"

namespace corvane {

namespace {

constexpr std::string_view kDesktopPrefix = "Impossible de trouver le dossier Bureau : ";

}  // namespace

Status create_desktop_shortcut(const std::string& install_dir) {
  const auto desktop = platform::desktop_folder();
  // The platform's error text follows the French prefix, so the page shows both.
  if (!desktop) return Error{std::string(kDesktopPrefix) + desktop.error()};
  // Without an icon of the game's own, the launcher shows this application's.
  return platform::put_game_launcher(desktop.value(),
                                     {.name = "Warframe Corvane",
                                      .program = platform::join_path(install_dir, kGameExecutable),
                                      .working_dir = install_dir,
                                      .icon_name = build::kAppId});
}

}  // namespace corvane
