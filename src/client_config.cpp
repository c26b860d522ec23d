#include "client_config.hpp"

#include "platform/files.hpp"
#include "platform/path.hpp"
#include "utf8.hpp"

namespace corvane {

namespace {

// Deeper nesting is treated like text that is not JSON: writing it back would recurse that deep.
constexpr int kMaxDepth = 128;

Json connection_settings(const ServerInfo& server) {
  return Json{{"server_host", server.host},
              {"https_port", server.https_port},
              {"secure_connections", server.secure_connections},
              {"disable_firewall_prompt", true}};
}

// Keys sorted by byte (the library's default map), two-blank indent, non-ASCII as itself.
std::string text_form(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// The old file's top-level object, or an empty one. The reader skips a leading byte-order mark, so
// a file saved by an editor that adds one keeps the user's other settings.
Json start_value(std::string_view text) {
  bool too_deep = false;
  Json parsed = Json::parse(
      text,
      [&too_deep](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) too_deep = true;
        return true;
      },
      /*allow_exceptions=*/false);
  if (too_deep || !parsed.is_object()) return Json::object();
  return parsed;
}

}  // namespace

std::string build_config_preview(const ServerInfo& server) {
  return text_form(connection_settings(server));
}

Result<std::string> merge_client_config(std::string_view old_bytes, const ServerInfo& server) {
  if (!is_valid_utf8(old_bytes)) return Error{"stream did not contain valid UTF-8"};
  Json merged = start_value(old_bytes);
  const Json settings = connection_settings(server);
  for (const auto& [key, value] : settings.items()) merged[key] = value;
  return text_form(merged);
}

Result<std::string> write_client_config(const std::string& install_dir, const ServerInfo& server) {
  const std::string folder = platform::join_path(install_dir, "OpenWF");
  const std::string file = platform::join_path(folder, "Client Config.json");
  const std::string backup = platform::join_path(folder, "Client Config.json.bak");

  if (Status made = platform::create_directories(folder); !made) return made.failure();
  // Replacing a FIFO or a device with a file would break whatever stood there, and writing
  // through a link would put the configuration, or the old one as a backup, wherever the link
  // leads, outside the install folder too. A folder fails below with the system's own words.
  for (const std::string& path : {file, backup}) {
    const auto info = platform::entry_info(path);
    if (info && info.value().link)
      return Error{"« " + lossy_utf8(path) + " » est un lien : rien n'a été modifié."};
    if (info && info.value().kind == platform::EntryKind::Other)
      return Error{"« " + lossy_utf8(path) +
                   " » n'est pas un fichier ordinaire : rien n'a été modifié."};
  }

  std::string old_bytes;
  const bool exists = platform::is_regular_file(file);
  if (exists) {
    auto read = platform::read_file(file);
    if (!read) return read.failure();
    old_bytes = std::move(read).value();
  }
  // Checked before the backup so that a refused file leaves both files untouched.
  auto merged = merge_client_config(old_bytes, server);
  if (!merged) return merged.failure();

  if (exists) {
    if (Status saved = platform::write_file_atomic(backup, old_bytes); !saved)
      return saved.failure();
  }
  if (Status written = platform::write_file_atomic(file, merged.value()); !written)
    return written.failure();
  return lossy_utf8(file);
}

}  // namespace corvane
