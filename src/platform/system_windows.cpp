#include <windows.h>

#include "platform/system.hpp"

namespace corvane::platform {

std::string system_description() {
  // RtlGetVersion tells the truth where GetVersionEx answers what the manifest lists.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto get = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get == nullptr || get(&info) != 0) return "Windows";
  return "Windows " + std::to_string(info.dwMajorVersion) + '.' +
         std::to_string(info.dwMinorVersion) + '.' + std::to_string(info.dwBuildNumber);
}

}  // namespace corvane::platform
