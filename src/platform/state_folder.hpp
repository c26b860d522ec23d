#pragma once
// Where this program keeps what it writes for itself (its log), per user.
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// Linux: $XDG_STATE_HOME (when absolute) or ~/.local/state, then `app_id`. Windows: the local
// application data folder, then `app_id` (where the web view keeps its profile). Not created.
std::optional<std::string> state_folder(std::string_view app_id);

}  // namespace corvane::platform
