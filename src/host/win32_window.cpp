#include "host/win32_window.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string_view>

#include "platform/error_text.hpp"
#include "platform/system_library.hpp"
#include "platform/wide.hpp"

namespace corvane::host {
namespace {

constexpr const wchar_t* kWindowClass = L"CorvaneInstallerMain";

struct WindowState {
  app::WindowSettings settings;
  WindowHook hook;
  bool* adopted;  // set once the window owns the state (it frees it when destroyed)
};

// DWMWA_USE_IMMERSIVE_DARK_MODE, Windows 10 20H1 and later (mingw-w64's headers predate it).
constexpr DWORD kUseImmersiveDarkMode = 20;

void follow_system_theme(HWND hwnd) {
  // dwmapi is none of the system's known DLLs: it is taken from the system folder only, never
  // from beside the program.
  using SetAttribute = HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD);
  static const platform::SystemLibrary dwm(L"dwmapi.dll");
  static SetAttribute* const set_attribute = dwm.function<SetAttribute>("DwmSetWindowAttribute");
  if (!set_attribute) return;
  const BOOL dark = system_uses_dark_theme();
  // Older systems refuse the attribute and keep their light title bar.
  set_attribute(hwnd, kUseImmersiveDarkMode, &dark, sizeof dark);
}

UINT dpi_of(HWND hwnd) {
  const UINT dpi = hwnd ? GetDpiForWindow(hwnd) : 0;
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The outer size of a window whose inner size is `inner`, with its frame at `dpi`.
SIZE outer_size(SIZE inner, DWORD style, UINT dpi) {
  RECT r{0, 0, inner.cx, inner.cy};
  AdjustWindowRectExForDpi(&r, style, FALSE, 0, dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* adopted = static_cast<WindowState*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(adopted));
    *adopted->adopted = true;
  }
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!state) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (state->hook) {
    if (const auto handled = state->hook(hwnd, message, wparam, lparam)) return *handled;
  }
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE min =
          scaled_size(state->settings.min_width, state->settings.min_height, dpi_of(hwnd));
      const SIZE outer =
          outer_size(min, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), dpi_of(hwnd));
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = POINT{outer.cx, outer.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Keep the same logical size on the new monitor: the system proposes the rectangle.
      const auto* r = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (lparam &&
          std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet")
        follow_system_theme(hwnd);
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_NCDESTROY: {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      const std::unique_ptr<WindowState> owned(state);  // the window owned it
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool system_uses_dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  return RegGetValueW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light,
                      &size) == ERROR_SUCCESS &&
         light == 0;
}

SIZE scaled_size(int width, int height, UINT dpi) {
  return SIZE{MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
}

Result<HWND> create_main_window(const app::WindowSettings& settings, WindowHook hook) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  // Icon 1 of the executable's resources, at the sizes the system asks for.
  wc.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return platform::system_error();

  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!settings.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!settings.decorated) style = WS_POPUP | WS_THICKFRAME;
  // The size is set once the window knows its monitor's DPI; the position is the system's.
  bool adopted = false;
  auto state = std::make_unique<WindowState>(WindowState{settings, std::move(hook), &adopted});
  const HWND hwnd = CreateWindowExW(0, kWindowClass, platform::widen(settings.title).c_str(), style,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    nullptr, nullptr, instance, state.get());
  // Once adopted, the window frees the state when destroyed, even when creation fails later.
  if (adopted) state.release();
  if (!hwnd) return platform::system_error();
  follow_system_theme(hwnd);
  const UINT dpi = dpi_of(hwnd);
  const SIZE outer = outer_size(scaled_size(settings.width, settings.height, dpi), style, dpi);
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  SetForegroundWindow(hwnd);
  return hwnd;
}

Status shell_open(const std::string& url) {
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", platform::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors; most are system error codes.
  if (result <= 32) return platform::system_error(static_cast<int>(result));
  return ok();
}

void show_runtime_missing_dialog(HWND owner) {
  const std::wstring text = std::wstring(L"Could not find the WebView2 Runtime.\n\n") +
                            L"Make sure it is installed or download it from <a href=\"" +
                            kWebView2DownloadUrl + L"\">" + kWebView2DownloadUrl + L"</a>\n\n" +
                            L"You may have it installed on another user account, but it is not "
                            L"available for this one.";
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = [](HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) -> HRESULT {
    // The dialog's link has nowhere to report a failure to open it.
    if (notification == TDN_HYPERLINK_CLICKED)
      static_cast<void>(shell_open(platform::narrow(reinterpret_cast<const wchar_t*>(lparam))));
    return S_OK;
  };
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace corvane::host
