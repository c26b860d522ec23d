#pragma once
// The description of the target server that the page sends as the `server` argument.
#include <cstdint>
#include <optional>
#include <string>

#include "json_read.hpp"

namespace corvane {

struct ClientInfo {
  std::optional<std::string> warframe_version;
  std::uint32_t steam_app_id = 0;
  std::uint32_t steam_depot_id = 0;
  std::optional<std::string> steam_manifest_id;
};

struct ServerInfo {
  std::string server_name;
  std::string host;
  std::uint16_t https_port = 0;
  bool secure_connections = false;
  ClientInfo client;
  std::optional<std::string> launcher_min_version;
  // The SHA-256 the operator publishes for the OpenWF installer, in lower case: the download
  // refuses a file with another. Read from the object form only (the positional form keeps
  // the six fields above).
  std::optional<std::string> bootstrapper_sha256;
};

// Reads the record as the page sends it; fails with the JSON reader's description.
Result<ServerInfo> read_server_info(const Json& value);

}  // namespace corvane
