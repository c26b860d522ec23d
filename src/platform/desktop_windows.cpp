#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wrl/client.h>

#include "platform/desktop.hpp"
#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "platform/registry.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {

// COM for the calling thread, for as long as this object lives. A thread that already has it
// in the other threading model keeps it: the shell's link object works in either.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  HRESULT failure() const { return hr_ == RPC_E_CHANGED_MODE ? S_OK : hr_; }

 private:
  HRESULT hr_;
};

}  // namespace

Result<std::string> desktop_folder() {
  return read_registry_text(Hive::CurrentUser,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            "Desktop");
}

Status put_game_launcher(const std::string& folder, const GameLauncher& launcher) {
  // Made here by the shell's own link object: no other program is started, so none can be
  // found in a download folder in its place.
  const ComScope com;
  if (FAILED(com.failure())) return Error{hresult_text(com.failure())};
  Microsoft::WRL::ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(link.GetAddressOf()));
  const std::wstring program = widen(launcher.program);
  if (SUCCEEDED(hr)) hr = link->SetPath(program.c_str());
  if (SUCCEEDED(hr)) hr = link->SetWorkingDirectory(widen(launcher.working_dir).c_str());
  if (SUCCEEDED(hr)) hr = link->SetIconLocation(program.c_str(), 0);
  Microsoft::WRL::ComPtr<IPersistFile> file;
  if (SUCCEEDED(hr)) hr = link.As(&file);
  // Saved over a link of the same name.
  if (SUCCEEDED(hr))
    hr = file->Save(widen(join_path(folder, launcher.name + ".lnk")).c_str(), TRUE);
  if (FAILED(hr)) return Error{hresult_text(hr)};
  return ok();
}

Status open_with_default_app(const std::string& path) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors; most are system error codes.
  if (result <= 32) return system_error(static_cast<int>(result));
  return ok();
}

}  // namespace corvane::platform
