/*
 * Answers as a system without a registry: no key exists and every read fails with ENOENT.
 */
#include <cerrno>

#include "platform/error_text.hpp"
#include "platform/registry.hpp"

namespace corvane::platform {

bool registry_key_exists(Hive, std::string_view) { return false; }

Result<std::string> read_registry_text(Hive, std::string_view, std::string_view) {
  return system_error(ENOENT);
}

}  // namespace corvane::platform
