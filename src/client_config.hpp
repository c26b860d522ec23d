#pragma once
// The four connection keys in the Bootstrapper's "Client Config.json", merged with a backup.
#include <string>
#include <string_view>

#include "result.hpp"
#include "server_info.hpp"

namespace corvane {

std::string build_config_preview(const ServerInfo& server);
Result<std::string> write_client_config(const std::string& install_dir, const ServerInfo& server);

// The new content of the configuration file, given the old file's bytes: the four keys merged
// over the old top-level object (or over nothing when the old text is not a JSON object).
// Fails only when the old bytes are not valid UTF-8.
Result<std::string> merge_client_config(std::string_view old_bytes, const ServerInfo& server);

}  // namespace corvane
