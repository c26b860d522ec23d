#pragma once
// Small host facts the page asks about.

namespace corvane {

bool is_windows();
// Whether the WebView2 runtime is registered machine-wide (always false off Windows).
bool check_webview2_installed();

}  // namespace corvane
