/*
 * Holds the backend's one command table and builds two things from it: dispatch by name and the
 * page's contract. run_command looks a name up in the table and hands the JSON arguments and the
 * emitter to that row's call, or answers a not-found error. describe_backend turns the same table,
 * the event payload structs and a few shared string constants into the JSON from which the page's
 * contract is generated. The table is a function-local static, built once on first use and never
 * changed afterwards, so its entries keep stable addresses that callers may hold on to.
 */
#include "commands.hpp"

#include "bootstrapper.hpp"
#include "bootstrapper_download.hpp"
#include "client_config.hpp"
#include "command_args.hpp"
#include "depot_move.hpp"
#include "long_work.hpp"
#include "shortcut.hpp"
#include "steam_locate.hpp"
#include "support_log.hpp"
#include "system_info.hpp"

namespace corvane {

// Row order sets the order of the contract's command list, and find_entry returns the first row
// with a matching name, so a later row reusing a name would never be reached. A page name need not
// match the function's name, as the support-log row shows.
const std::vector<Command>& command_table() {
  using enum Runs;
  // clang-format off
  static const std::vector<Command> table = {
    //       function                       name                             runs      argument keys, in reading order
    command<is_windows>                    ("is_windows",                    Serial),
    command<check_webview2_installed>      ("check_webview2_installed",      Serial),
    command<detect_steam_path_cmd>         ("detect_steam_path_cmd",         Serial),
    command<is_valid_steam_install_cmd>    ("is_valid_steam_install_cmd",    Serial, "path"),
    command<find_warframe_install_cmd>     ("find_warframe_install_cmd",     Serial, "steamPath"),
    command<suggest_install_target_cmd>    ("suggest_install_target_cmd",    Serial, "steamPath"),
    command<is_valid_warframe_install_cmd> ("is_valid_warframe_install_cmd", Serial, "path"),
    command<find_downloaded_depot_cmd>     ("find_downloaded_depot_cmd",     Serial, "appId", "depotId", "steamPath"),
    command<install_downloaded_depot>      ("install_downloaded_depot",      Task,   "contentDir", "installDir"),
    command<download_bootstrapper>         ("download_bootstrapper",         Task,   "destPath", "server"),
    command<open_installer>                ("open_installer",                Serial, "path"),
    command<run_linux_bootstrapper>        ("run_linux_bootstrapper",        Task,   "installDir", "server"),
    command<build_config_preview>          ("build_config_preview",          Serial, "server"),
    command<write_client_config>           ("write_client_config",           Serial, "installDir", "server"),
    command<create_desktop_shortcut>       ("create_desktop_shortcut",       Serial, "installDir"),
    command<cancel_long_work>              ("cancel_long_work",              Serial),
    command<support_log::open_support_log> ("open_support_log",              Task),
  };
  // clang-format on
  return table;
}

Error command_not_found(std::string_view name) {
  return Error{"Command " + std::string(name) + " not found"};
}

// Runs the command on the calling thread, with no queue and no regard for its Runs mode; an
// unknown name is answered with the command_not_found error rather than a failure of the caller.
Result<Json> run_command(std::string_view name, const Json& args, const Emitter& app) {
  const Command* c = find_entry(command_table(), name);
  if (!c) return command_not_found(name);
  return c->call(args, app);
}

std::string_view runs_name(Runs runs) {
  switch (runs) {
    case Runs::Serial:
      return "serial";
    case Runs::Task:
      return "task";
    case Runs::UiThread:
      return "ui";
  }
  // The switch covers every Runs value, so "?" is reached only by a value outside the enum, such
  // as one cast from an integer.
  return "?";
}

namespace {

// A payload's type on the page, read from an empty one: every field is there, with its kind.
Json page_types(const Json& sample) {
  // For DepotMoveProgress{} the sample {"done":0,"total":0} becomes
  // {"done":"number","total":"number"}; objects recurse, so a nested payload keeps its shape,
  // while arrays and null fall to "unknown".
  if (sample.is_object()) {
    Json out = Json::object();
    for (const auto& [key, value] : sample.items()) out[key] = page_types(value);
    return out;
  }
  if (sample.is_number()) return "number";
  if (sample.is_string()) return "string";
  if (sample.is_boolean()) return "boolean";
  return "unknown";
}

template <class Payload>
Json describe_event() {
  // The types are read from a default-constructed payload, so every field must serialize even at
  // its default value.
  return {{"name", std::string(Payload::kEvent)}, {"payload", page_types(Json(Payload{}))}};
}

}  // namespace

// Each event payload type a command emits must be listed here by hand; defining a new payload
// struct does not add it to the contract.
Json describe_backend() {
  return {
      {"commands", describe_entries(command_table())},
      {"events",
       {describe_event<DepotMoveProgress>(), describe_event<BootstrapperDownloadProgress>(),
        describe_event<LinuxBootstrapperOutput>()}},
      {"constants",
       {{"installerFileName", std::string(kInstallerFileName)},
        {"gameExecutable", std::string(kGameExecutable)},
        {"cancelled", std::string(kCancelled)}}},
  };
}

}  // namespace corvane
