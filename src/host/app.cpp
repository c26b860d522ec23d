/*
 * Builds the host's fixed window and web view settings from build constants, and decides which
 * links the page may open. The server origin is the only origin besides the app's own in the
 * policy's connect-src and in the fetch origins. Its registration page is one of the two URLs
 * listed as openable.
 */
#include "host/app.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "build_settings.hpp"

namespace corvane::app {

std::string content_security_policy(std::string_view server_origin) {
  // The origin is inserted as given, between connect-src's 'self' and the next directive.
  std::string csp = "default-src 'self'; connect-src 'self' ";
  csp += server_origin;
  csp +=
      "; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-src 'none'; "
      "object-src 'none'; base-uri 'none'; form-action 'none'";
  return csp;
}

std::string registration_url(std::string_view server_origin) {
  return std::string(server_origin) + "/webui/corvane-register.html";
}

Settings settings() {
  Settings s;
  s.app_id = build::kAppId;
  s.window.label = "main";
  s.window.title = build::kProductName;
  s.window.width = 720;
  s.window.height = 640;
  s.window.min_width = 640;
  s.window.min_height = 560;
  s.scheme = "app";
  s.host = "main";
  s.entry = "index.html";
  s.content_security_policy = content_security_policy(build::kServerOrigin);
  s.fetch_origins = {build::kServerOrigin};
  s.openable_urls = {registration_url(build::kServerOrigin), "steam://nav/console"};
  return s;
}

namespace {

// The scheme is matched in any letter case, as URL parsers read it.
bool has_prefix(std::string_view url, std::string_view lower_prefix) {
  // A URL shorter than the prefix cannot match, and this check also keeps the loop below within
  // url.
  if (url.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    // Only url is lowered, so each prefix must be written in lower case; "HTTPS:" then matches
    // "https:".
    if (std::tolower(static_cast<unsigned char>(url[i])) != lower_prefix[i]) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 4> kLinkPrefixes = {"mailto:", "tel:", "http://",
                                                           "https://"};

}  // namespace

// True only for the four schemes in kLinkPrefixes; anything else, such as file: or javascript:,
// answers false.
bool may_open_link(std::string_view url) {
  return std::any_of(kLinkPrefixes.begin(), kLinkPrefixes.end(),
                     [&](std::string_view prefix) { return has_prefix(url, prefix); });
}

}  // namespace corvane::app
