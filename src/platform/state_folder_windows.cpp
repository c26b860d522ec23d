#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include "platform/path.hpp"
#include "platform/state_folder.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

std::optional<std::string> state_folder(std::string_view app_id) {
  PWSTR local = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    CoTaskMemFree(local);
    return std::nullopt;
  }
  const std::string folder = narrow(local);
  CoTaskMemFree(local);
  return join_path(folder, app_id);
}

}  // namespace corvane::platform
