/*
 * Describes the running system from uname as kernel name, release and machine, or "unknown system"
 * when uname fails.
 */
#include <sys/utsname.h>

#include "platform/system.hpp"

namespace corvane::platform {

std::string system_description() {
  struct utsname name {};
  if (::uname(&name) != 0) return "unknown system";
  return std::string(name.sysname) + ' ' + name.release + ' ' + name.machine;
}

}  // namespace corvane::platform
