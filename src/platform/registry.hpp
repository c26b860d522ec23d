#pragma once
// Read-only access to the Windows registry. Systems without a registry have no keys at all:
// every open fails, so callers need no special case.
#include <string>
#include <string_view>

#include "result.hpp"

namespace corvane::platform {

enum class Hive { CurrentUser, LocalMachine };

bool registry_key_exists(Hive hive, std::string_view key);

// A text value (string, expandable string unexpanded, multi-string joined by line feeds),
// decoded to UTF-8. Fails with the system error code; a non-text value gives 222.
struct RegistryText {
  bool ok;
  std::string text;
  int error_code;
};
RegistryText read_registry_text(Hive hive, std::string_view key, std::string_view value);

}  // namespace corvane::platform
