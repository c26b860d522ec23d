#pragma once
// The OpenWF Bootstrapper installer: its download with progress events, and its launch.
#include <string>

#include "events.hpp"
#include "result.hpp"

namespace corvane {

Status download_bootstrapper(const Emitter& app, const std::string& dest_path);
Status open_installer(const std::string& path);
Status run_linux_bootstrapper(const Emitter& app, const std::string& install_dir);

}  // namespace corvane
