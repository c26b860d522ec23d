#include "steam_locate.hpp"

namespace corvane {

std::optional<std::string> detect_steam_path() { return std::nullopt; }
std::vector<std::string> steam_library_folders(const std::optional<std::string>&) { return {}; }
std::string dedicated_install_dir(const std::string&) { return {}; }
std::optional<std::string> detect_steam_path_cmd() { return std::nullopt; }
bool is_valid_steam_install_cmd(const std::string&) { return false; }
std::optional<std::string> find_warframe_install_cmd(const std::optional<std::string>&) {
  return std::nullopt;
}
std::optional<std::string> suggest_install_target_cmd(const std::optional<std::string>&) {
  return std::nullopt;
}
bool is_valid_warframe_install_cmd(const std::string&) { return false; }
std::optional<std::string> find_downloaded_depot_cmd(std::uint32_t, std::uint32_t,
                                                     const std::optional<std::string>&) {
  return std::nullopt;
}
Status install_downloaded_depot(const std::string&, const std::string&) {
  return Error{"install_downloaded_depot is not available yet"};
}

}  // namespace corvane
