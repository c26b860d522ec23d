// Arbitrary bytes as the old "Client Config.json": the merge never crashes, refuses only bytes
// that are not UTF-8, and writes text that reads back as an object holding the four settings and
// that merges onto itself unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client_config.hpp"
#include "utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view old_bytes(reinterpret_cast<const char*>(data), size);
  corvane::ServerInfo server;
  server.host = "gameserver";
  server.https_port = 443;
  server.secure_connections = true;

  const auto merged = corvane::merge_client_config(old_bytes, server);
  if (!merged) {
    if (corvane::is_valid_utf8(old_bytes)) std::abort();
    return 0;
  }
  const std::string& text = merged.value();
  if (!corvane::is_valid_utf8(text) || text.empty() || text.front() != '{' || text.back() != '}' ||
      text.find('\r') != std::string::npos)
    std::abort();
  const corvane::Json back = corvane::Json::parse(text, nullptr, false);
  if (!back.is_object() || back.value("server_host", "") != "gameserver" ||
      back.value("https_port", 0) != 443 || back.value("secure_connections", false) != true ||
      back.value("disable_firewall_prompt", false) != true)
    std::abort();
  const auto again = corvane::merge_client_config(text, server);
  if (!again || again.value() != text) std::abort();
  return 0;
}
