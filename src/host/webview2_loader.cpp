#include "host/webview2_loader.hpp"

#include <algorithm>

#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "platform/wide.hpp"
#include "platform/windows_handle.hpp"

namespace corvane::host {
namespace {

using platform::Handle;
using platform::narrow;
using platform::widen;

Error system_error(const std::string& what) {
  return Error{what + ": " + platform::system_error_text(static_cast<int>(GetLastError()))};
}

// The file opened for reading, writers and deleters shut out for as long as the handle lives;
// nothing when it does not hold exactly `bytes`.
Handle open_if_same(std::string_view bytes, const std::wstring& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) ||
      size.QuadPart != static_cast<LONGLONG>(bytes.size()))
    return {};
  std::string content(bytes.size(), '\0');
  for (std::size_t done = 0; done < content.size();) {
    DWORD read = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
    if (!ReadFile(file.get(), content.data() + done, want, &read, nullptr) || read == 0) return {};
    done += read;
  }
  if (content != bytes) return {};
  return file;
}

Status write_copy(std::string_view bytes, const std::wstring& path) {
  // Written under a name of its own first: a half-written copy is never the one compared.
  const std::wstring part = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".part";
  Handle file(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return system_error("cannot write " + narrow(part));
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size() || !file.close()) {
    const Error error = system_error("cannot write " + narrow(part));
    file.reset();
    DeleteFileW(part.c_str());
    return error;
  }
  if (!MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const Error error = system_error("cannot replace " + narrow(path));
    DeleteFileW(part.c_str());
    return error;
  }
  return ok();
}

}  // namespace

Result<HMODULE> load_library_copy(std::string_view bytes, const std::string& path) {
  const std::wstring wide = widen(path);
  Handle held = open_if_same(bytes, wide);
  if (!held) {
    // Another copy of the program may write it at the same moment: whichever copy lands, the
    // file is compared again before it is loaded.
    const Status written = write_copy(bytes, wide);
    held = open_if_same(bytes, wide);
    if (!held) return written ? Error{"cannot read back " + path} : written.failure();
  }
  const HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return system_error("cannot load " + path);
  return module;
}

Result<HMODULE> load_webview2_loader(const std::string& folder) {
  const HRSRC found = FindResourceW(nullptr, L"WEBVIEW2_LOADER", RT_RCDATA);
  const HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return system_error("the program carries no WebView2 loader");
  if (!CreateDirectoryW(widen(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return system_error("cannot create " + folder);
  return load_library_copy(
      std::string_view(static_cast<const char*>(data), SizeofResource(nullptr, found)),
      platform::join_path(folder, CORVANE_WEBVIEW2_LOADER_FILE));
}

}  // namespace corvane::host
