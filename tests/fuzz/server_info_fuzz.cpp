// Arbitrary JSON as the `server` argument: reading never crashes, and a record that reads gives
// a preview holding exactly its four connection settings.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client_config.hpp"
#include "server_info.hpp"
#include "utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const corvane::Json value = corvane::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  const auto server = corvane::read_server_info(value);
  if (!server) {
    if (server.error().empty()) std::abort();
    return 0;
  }
  const std::string preview = corvane::build_config_preview(server.value());
  const corvane::Json back = corvane::Json::parse(preview, nullptr, false);
  if (!back.is_object() || back.size() != 4) std::abort();
  if (back["https_port"] != server.value().https_port ||
      back["secure_connections"] != server.value().secure_connections ||
      back["disable_firewall_prompt"] != true)
    std::abort();
  if (corvane::is_valid_utf8(server.value().host) && back["server_host"] != server.value().host)
    std::abort();
  return 0;
}
