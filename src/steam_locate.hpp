#pragma once
// Steam installation discovery, the dedicated game folder, and the depot that the Steam console
// downloaded, with its move into the install folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace corvane {

std::optional<std::string> detect_steam_path();
// Element 0 is the Steam folder; then every "path" of steamapps/libraryfolders.vdf, in order.
std::vector<std::string> steam_library_folders(const std::optional<std::string>& steam);
std::string dedicated_install_dir(const std::string& library);

// The values of `"path"\s*"([^"]+)"` in a library file's text (Unicode white space), leftmost
// first without overlap, with each `\\` pair turned into `\`. Nothing when the text is not
// valid UTF-8.
std::optional<std::vector<std::string>> scan_library_paths(std::string_view text);

// Copies a folder tree (merging into existing folders) or a file over what stands at
// `destination`; stops at the first failure. Nothing is removed.
Status copy_recursive(const std::string& source, const std::string& destination);

// The refusal of a move whose install folder is the content folder, or lies inside it, or holds
// it: the move would work inside its own source, and the final removal would lose files.
inline constexpr std::string_view kNestedFoldersRefusal =
    "Le dossier d'installation et le dossier téléchargé ne doivent pas être le même dossier ni "
    "se trouver l'un dans l'autre.";

// Stands in the install folder while a move into it is under way or was interrupted; the folder
// is not taken for a game then. The next move that completes removes it.
inline constexpr std::string_view kUnfinishedMoveMarker = ".corvane-move-unfinished";

std::optional<std::string> detect_steam_path_cmd();
bool is_valid_steam_install_cmd(const std::string& path);
std::optional<std::string> find_warframe_install_cmd(const std::optional<std::string>& steam_path);
std::optional<std::string> suggest_install_target_cmd(const std::optional<std::string>& steam_path);
bool is_valid_warframe_install_cmd(const std::string& path);
std::optional<std::string> find_downloaded_depot_cmd(std::uint32_t app_id, std::uint32_t depot_id,
                                                     const std::optional<std::string>& steam_path);
Status install_downloaded_depot(const std::string& content_dir, const std::string& install_dir);

}  // namespace corvane
