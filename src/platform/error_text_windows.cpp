#include <windows.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/error_text.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {
struct LocalFreeDeleter {
  void operator()(wchar_t* p) const { LocalFree(p); }
};
}  // namespace

std::string system_error_text(int code) {
  wchar_t* raw = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreeDeleter> buffer(raw);
  const std::string suffix = " (os error " + std::to_string(code) + ")";
  if (n == 0) {
    // Not every code has a message (Wine has none for some); the code still names the fault.
    const DWORD why = GetLastError();
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(why) + ")" + suffix;
  }
  std::wstring_view text(buffer.get(), n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.remove_suffix(1);
  return narrow(text) + suffix;
}

int last_error_code() { return static_cast<int>(GetLastError()); }

Error system_error(int code) { return Error{system_error_text(code)}; }

std::string hresult_text(long hr) {
  // A system error wrapped in an HRESULT has its words under its own code (Wine has none for
  // the wrapped form).
  const int code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<int>(hr);
  std::string text = system_error_text(code);
  text.erase(text.rfind(" (os error "));
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, " (HRESULT 0x%08lX)", static_cast<unsigned long>(hr));
  return text + suffix;
}

}  // namespace corvane::platform
