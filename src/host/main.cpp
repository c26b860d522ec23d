// corvane-installer: the window "main" showing the wizard, and the backend behind it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "host/app.hpp"
#include "host/web_view_host.hpp"
#include "platform/library_search.hpp"
#include "support_log.hpp"

int main(int argc, char** argv) {
  using namespace corvane;
  if (const Status searched = platform::load_libraries_from_system_only(); !searched) {
    std::cerr << "corvane-installer: " << searched.error() << '\n';
    return 1;
  }
  bool automation = false;
#if CORVANE_AUTOMATION
  // Test builds only: `--automation` lets WebKitWebDriver drive the window.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--automation") {
      std::cerr << "usage: corvane-installer [--automation]\n";
      return 2;
    }
    automation = true;
  }
#else
  (void)argc;
  (void)argv;
#endif

  std::unique_ptr<host::WebViewHost> host = host::make_web_view_host(automation);
#if CORVANE_AUTOMATION
  if (const char* record = std::getenv("CORVANE_RECORD_OPENED_URLS"); automation && record) {
    host->record_opened_urls(record);
  }
#endif
  host::WebViewHost& h = *host;
  if (const auto log = support_log::default_path()) support_log::start(*log);
  const Status opened = h.open(app::settings());
  if (!opened) {
    std::cerr << "corvane-installer: " << opened.error() << '\n';
    return 1;
  }
  if (const Status ran = h.run(); !ran) {
    std::cerr << "corvane-installer: " << ran.error() << '\n';
    return 1;
  }
  // The window has closed: the process ends even while tasks still run (a download stays as far
  // as it was written).
  std::fflush(nullptr);
  std::_Exit(0);
}
