#pragma once
// The SHA-256 digest of a file, with the system's own implementation (GLib's GChecksum on
// Linux, BCrypt on Windows).
#include <string>

#include "platform/files.hpp"
#include "result.hpp"

namespace corvane::platform {

// The digest of every byte `read_at` gives from offset 0 to the end, as 64 lower-case hex digits.
Result<std::string> sha256_hex(const ReadAt& read_at);

}  // namespace corvane::platform
