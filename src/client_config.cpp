#include "client_config.hpp"

#include "platform/files.hpp"
#include "platform/path.hpp"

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

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// Path text for the page: anything that is not UTF-8 becomes U+FFFD.
std::string lossy_utf8(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

// Hand-written: neither the JSON library nor the standard library offers a plain validity check.
bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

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

  if (Status made = platform::create_directories(folder); !made) return Error{made.error()};

  std::string old_bytes;
  const bool exists = platform::is_regular_file(file);
  if (exists) {
    auto read = platform::read_file(file);
    if (!read) return Error{read.error()};
    old_bytes = std::move(read).value();
  }
  // Checked before the backup so that a refused file leaves both files untouched.
  auto merged = merge_client_config(old_bytes, server);
  if (!merged) return Error{merged.error()};

  if (exists) {
    if (Status saved = platform::write_file_atomic(backup, old_bytes); !saved)
      return Error{saved.error()};
  }
  if (Status written = platform::write_file_atomic(file, merged.value()); !written)
    return Error{written.error()};
  return lossy_utf8(file);
}

}  // namespace corvane
