// The Win32 side of the tests' helpers: processes through CreateProcessW, and Wine's own path
// conversions.
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <stdexcept>

#include "platform/process.hpp"
#include "platform/wide.hpp"
#include "support/test_support.hpp"

namespace corvane::test {

namespace fs = std::filesystem;

std::string helper_program(const std::string& name) {
  wchar_t self[MAX_PATH];
  // The running executable's own path; helpers sit beside it, with .exe added to their name.
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto u8 = (fs::path(self).parent_path() / (name + ".exe")).u8string();
  return std::string(u8.begin(), u8.end());
}

const int kMissingFolder = ERROR_PATH_NOT_FOUND;

bool is_system_error(const std::string& text, std::string_view, int windows_code) {
  // Only the trailing code is compared, since message wording varies. For example, code 3 matches
  // any text ending in " (os error 3)".
  return text.ends_with(" (os error " + std::to_string(windows_code) + ")");
}

namespace {

// Closes an owned handle when it leaves scope. Both the initial null and INVALID_HANDLE_VALUE,
// which CreateFileW returns on failure, mean there is nothing to close.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

std::wstring windows_path(const std::string& path) {
  std::wstring wide = platform::widen(path);
  // Only Unix-style absolute paths are converted; empty text and Windows paths come back widened
  // as they are.
  if (path.empty() || path.front() != '/') return wide;
  using ToDos = wchar_t*(__cdecl*)(const char*);
  const auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
  if (to_dos == nullptr) return wide;
  wchar_t* dos = to_dos(path.c_str());
  if (dos == nullptr) return wide;
  wide = dos;
  // The result lives on the process heap, so it is copied first and freed after.
  HeapFree(GetProcessHeap(), 0, dos);
  return wide;
}

std::optional<std::string> unix_path(const fs::path& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  // The export is absent outside Wine, so on Windows every path gives nullopt.
  if (to_unix == nullptr) return std::nullopt;
  char* unix = to_unix(path.wstring().c_str());
  if (unix == nullptr) return std::nullopt;
  std::string out = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

namespace {

// The program (as Windows names it) and its arguments, each quoted for the command line.
std::wstring command_line_of(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line =
      platform::widen(platform::quote_windows_argument(platform::narrow(windows_path(program))));
  for (const std::string& a : args)
    line += L' ' + platform::widen(platform::quote_windows_argument(a));
  return line;
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_dir) {
  std::wstring command_line = command_line_of(program, args);
  const std::wstring folder = platform::widen(working_dir);

  // Handles made with these attributes are inheritable, so the child can receive the pipe's write
  // end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle read_end, write_end;
  if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) throw std::runtime_error("pipe");
  // Only the write end is passed on; the read end stays with this process.
  SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end.h;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // bInheritHandles is TRUE so the handles in startup reach the child. A null folder means the
  // child starts in this process's current folder.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info))
    throw std::runtime_error("cannot start " + program + " (error " +
                             std::to_string(GetLastError()) + ")");
  Handle process{info.hProcess}, thread{info.hThread};
  // Once the child has started, only the child should hold a write end. ReadFile then fails or
  // reads 0 bytes when the child exits, which ends the loop. Setting the handle to null keeps
  // Handle from closing it a second time.
  CloseHandle(write_end.h);
  write_end.h = nullptr;

  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end.h, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  // Output is drained before waiting, so a child that writes more than the pipe buffer holds
  // cannot block forever.
  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  return {static_cast<int>(code), text};
}

Child::Child(const std::string& program, const std::vector<std::string>& args) {
  std::wstring command_line = command_line_of(program, args);
  Handle nul{CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr)};
  // A handle from CreateFileW with null security attributes is not inheritable; this flag lets the
  // child write to NUL.
  SetHandleInformation(nul.h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = nul.h;
  startup.hStdError = nul.h;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info))
    throw std::runtime_error("cannot start " + program);
  // Only the process handle is kept, as an integer in handle_; the destructor closes it.
  CloseHandle(info.hThread);
  handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
}

Child::~Child() {
  kill();
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool Child::running() {
  return !done_ && WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

bool Child::kill() {
  if (done_) return false;
  // A recognisable exit code. kill returns true only when the process ended with it. It returns
  // false when the process had already exited with its own code, unless that code was also 137.
  constexpr DWORD kKilled = 137;
  TerminateProcess(reinterpret_cast<HANDLE>(handle_), kKilled);
  WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), INFINITE);
  done_ = true;
  DWORD code = 0;
  return GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code) && code == kKilled;
}

namespace {

// NtSuspendProcess and NtResumeProcess (ntdll, undocumented but long stable; Wine has both).
void call_ntdll(const char* name, std::intptr_t process) {
  using Call = LONG(NTAPI*)(HANDLE);
  // Looked up in ntdll at run time. A missing export, or a negative NTSTATUS from the call,
  // becomes an exception.
  const auto call = reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), name)));
  if (call == nullptr || call(reinterpret_cast<HANDLE>(process)) < 0)
    throw std::runtime_error(std::string("cannot call ") + name);
}

}  // namespace

bool Child::pause() {
  if (done_) return false;
  call_ntdll("NtSuspendProcess", handle_);
  // After suspending, running() checks the process is still alive, so one that had already exited
  // gives false.
  return running();
}
void Child::resume() { call_ntdll("NtResumeProcess", handle_); }

std::size_t thread_count() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("no thread snapshot");
  std::size_t n = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  // The snapshot lists threads of every process, so only those owned by this process are counted.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    n += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return n;
}

}  // namespace corvane::test
