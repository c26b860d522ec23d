#include "support/test_support.hpp"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "platform/process.hpp"
#include "platform/wide.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace corvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("corvane-test-" + std::to_string(rd()));
    if (fs::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::str(const std::string& relative) const {
  fs::path p = relative.empty() ? path_ : path_ / fs::u8path(relative);
  p.make_preferred();
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string helper_program(const std::string& name) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto u8 = (fs::path(self).parent_path() / (name + ".exe")).u8string();
#else
  const auto u8 = (fs::read_symlink("/proc/self/exe").parent_path() / name).u8string();
#endif
  return std::string(u8.begin(), u8.end());
}

void age_tree(const fs::path& root) {
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && !e.is_symlink()) fs::last_write_time(e.path(), then);
  }
}

#ifdef _WIN32
namespace {

struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

std::wstring windows_path(const std::string& path) {
  std::wstring wide = platform::widen(path);
  if (path.empty() || path.front() != '/') return wide;
  using ToDos = wchar_t*(__cdecl*)(const char*);
  const auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
  if (to_dos == nullptr) return wide;
  wchar_t* dos = to_dos(path.c_str());
  if (dos == nullptr) return wide;
  wide = dos;
  HeapFree(GetProcessHeap(), 0, dos);
  return wide;
}

std::optional<std::string> unix_path(const fs::path& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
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

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args) {
  std::wstring command_line = command_line_of(program, args);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle read_end, write_end;
  if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) throw std::runtime_error("pipe");
  SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end.h;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info))
    throw std::runtime_error("cannot start " + program + " (error " +
                             std::to_string(GetLastError()) + ")");
  Handle process{info.hProcess}, thread{info.hThread};
  CloseHandle(write_end.h);
  write_end.h = nullptr;

  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end.h, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  return {static_cast<int>(code), text};
}

Child::Child(const std::string& program, const std::vector<std::string>& args) {
  std::wstring command_line = command_line_of(program, args);
  Handle nul{CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr)};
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
  const auto call = reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), name)));
  if (call == nullptr || call(reinterpret_cast<HANDLE>(process)) < 0)
    throw std::runtime_error(std::string("cannot call ") + name);
}

}  // namespace

bool Child::pause() {
  if (done_) return false;
  call_ntdll("NtSuspendProcess", handle_);
  return running();
}
void Child::resume() { call_ntdll("NtResumeProcess", handle_); }
#else
namespace {

// Starts `program` with `args` and the file actions given, which it then frees; 0 or an errno.
int spawn(const std::string& program, const std::vector<std::string>& args,
          posix_spawn_file_actions_t& actions, pid_t& pid) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid;
  const int rc = spawn(program, args, actions, pid);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

Child::Child(const std::string& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = spawn(program, args, actions, pid);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  handle_ = pid;
}

Child::~Child() { kill(); }

bool Child::running() {
  if (done_) return false;
  int status = 0;
  done_ = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG) != 0;
  return !done_;
}

bool Child::kill() {
  if (done_) return false;
  ::kill(static_cast<pid_t>(handle_), SIGKILL);
  int status = 0;
  waitpid(static_cast<pid_t>(handle_), &status, 0);
  done_ = true;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool Child::pause() {
  if (done_) return false;
  ::kill(static_cast<pid_t>(handle_), SIGSTOP);
  // Stopped once waitpid says so, and from then on it runs no further; or it had ended.
  int status = 0;
  if (waitpid(static_cast<pid_t>(handle_), &status, WUNTRACED) < 0) return false;
  done_ = !WIFSTOPPED(status);
  return !done_;
}

void Child::resume() { ::kill(static_cast<pid_t>(handle_), SIGCONT); }
#endif

ProcessResult invoke(const std::string& name, const std::string& args_json) {
  return run_process(CORVANE_INVOKE, {name, args_json});
}

}  // namespace corvane::test
