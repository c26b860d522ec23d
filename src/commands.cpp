#include "commands.hpp"

#include "bootstrapper.hpp"
#include "client_config.hpp"
#include "command_args.hpp"
#include "depot_move.hpp"
#include "long_work.hpp"
#include "shortcut.hpp"
#include "steam_locate.hpp"
#include "support_log.hpp"
#include "system_info.hpp"

namespace corvane {

const std::vector<Command>& command_table() {
  using enum Runs;
  // clang-format off
  static const std::vector<Command> table = {
    //       function                       name                             runs      argument keys, in reading order
    command<is_windows>                    ("is_windows",                    Dispatch),
    command<check_webview2_installed>      ("check_webview2_installed",      Dispatch),
    command<detect_steam_path_cmd>         ("detect_steam_path_cmd",         Dispatch),
    command<is_valid_steam_install_cmd>    ("is_valid_steam_install_cmd",    Dispatch, "path"),
    command<find_warframe_install_cmd>     ("find_warframe_install_cmd",     Dispatch, "steamPath"),
    command<suggest_install_target_cmd>    ("suggest_install_target_cmd",    Dispatch, "steamPath"),
    command<is_valid_warframe_install_cmd> ("is_valid_warframe_install_cmd", Dispatch, "path"),
    command<find_downloaded_depot_cmd>     ("find_downloaded_depot_cmd",     Dispatch, "appId", "depotId", "steamPath"),
    command<install_downloaded_depot>      ("install_downloaded_depot",      Task,     "contentDir", "installDir"),
    command<download_bootstrapper>         ("download_bootstrapper",         Task,     "destPath"),
    command<open_installer>                ("open_installer",                Dispatch, "path"),
    command<run_linux_bootstrapper>        ("run_linux_bootstrapper",        Task,     "installDir"),
    command<build_config_preview>          ("build_config_preview",          Dispatch, "server"),
    command<write_client_config>           ("write_client_config",           Dispatch, "installDir", "server"),
    command<create_desktop_shortcut>       ("create_desktop_shortcut",       Dispatch, "installDir"),
    command<cancel_long_work>              ("cancel_long_work",              Dispatch),
    command<support_log::open_support_log> ("open_support_log",              Task),
  };
  // clang-format on
  return table;
}

const Command* find_command(std::string_view name) {
  for (const Command& c : command_table())
    if (c.name == name) return &c;
  return nullptr;
}

Result<Json> run_command(std::string_view name, const Json& args, const Emitter& app) {
  const Command* c = find_command(name);
  if (!c) return Error{"Command " + std::string(name) + " not found"};
  return c->call(args, app);
}

}  // namespace corvane
