#include "server_info.hpp"

namespace corvane {

Result<ServerInfo> read_server_info(const Json&) {
  return Error{"reading the server record is not available yet"};
}

}  // namespace corvane
