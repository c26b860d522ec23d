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
// decoded to UTF-8. Fails with the system error text; a non-text value fails as error 222
// (ERROR_BAD_FILE_TYPE), and elsewhere than Windows every read fails as ENOENT.
Result<std::string> read_registry_text(Hive hive, std::string_view key, std::string_view value);

}  // namespace corvane::platform
