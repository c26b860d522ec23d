#include "client_config.hpp"

namespace corvane {

std::string build_config_preview(const ServerInfo&) { return {}; }
Result<std::string> write_client_config(const std::string&, const ServerInfo&) {
  return Error{"write_client_config is not available yet"};
}

}  // namespace corvane
