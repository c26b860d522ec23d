#pragma once
// Where the current user's Steam client lives, as this system records it.
#include <optional>
#include <string>

namespace corvane::platform {

// Windows: the registry value HKCU "Software\Valve\Steam" "SteamPath", every `/` turned into `\`.
// Elsewhere: the first usual Steam folder under $HOME that holds a "steamapps" folder, as text
// (links are not resolved). Nothing when there is none.
std::optional<std::string> steam_home();

}  // namespace corvane::platform
