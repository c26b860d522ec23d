#include "host/app.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(AppSettings, PolicyNamesBothOriginsInOrder) {
  EXPECT_EQ(app::content_security_policy("https://corvane.example", "https://openwf.io"),
            "default-src 'self'; connect-src 'self' https://corvane.example https://openwf.io; "
            "img-src 'self' data:; style-src 'self' 'unsafe-inline'");
}

TEST(AppSettings, MainWindow) {
  const app::Settings s = app::settings();
  EXPECT_EQ(s.window.label, "main");
  EXPECT_EQ(s.window.title, "Installateur Warframe Corvane");
  EXPECT_EQ(std::make_pair(s.window.width, s.window.height), std::make_pair(720, 640));
  EXPECT_EQ(std::make_pair(s.window.min_width, s.window.min_height), std::make_pair(640, 560));
  EXPECT_EQ(s.entry, "index.html");
}

TEST(UrlOpener, OnlyTheGrantedSchemes) {
  struct Case {
    const char* url;
    bool url_ok;
    bool link_ok;
  };
  for (const Case& c : {
           Case{"https://corvane.example/webui/corvane-register.html", true, true},
           Case{"http://127.0.0.1:18480/", true, true},
           Case{"HTTPS://corvane.example/", true, true},
           Case{"mailto:ops@corvane.example", true, true},
           Case{"tel:+33100000000", true, true},
           Case{"steam://nav/console", true, false},  // the opener alone, never a followed link
           Case{"file:///etc/passwd", false, false},
           Case{"javascript:alert(1)", false, false},
           Case{"http:no-slashes", false, false},
           Case{" https://corvane.example/", false, false},
           Case{"", false, false},
       }) {
    EXPECT_EQ(app::may_open_url(c.url), c.url_ok) << c.url;
    EXPECT_EQ(app::may_open_link(c.url), c.link_ok) << c.url;
  }
}

}  // namespace
}  // namespace corvane
