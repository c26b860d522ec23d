#pragma once
// Application set-up shared by every web-view host: the window "main", the page's origin and
// content security policy, and what the page may ask of the host's own services.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::app {

struct WindowSettings {
  std::string label;
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
};

struct Settings {
  std::string app_id;
  WindowSettings window;
  std::string scheme;  // the page's own origin is <scheme>://<host>
  std::string host;
  std::string entry;  // the document the window opens
  std::string content_security_policy;
  // Origins outside the page's own that its fetches may read (they also stand in the policy).
  std::vector<std::string> fetch_origins;
  // What the page may have opened outside: exactly the URLs it opens, nothing like them.
  std::vector<std::string> openable_urls;
};

// The settings this build was made with.
Settings settings();

// "default-src 'self'; connect-src 'self' <server>; img-src 'self' data:; ...": the page fetches
// only from the operator's server (the installer is the backend's download), and it has no
// frames, plugins, base or forms.
std::string content_security_policy(std::string_view server_origin);

// The registration page, on the operator's server.
std::string registration_url(std::string_view server_origin);

// Links the user follows out of the page: mailto:, tel:, http:// and https:// (not steam:).
bool may_open_link(std::string_view url);

}  // namespace corvane::app
