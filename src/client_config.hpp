#pragma once
// The four connection keys in the Bootstrapper's "Client Config.json", merged with a backup.
#include <string>

#include "result.hpp"
#include "server_info.hpp"

namespace corvane {

std::string build_config_preview(const ServerInfo& server);
Result<std::string> write_client_config(const std::string& install_dir, const ServerInfo& server);

}  // namespace corvane
