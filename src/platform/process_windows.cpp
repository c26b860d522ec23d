#include <windows.h>

#include <memory>

#include "platform/error_text.hpp"
#include "platform/process.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {

Error last_error() { return Error{system_error_text(static_cast<int>(GetLastError()))}; }

// A handle closed on every path out.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The NUL device, inheritable, for the side of a child's standard streams that nobody uses.
Handle open_nul(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                            0, nullptr));
}

// The list of handles a child may inherit: only the ones given, so that programs started at
// the same time by other threads never receive our pipe ends.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_ = std::make_unique<char[]>(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritList() {
    if (ready_) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<char[]> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

}  // namespace

Status start_detached(const std::string& program, const std::string& working_dir,
                      const std::function<Status(const ReadAt&)>& vet) {
  const std::wstring wprogram = widen(program);
  // Writers are shut out from here until the program has started.
  Handle file(CreateFileW(wprogram.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_error();
  const ReadAt read_at = native_reader(reinterpret_cast<std::intptr_t>(file.get()));
  if (vet) {
    if (Status vetted = vet(read_at); !vetted) return vetted;
  }

  std::wstring command_line = widen(quote_windows_argument(program));
  const std::wstring wdir = widen(working_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(wprogram.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      wdir.c_str(), &startup, &started))
    return last_error();
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return ok();
}

Result<StderrRun> run_capturing_stderr(const std::string& program,
                                       const std::vector<std::string>& args) {
  Handle input = open_nul(GENERIC_READ);
  Handle output = open_nul(GENERIC_WRITE);
  if (!input || !output) return last_error();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle err_read, err_write;
  if (!CreatePipe(err_read.out(), err_write.out(), &inheritable, 0)) return last_error();
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

  InheritList inherit({input.get(), output.get(), err_write.get()});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = inherit.ready() ? inherit.get() : nullptr;

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring command_line = widen(windows_command_line(argv));
  // No application name: a bare program name is searched for the usual way, starting with
  // this program's own folder.
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                      inherit.ready() ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                      &startup.StartupInfo, &started))
    return last_error();
  Handle process(started.hProcess);
  CloseHandle(started.hThread);
  // Our copy of the write end goes, so the read below ends when the child's copy does.
  err_write.reset();
  input.reset();
  output.reset();

  StderrRun run;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(err_read.get(), buffer, sizeof buffer, &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      return last_error();
    }
    if (n == 0) break;
    run.stderr_bytes.append(buffer, n);
  }
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return last_error();
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return last_error();
  run.status = {false, static_cast<int>(code)};
  return run;
}

}  // namespace corvane::platform
