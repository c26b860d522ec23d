/*
 * Finds the Steam folder and its libraries, and derives the dedicated game folder and the
 * downloaded depot folder from them. steam_library_folders reads steamapps/libraryfolders.vdf
 * through scan_library_paths. The other lookups walk the libraries it returns in order and stop at
 * the first match. If the file cannot be read or is not valid UTF-8, only the Steam folder itself
 * is searched.
 */
#include "steam_locate.hpp"

#include "depot_move.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/steam_home.hpp"
#include "utf8.hpp"

namespace corvane {

using platform::join_path;

namespace {

constexpr std::string_view kDedicatedFolder = "WarframeCorvane";

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Each pair of backslashes is reduced to one, so a value written as "C:\\\\Games" becomes
// "C:\\Games". A single backslash is kept as it is.
std::string undouble_backslashes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
  }
  return out;
}

// The same libraries in the same order, each one turned into its dedicated install folder.
std::vector<std::string> dedicated_folders(const std::optional<std::string>& steam_path) {
  std::vector<std::string> folders = steam_library_folders(steam_path);
  for (std::string& folder : folders) folder = dedicated_install_dir(folder);
  return folders;
}

}  // namespace

// A hand-written scan instead of std::regex, whose matcher recurses once per character and
// overflows the stack on multi-megabyte values; this one runs in linear time and constant stack.
std::optional<std::vector<std::string>> scan_library_paths(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  constexpr std::string_view kKey = "\"path\"";
  std::vector<std::string> values;
  std::size_t from = 0;
  for (;;) {
    const std::size_t key = text.find(kKey, from);
    if (key == std::string_view::npos) break;
    // Skips white space between the key and the opening quote, one decoded UTF-8 character at a
    // time. This is safe because the whole text was checked as valid UTF-8 above.
    std::size_t i = key + kKey.size();
    while (i < text.size()) {
      std::size_t length;
      if (!is_white_space(decode_utf8_at(text, i, length))) break;
      i += length;
    }
    if (i < text.size() && text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) break;  // no quote left, so no key either
      // An empty value such as "path" "" is not taken, and the search resumes one byte past the
      // key.
      if (close > i + 1) {
        values.push_back(undouble_backslashes(text.substr(i + 1, close - i - 1)));
        // After a match, the search goes on past the closing quote, so matches never overlap.
        from = close + 1;
        continue;
      }
    }
    from = key + 1;
  }
  return values;
}

std::optional<std::string> detect_steam_path() { return platform::steam_home(); }

std::vector<std::string> steam_library_folders(const std::optional<std::string>& steam) {
  // A Steam path given by the caller takes precedence over detection.
  const std::optional<std::string> folder = steam ? steam : detect_steam_path();
  if (!folder) return {};
  std::vector<std::string> libraries{*folder};
  const auto text =
      platform::read_file(join_path(join_path(*folder, "steamapps"), "libraryfolders.vdf"));
  if (!text) return libraries;
  auto paths = scan_library_paths(text.value());
  if (!paths) return libraries;
  for (std::string& path : *paths) libraries.push_back(std::move(path));
  return libraries;
}

std::string dedicated_install_dir(const std::string& library) {
  return join_path(join_path(join_path(library, "steamapps"), "common"), kDedicatedFolder);
}

std::optional<std::string> detect_steam_path_cmd() { return detect_steam_path(); }

bool is_valid_steam_install_cmd(const std::string& path) {
  return platform::is_directory(join_path(path, "steamapps"));
}

std::optional<std::string> find_warframe_install_cmd(const std::optional<std::string>& steam_path) {
  for (std::string& folder : dedicated_folders(steam_path)) {
    if (is_valid_warframe_install_cmd(folder)) return std::move(folder);
  }
  return std::nullopt;
}

std::optional<std::string> suggest_install_target_cmd(
    const std::optional<std::string>& steam_path) {
  std::vector<std::string> folders = dedicated_folders(steam_path);
  if (folders.empty()) return std::nullopt;
  return std::move(folders.front());
}

bool is_valid_warframe_install_cmd(const std::string& path) {
  // A folder that still holds the unfinished-move marker does not count as an installation, even
  // if the executable is present.
  return platform::is_regular_file(join_path(path, kGameExecutable)) &&
         !platform::is_regular_file(join_path(path, kUnfinishedMoveMarker));
}

std::optional<std::string> find_downloaded_depot_cmd(std::uint32_t app_id, std::uint32_t depot_id,
                                                     const std::optional<std::string>& steam_path) {
  for (const std::string& library : steam_library_folders(steam_path)) {
    const std::string content = join_path(join_path(library, "steamapps"), "content");
    std::string depot = join_path(join_path(content, "app_" + std::to_string(app_id)),
                                  "depot_" + std::to_string(depot_id));
    // The first library that holds steamapps/content/app_<id>/depot_<id> is the one returned.
    if (platform::is_directory(depot)) return depot;
  }
  return std::nullopt;
}

}  // namespace corvane
