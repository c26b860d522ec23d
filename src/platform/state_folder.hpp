#pragma once
// Where this program keeps what it writes for itself (its log), per user, and the user's home
// folder, which that log never writes out in full (it holds the account name).
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// Linux: $XDG_STATE_HOME (when absolute) or ~/.local/state, then `app_id`. Windows: the local
// application data folder, then `app_id` (where the web view keeps its profile). Not created.
std::optional<std::string> state_folder(std::string_view app_id);

// The home folder, and what the log writes in its place: "~" for $HOME, "%USERPROFILE%" for that
// variable on Windows. Nothing when it is unset or a bare root (it would stand for every path).
struct HomeFolder {
  std::string path;
  std::string_view shown_as;
};
std::optional<HomeFolder> home_folder();

}  // namespace corvane::platform
