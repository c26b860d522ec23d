#pragma once
// Windows only: a registry of the test's own, and the backend's commands run where it is seen.
#ifdef _WIN32

#include <windows.h>

#include <stdexcept>
#include <string>

#include "commands.hpp"
#include "json_read.hpp"
#include "support/test_support.hpp"

namespace corvane::test {

// While it lives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are, in this process only, two empty
// keys under the real HKCU\Software\corvane-test-<pid>, which is deleted afterwards: a test may
// write and delete anything there while the machine's own keys stay as they are. One at a time
// per process. Programs the test starts still see the real registry (see invoke_in_process).
class RegistryRedirect {
 public:
  RegistryRedirect() : root_(L"Software\\corvane-test-" + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());  // left over from an interrupted run
    LSTATUS rc = create(L"\\HKEY_CURRENT_USER", current_user_);
    if (rc == ERROR_SUCCESS) rc = create(L"\\HKEY_LOCAL_MACHINE", local_machine_);
    if (rc == ERROR_SUCCESS) rc = RegOverridePredefKey(HKEY_CURRENT_USER, current_user_);
    if (rc == ERROR_SUCCESS) rc = RegOverridePredefKey(HKEY_LOCAL_MACHINE, local_machine_);
    if (rc != ERROR_SUCCESS) {
      release();
      throw std::runtime_error("registry redirection failed: error " + std::to_string(rc));
    }
  }
  ~RegistryRedirect() { release(); }
  RegistryRedirect(const RegistryRedirect&) = delete;
  RegistryRedirect& operator=(const RegistryRedirect&) = delete;

 private:
  // Created under the real HKCU: called before the override.
  LSTATUS create(const wchar_t* name, HKEY& key) {
    return RegCreateKeyExW(HKEY_CURRENT_USER, (root_ + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr);
  }
  void release() {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (local_machine_ != nullptr) RegCloseKey(local_machine_);
    if (current_user_ != nullptr) RegCloseKey(current_user_);
    RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());
  }

  std::wstring root_;
  HKEY current_user_ = nullptr;
  HKEY local_machine_ = nullptr;
};

// What invoke answers (events, then the answer line, and the exit status), with the command run
// through the same table in this process, where a RegistryRedirect applies.
inline ProcessResult invoke_in_process(const std::string& name,
                                       const std::string& args_json = "{}") {
  const RecordingEmitter events;
  const Result<Json> r = run_command(name, Json::parse(args_json), events);
  std::string out;
  for (const auto& [event, payload] : events.events())
    out += "event " + event + ' ' + to_json_text(payload) + '\n';
  if (!r) return {1, out + "error " + to_json_text(Json(r.error())) + '\n'};
  return {0, out + "ok " + to_json_text(r.value()) + '\n'};
}

}  // namespace corvane::test

#endif  // _WIN32
