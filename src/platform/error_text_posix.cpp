#include <cerrno>
#include <cstring>

#include "platform/error_text.hpp"

namespace corvane::platform {

std::string system_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

int last_error_code() { return errno; }

Error system_error(int code) { return Error{system_error_text(code)}; }

}  // namespace corvane::platform
