/*
 * Finds the local application data folder and the USERPROFILE folder through Windows calls.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <iterator>

#include "platform/path.hpp"
#include "platform/state_folder.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

std::optional<std::string> state_folder(std::string_view app_id) {
  PWSTR local = nullptr;
  // The folder string is freed on the failure path too, before giving nothing.
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    CoTaskMemFree(local);
    return std::nullopt;
  }
  const std::string folder = narrow(local);
  CoTaskMemFree(local);
  return join_path(folder, app_id);
}

std::optional<HomeFolder> home_folder() {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer, std::size(buffer));
  // 0 means unset or empty; a count at or past the buffer size is the length the value would need,
  // so a value too long for the buffer gives nothing.
  if (n == 0 || n >= std::size(buffer)) return std::nullopt;
  std::string path = narrow(std::wstring_view(buffer, n));
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // "C:" alone would stand for every path of the drive.
  if (path.size() <= 2) return std::nullopt;
  return HomeFolder{path, "%USERPROFILE%"};
}

}  // namespace corvane::platform
