// Where the view may go: the host base decides for every engine (the WebView2 engine file only
// carries the decision out; tests/webview2_host_test.cpp sees it done under Wine).
#include <gtest/gtest.h>

#include <string>

#include "host/web_view_host.hpp"

namespace corvane::host {
namespace {

class Decisions : public WebViewHost {
 public:
  explicit Decisions(Key key) : WebViewHost(key) {
    app::Settings s = app::settings();
    s.scheme = "https";
    s.host = "corvane-installer.invalid";
    attach(s);
  }
  using WebViewHost::Navigation;
  using WebViewHost::navigation;
  using WebViewHost::new_window;

  Status open(const app::Settings&) override { return ok(); }
  Status run() override { return ok(); }

 protected:
  void run_script(const std::string&) override {}
  void wake() override {}
  Status launch_url(const std::string&) override { return ok(); }
  void pick_folder(const std::string&, FolderChosen) override {}
  Status write_clipboard(const std::string&) override { return ok(); }
  void close_window() override {}
  Json window_state() override { return nullptr; }
};

TEST(HostNavigation, OnlyThePagesOriginLoadsAndOnlyFollowedLinksOpenOutside) {
  using N = Decisions::Navigation;
  struct Case {
    const char* url;
    bool user;
    N in_view;     // a navigation of the view
    N new_window;  // a request for a new window
  };
  const Case cases[] = {
      {"https://corvane-installer.invalid/index.html", true, N::load, N::cancel},
      {"https://corvane-installer.invalid/assets/app.js", false, N::load, N::cancel},
      {"https://corvane-installer.invalid", true, N::load, N::cancel},
      {"https://example.org/", true, N::open_outside, N::open_outside},
      {"https://example.org/", false, N::cancel, N::cancel},
      {"http://example.org/", true, N::open_outside, N::open_outside},
      {"mailto:contact@example.org", true, N::open_outside, N::open_outside},
      // Lookalikes of the page's origin are other origins.
      {"https://corvane-installer.invalid.example.org/", true, N::open_outside, N::open_outside},
      {"https://corvane-installer.invalid@example.org/", false, N::cancel, N::cancel},
      {"http://corvane-installer.invalid/index.html", false, N::cancel, N::cancel},
      // Schemes no followed link may open.
      {"steam://nav/console", true, N::cancel, N::cancel},
      {"file:///C:/Windows/win.ini", true, N::cancel, N::cancel},
      {"javascript:alert(1)", true, N::cancel, N::cancel},
  };
  const Hosted<Decisions> host;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.user ? " (user)" : " (script)"));
    EXPECT_EQ(host.navigation(c.url, c.user), c.in_view);
    EXPECT_EQ(host.new_window(c.url, c.user), c.new_window);
  }
}

}  // namespace
}  // namespace corvane::host
