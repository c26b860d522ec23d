#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/process.hpp"
#include "platform/wide.hpp"
#include "platform/windows_handle.hpp"

namespace corvane::platform {

namespace {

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

// A child's standard streams; they are the only handles it inherits.
struct StdHandles {
  HANDLE input;
  HANDLE output;
  HANDLE error;
};

// Starts `program` (a full path) with `args`. It is given as the application name, so the system
// never searches for it. A null `working_dir` keeps this program's current folder.
Result<Handle> start_child(const std::string& program, const std::vector<std::string>& args,
                           const wchar_t* working_dir, DWORD flags, StdHandles std_handles) {
  const std::wstring application = widen(program);
  // A name without its folder would be taken from the current folder.
  if (!std::filesystem::path(application).is_absolute()) return system_error(ERROR_BAD_PATHNAME);
  // Each handle listed once: Windows may refuse a list with repeats.
  std::vector<HANDLE> inherited;
  for (HANDLE h : {std_handles.input, std_handles.output, std_handles.error})
    if (std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  InheritList inherit(std::move(inherited));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_handles.input;
  startup.StartupInfo.hStdOutput = std_handles.output;
  startup.StartupInfo.hStdError = std_handles.error;
  // Should the list fail, plain inheritance still starts the child; only the guard against
  // other threads' children is lost.
  startup.lpAttributeList = inherit.ready() ? inherit.get() : nullptr;
  if (inherit.ready()) flags |= EXTENDED_STARTUPINFO_PRESENT;

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring command_line = widen(windows_command_line(argv));
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                      nullptr, working_dir, &startup.StartupInfo, &started))
    return system_error();
  CloseHandle(started.hThread);
  return Handle(started.hProcess);
}

// Reads a pipe until every copy of its write end is closed.
template <class F>
Status read_until_end(HANDLE pipe, F&& on_bytes) {
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    // A read of no bytes is a writer's empty write, not the end.
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr))
      return GetLastError() == ERROR_BROKEN_PIPE ? ok() : system_error();
    if (n > 0) on_bytes(std::string_view(buffer, n));
  }
}

Result<ExitStatus> wait_for(HANDLE process) {
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return system_error();
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return system_error();
  return ExitStatus{false, static_cast<int>(code)};
}

}  // namespace

Status start_detached(const std::string& program, const std::string& working_dir,
                      const std::function<Status(const HeldFile&)>& vet) {
  const std::wstring wprogram = widen(program);
  // Writers are shut out from here until the program has started.
  Handle file(CreateFileW(wprogram.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return system_error();
  if (vet) {
    const auto native = reinterpret_cast<std::intptr_t>(file.get());
    if (Status vetted = vet(HeldFile{program, native, native_reader(native)}); !vetted)
      return vetted;
  }

  // The shell may hand the call to COM objects (its documentation asks for an apartment).
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring wdir = widen(working_dir);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Returns once the program has started (or the player refused the consent prompt), with its
  // errors as codes rather than the shell's message boxes.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wprogram.c_str();
  info.lpDirectory = wdir.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL started = ShellExecuteExW(&info);
  const int error = started ? 0 : last_error_code();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return system_error(error);
  return ok();
}

Result<StderrRun> run_capturing_stderr(const std::string& program,
                                       const std::vector<std::string>& args) {
  Handle input = open_nul(GENERIC_READ);
  Handle output = open_nul(GENERIC_WRITE);
  if (!input || !output) return system_error();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle err_read, err_write;
  if (!CreatePipe(err_read.out(), err_write.out(), &inheritable, 0)) return system_error();
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

  auto process =
      start_child(program, args, nullptr, 0, {input.get(), output.get(), err_write.get()});
  if (!process) return process.failure();
  // Our copy of the write end goes, so the read below ends when the child's copy does.
  err_write.reset();
  input.reset();
  output.reset();

  StderrRun run;
  if (Status read = read_until_end(err_read.get(),
                                   [&](std::string_view bytes) { run.stderr_bytes.append(bytes); });
      !read)
    return read.failure();
  auto status = wait_for(process.value().get());
  if (!status) return status.failure();
  run.status = status.value();
  return run;
}

Result<ExitStatus> run_streaming_lines(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& working_dir,
                                       const std::function<void(std::string_view)>& on_line) {
  Handle input = open_nul(GENERIC_READ);
  if (!input) return system_error();
  // One pipe behind both output streams keeps their order; only its write end is inheritable.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle out_read, out_write;
  if (!CreatePipe(out_read.out(), out_write.out(), &inheritable, 0)) return system_error();
  if (!SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0)) return system_error();

  const std::wstring wdir = widen(working_dir);
  auto process = start_child(program, args, wdir.c_str(), CREATE_NO_WINDOW,
                             {input.get(), out_write.get(), out_write.get()});
  if (!process) return process.failure();
  out_write.reset();
  input.reset();

  LineSplitter lines(on_line);
  const Status read =
      read_until_end(out_read.get(), [&](std::string_view bytes) { lines.feed(bytes); });
  lines.finish();
  // Closed before waiting: a child still writing after a failed read then fails instead of
  // blocking forever on a full pipe.
  out_read.reset();
  auto status = wait_for(process.value().get());
  if (!status) return status;
  if (!read) return read.failure();
  return status;
}

std::optional<std::string> find_program(const std::string& name) {
  const std::wstring wide_name = widen(name);
  // Given PATH itself: with no path, the search would start in this program's folder.
  std::wstring path(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  const DWORD path_length =
      GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
  if (path_length == 0 || path_length >= path.size()) return std::nullopt;
  path.resize(path_length);
  std::vector<wchar_t> found(MAX_PATH);
  for (;;) {
    const DWORD n = SearchPathW(path.c_str(), wide_name.c_str(), L".exe",
                                static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < found.size()) return narrow(std::wstring_view(found.data(), n));
    found.resize(n);
  }
}

}  // namespace corvane::platform
