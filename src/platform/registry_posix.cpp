#include <cerrno>

#include "platform/registry.hpp"

namespace corvane::platform {

bool registry_key_exists(Hive, std::string_view) { return false; }

RegistryText read_registry_text(Hive, std::string_view, std::string_view) {
  return {false, {}, ENOENT};
}

}  // namespace corvane::platform
