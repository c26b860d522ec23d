#pragma once
// The Windows window "main" without its web view, and the dialog shown when no web-view runtime
// is installed (Windows sources only).
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "host/app.hpp"
#include "result.hpp"

namespace corvane::host {

// Sees every message of the window first; answers a result when it handled the message.
using WindowHook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Creates and shows the window: the title, an inner size in logical pixels scaled to the
// monitor's DPI, the minimum inner size kept while resizing, the application icon, a title bar
// in the system's theme, a position chosen by the system. The system's error text when it cannot
// be made.
Result<HWND> create_main_window(const app::WindowSettings& settings, WindowHook hook);

// The inner size in physical pixels for `dpi` (96 is 100 %).
SIZE scaled_size(int width, int height, UINT dpi);

// Whether the user chose the dark theme for applications (Settings, Personalization, Colors).
// The window's title bar follows it, also when it changes while the window is open.
bool system_uses_dark_theme();

// The web-view runtime's download page, linked from the dialog below.
inline constexpr const wchar_t* kWebView2DownloadUrl =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// The modal task dialog titled "Error" saying that the WebView2 runtime could not be found,
// with a link to its download page that opens in the default browser. Returns when closed.
void show_runtime_missing_dialog(HWND owner);

// Opens a URL with the system's default handler; the system's error text otherwise.
Status shell_open(const std::string& url);

}  // namespace corvane::host
