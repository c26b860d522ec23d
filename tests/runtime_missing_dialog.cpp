// The runtime-missing dialog alone, with no owner, for the dialog tests (run through
// dialog_probe): returns 3 once it is closed, so the test sees the program went on past it.
#include "host/win32_window.hpp"

int main() {
  corvane::host::show_runtime_missing_dialog(nullptr);
  return 3;
}
