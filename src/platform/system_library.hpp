#pragma once
// A DLL of the system loaded from the system folder only (Windows sources only). A DLL that is
// not one of the system's known DLLs is otherwise looked for in the program's own folder first,
// where a download folder may hold a planted copy; loading it by hand, when first needed, also
// keeps it out of the program's import table.
#include <windows.h>

#include <utility>

namespace corvane::platform {

class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name)
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;
  ~SystemLibrary() {
    if (module_) FreeLibrary(module_);
  }

  bool loaded() const { return module_ != nullptr; }
  HMODULE handle() const { return module_; }

  // The export `name` as a pointer of the function type F, or null (GetLastError tells why).
  template <class F>
  F* function(const char* name) const {
    if (!module_) return nullptr;
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

}  // namespace corvane::platform
