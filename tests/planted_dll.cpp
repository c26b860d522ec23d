// A DLL that must never be loaded, planted where a careless program would look for a DLL by its
// name: beside the program or in its working folder (a download folder), or over the program's
// own copy of its WebView2 loader. Built under the names it is planted as (WebView2Loader.dll,
// winhttp.dll). Loaded, it leaves an empty file named like itself plus ".loaded" and refuses to
// stay.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  const std::wstring marker = std::wstring(path, n) + L".loaded";
  CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return FALSE;
}
