/*
 * Limits the process's default DLL search to the system folder, for every later load by name.
 */
#include <windows.h>

#include "platform/error_text.hpp"
#include "platform/library_search.hpp"

namespace corvane::platform {

Status load_libraries_from_system_only() {
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return system_error();
  return ok();
}

}  // namespace corvane::platform
