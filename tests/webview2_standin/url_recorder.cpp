// Stands in for the system's handler of web and mail links in the Windows tests (the tests name
// it in the registry for the time they run): appends the URL it was given, and a line feed, to
// the file named by CORVANE_OPENED_URLS.
#include <windows.h>

#include <string>

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  wchar_t record[32768];
  const DWORD n = GetEnvironmentVariableW(L"CORVANE_OPENED_URLS", record, 32768);
  if (argv == nullptr || argc != 2 || n == 0 || n >= 32768) return 2;
  const std::wstring url = argv[1];
  const int size = WideCharToMultiByte(CP_UTF8, 0, url.data(), static_cast<int>(url.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string line(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, url.data(), static_cast<int>(url.size()), line.data(), size,
                      nullptr, nullptr);
  line += '\n';
  const HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  LocalFree(argv);
  return 0;
}
