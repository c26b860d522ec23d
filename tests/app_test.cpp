/*
 * Tests the app's fixed settings: the content security policy and registration address built from
 * a server origin, the main window's settings, and which link schemes may be opened.
 */
#include "host/app.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(AppSettings, PolicyLetsThePageFetchFromTheServerAloneAndShutsFramesPluginsAndForms) {
  // The server origin appears only in connect-src; every other directive stays on 'self' or
  // 'none'.
  EXPECT_EQ(app::content_security_policy("https://corvane.example"),
            "default-src 'self'; connect-src 'self' https://corvane.example; "
            "img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-src 'none'; "
            "object-src 'none'; base-uri 'none'; form-action 'none'");
  EXPECT_EQ(app::registration_url("https://corvane.example"),
            "https://corvane.example/webui/corvane-register.html");
}

TEST(AppSettings, MainWindow) {
  const app::Settings s = app::settings();
  EXPECT_EQ(s.window.label, "main");
  EXPECT_EQ(s.window.title, "Installateur Warframe Corvane");
  // Pairs compare both dimensions at once, so a failure prints width and height together.
  EXPECT_EQ(std::make_pair(s.window.width, s.window.height), std::make_pair(720, 640));
  EXPECT_EQ(std::make_pair(s.window.min_width, s.window.min_height), std::make_pair(640, 560));
  EXPECT_EQ(s.entry, "index.html");
}

TEST(FollowedLinks, OnlyTheGrantedSchemes) {
  struct Case {
    const char* url;
    bool link_ok;
  };
  for (const Case& c : {
           // Scheme matching ignores case, yet a leading space, a missing "//" after http, and an
           // empty string are refused.
           Case{"https://corvane.example/webui/corvane-register.html", true},
           Case{"http://127.0.0.1:18480/", true},
           Case{"HTTPS://corvane.example/", true},
           Case{"mailto:ops@corvane.example", true},
           Case{"tel:+33100000000", true},
           Case{"steam://nav/console", false},  // the page's opener alone, never a followed link
           Case{"file:///etc/passwd", false},
           Case{"javascript:alert(1)", false},
           Case{"http:no-slashes", false},
           Case{" https://corvane.example/", false},
           Case{"", false},
       }) {
    // The streamed URL names the failing case.
    EXPECT_EQ(app::may_open_link(c.url), c.link_ok) << c.url;
  }
}

}  // namespace
}  // namespace corvane
