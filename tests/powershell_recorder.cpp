// A small real Windows program for the tests, built as powershell.exe beside the test program:
// started as an installer, and planted where a search for PowerShell would find it first, to
// show it never runs. Driven by its environment:
//   CORVANE_RECORD           file that receives the command line, a line feed, then the
//                            working folder (UTF-8); it appears whole, under its name once
//                            written and closed
//   CORVANE_RECORDER_STDERR  bytes written to standard error, given as hexadecimal digits
//   CORVANE_RECORDER_EXIT    exit status (default 0)
// It also writes a line to standard output, which its caller must not pass on.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

void write_all(HANDLE h, const std::string& bytes) {
  DWORD n = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
}

}  // namespace

int main() {
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), "sortie standard\r\n");

  const std::wstring record = env(L"CORVANE_RECORD");
  if (!record.empty()) {
    wchar_t cwd[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    const std::wstring part = record + L".part";
    HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    write_all(f, utf8(GetCommandLineW()) + "\n" + utf8(std::wstring(cwd, n)));
    CloseHandle(f);
    MoveFileExW(part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
  }

  const std::string hex = utf8(env(L"CORVANE_RECORDER_STDERR"));
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  write_all(GetStdHandle(STD_ERROR_HANDLE), bytes);

  const std::wstring exit_code = env(L"CORVANE_RECORDER_EXIT");
  return exit_code.empty() ? 0 : std::stoi(exit_code);
}
