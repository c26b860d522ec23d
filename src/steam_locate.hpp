#pragma once
// Steam installation discovery, the dedicated game folder, and where the Steam console left the
// downloaded depot.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace corvane {

// The game's program: a folder holding it is a game folder.
inline constexpr std::string_view kGameExecutable = "Warframe.x64.exe";

std::optional<std::string> detect_steam_path();
// Element 0 is the Steam folder; then every "path" of steamapps/libraryfolders.vdf, in order.
std::vector<std::string> steam_library_folders(const std::optional<std::string>& steam);
std::string dedicated_install_dir(const std::string& library);

// The values of `"path"\s*"([^"]+)"` in a library file's text (Unicode white space), leftmost
// first without overlap, with each `\\` pair turned into `\`. Nothing when the text is not
// valid UTF-8.
std::optional<std::vector<std::string>> scan_library_paths(std::string_view text);

std::optional<std::string> detect_steam_path_cmd();
bool is_valid_steam_install_cmd(const std::string& path);
std::optional<std::string> find_warframe_install_cmd(const std::optional<std::string>& steam_path);
std::optional<std::string> suggest_install_target_cmd(const std::optional<std::string>& steam_path);
bool is_valid_warframe_install_cmd(const std::string& path);
std::optional<std::string> find_downloaded_depot_cmd(std::uint32_t app_id, std::uint32_t depot_id,
                                                     const std::optional<std::string>& steam_path);

}  // namespace corvane
