#pragma once
// The OpenWF Bootstrapper installer: its download with progress events, and its launch.
#include <optional>
#include <string>

#include "events.hpp"
#include "result.hpp"
#include "server_info.hpp"

namespace corvane {

// `server`, when the page has the record, may publish the installer's SHA-256
// (bootstrapperSha256): the download then refuses a file with another one.
Status download_bootstrapper(const Emitter& app, const std::string& dest_path,
                             const std::optional<ServerInfo>& server);
Status open_installer(const std::string& path);
Status run_linux_bootstrapper(const Emitter& app, const std::string& install_dir,
                              const std::optional<ServerInfo>& server);

}  // namespace corvane
