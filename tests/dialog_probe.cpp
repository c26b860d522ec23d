// Drives a program that shows the "Error" dialog, for the dialog tests:
//   dialog_probe PROGRAM [ARGS...]
// Starts PROGRAM (its own output goes to the probe's standard error), waits for a visible
// top-level window titled "Error" of that process, reports it, presses its OK button, waits
// for the program to end, then counts the windows titled as the installer's that are left.
// Each line of standard output is one fact:
//   dialog CLASS TITLE         the dialog found
//   owner TITLE | owner none   the window that owns it
//   control CLASS TEXT         each child control with a text, in the system's order
//   pressed OK | sent WM_CLOSE how it was closed (WM_CLOSE when it has no OK button)
//   closed | still open        whether the dialog went away
//   no dialog                  none came up in time
//   exit CODE | exit timeout   the program's exit status (killed after the timeout)
//   remaining N                windows titled "Installateur Warframe Corvane" on the desktop
// Texts are UTF-8 with "\" written "\\", line feeds "\n" and carriage returns "\r".
// Exits 0 once all of that ran, 1 when no dialog came up, 2 on a usage mistake.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/wide.hpp"

namespace {

using corvane::platform::narrow;

constexpr const wchar_t* kDialogTitle = L"Error";
constexpr const wchar_t* kMainWindowTitle = L"Installateur Warframe Corvane";
constexpr DWORD kDialogWaitMs = 30000;
constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kCloseWaitMs = 10000;
// Messages sent to the other process give up after this, should it hang.
constexpr UINT kSendTimeoutMs = 5000;

// Bare line feeds, written at once: the C runtime's text mode would add carriage returns.
void line(const std::string& text) {
  const std::string bytes = text + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

std::string escaped(const std::wstring& text) {
  std::string out;
  for (const char c : narrow(text)) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::wstring class_of(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// The text as the control itself answers it (WM_GETTEXT goes to the owning process).
std::wstring text_of(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length) ||
      length == 0)
    return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied))
    return {};
  text.resize(copied);
  return text;
}

std::wstring title_of(HWND hwnd) {
  wchar_t title[512] = {};
  GetWindowTextW(hwnd, title, 512);
  return title;
}

struct DialogSearch {
  DWORD process_id;
  HWND found = nullptr;
};

HWND find_dialog(DWORD process_id) {
  DialogSearch search{process_id};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<DialogSearch*>(param);
        DWORD owner_process = 0;
        GetWindowThreadProcessId(hwnd, &owner_process);
        if (owner_process != s->process_id || !IsWindowVisible(hwnd) ||
            title_of(hwnd) != kDialogTitle)
          return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

int count_main_windows() {
  int count = 0;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        if (title_of(hwnd) == kMainWindowTitle) ++*reinterpret_cast<int*>(param);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// Waits for the program's end; its exit status, or nothing after the timeout (then it is killed).
std::string wait_for_exit(HANDLE process) {
  if (WaitForSingleObject(process, kExitWaitMs) != WAIT_OBJECT_0) {
    TerminateProcess(process, 137);
    WaitForSingleObject(process, INFINITE);
    return "exit timeout";
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return "exit " + std::to_string(code);
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) {
    std::fputs("usage: dialog_probe PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  LocalFree(argv);
  std::wstring command_line =
      corvane::platform::widen(corvane::platform::windows_command_line(args));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    std::fprintf(stderr, "dialog_probe: cannot start %s (error %lu)\n", args[0].c_str(),
                 GetLastError());
    return 2;
  }
  CloseHandle(info.hThread);
  const HANDLE process = info.hProcess;

  HWND dialog = nullptr;
  const ULONGLONG deadline = GetTickCount64() + kDialogWaitMs;
  while ((dialog = find_dialog(info.dwProcessId)) == nullptr && GetTickCount64() < deadline) {
    if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) break;  // ended without one
  }
  if (dialog == nullptr) {
    line("no dialog");
    line(wait_for_exit(process));
    line("remaining " + std::to_string(count_main_windows()));
    CloseHandle(process);
    return 1;
  }

  line("dialog " + escaped(class_of(dialog)) + " " + escaped(title_of(dialog)));
  const HWND owner = GetWindow(dialog, GW_OWNER);
  line(owner ? "owner " + escaped(title_of(owner)) : "owner none");
  HWND ok_button = nullptr;
  for (const HWND child : children_of(dialog)) {
    const std::wstring text = text_of(child);
    if (text.empty()) continue;
    const std::wstring kind = class_of(child);
    line("control " + escaped(kind) + " " + escaped(text));
    if (kind == L"Button" && GetDlgCtrlID(child) == IDOK) ok_button = child;
  }

  if (ok_button != nullptr) {
    PostMessageW(ok_button, BM_CLICK, 0, 0);
    line("pressed OK");
  } else {
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    line("sent WM_CLOSE");
  }
  const ULONGLONG close_deadline = GetTickCount64() + kCloseWaitMs;
  while (IsWindow(dialog) && IsWindowVisible(dialog) && GetTickCount64() < close_deadline)
    Sleep(20);
  line(IsWindow(dialog) && IsWindowVisible(dialog) ? "still open" : "closed");

  line(wait_for_exit(process));
  line("remaining " + std::to_string(count_main_windows()));
  CloseHandle(process);
  return 0;
}
