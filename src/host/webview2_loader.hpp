#pragma once
// The WebView2 loader travels inside corvane-installer.exe (Windows sources only), so that no
// copy of it is ever taken from beside the program, where a download folder may hold planted
// DLLs. The program's other libraries come from the system folder (platform/library_search.hpp).
#include <windows.h>

#include <string>
#include <string_view>

#include "result.hpp"

namespace corvane::host {

// Loads the DLL whose bytes are `bytes` from `path`, writing it there first unless the file
// already holds exactly these bytes (a stale or damaged copy is replaced). The file is compared
// and loaded while nobody can change it; its own imports come from the system folder only.
Result<HMODULE> load_library_copy(std::string_view bytes, const std::string& path);

// The loader DLL the program carries, loaded through load_library_copy from `folder` (the
// per-user data folder); the file's name tells loaders of different builds apart.
Result<HMODULE> load_webview2_loader(const std::string& folder);

}  // namespace corvane::host
