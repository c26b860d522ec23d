#include "host/web_view_host.hpp"

#include <array>
#include <fstream>
#include <utility>

#include "platform/path.hpp"

namespace corvane::host {

std::string_view mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  Json payload = Json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) payload = nullptr;
  return "window.__corvaneEmit(" + to_json_text(Json(std::string(name))) + "," +
         to_json_text(payload) + ");";
}

void WebViewHost::page_call(std::uint64_t call_id, std::string_view kind, std::string name,
                            const Json& args) {
  if (kind == "invoke") {
    handler_(call_id, std::move(name), args.is_object() ? args : Json::object());
    return;
  }
  bool later = false;
  Result<Json> r = kind == "service" ? service(call_id, name, args, later)
                                     : Result<Json>(Error{"Unknown bridge call"});
  if (later) return;
  answer(call_id, r.ok(), r ? to_json_text(r.value()) : r.error());
}

Result<Json> WebViewHost::service(std::uint64_t call_id, const std::string& name, const Json& args,
                                  bool& answered_later) {
  const auto arg = [&](const char* key) -> Result<std::string> {
    if (!args.is_object() || !args.contains(key)) return json_read::missing_field(key);
    return json_read::text(args.at(key));
  };
  if (name == "open_url") {
    Result<std::string> url = arg("url");
    if (!url) return Error{url.error()};
    Status s = open_url(url.value());
    if (!s) return Error{s.error()};
    return Json(nullptr);
  }
  if (name == "pick_folder") {
    Result<std::string> title = arg("title");
    if (!title) return Error{title.error()};
    answered_later = true;
    pick_folder(call_id, title.value());
    return Json(nullptr);
  }
  if (name == "write_clipboard") {
    Result<std::string> text = arg("text");
    if (!text) return Error{text.error()};
    Status s = write_clipboard(text.value());
    if (!s) return Error{s.error()};
    return Json(nullptr);
  }
  if (name == "join_path") {
    if (!args.is_object() || !args.contains("segments") || !args.at("segments").is_array()) {
      return Error{"join_path needs an array of segments"};
    }
    std::string path;
    for (const Json& segment : args.at("segments")) {
      Result<std::string> s = json_read::text(segment);
      if (!s) return Error{s.error()};
      path = platform::join_path(path, s.value());
    }
    return Json(path);
  }
  if (name == "close_window") {
    close_window();
    return Json(nullptr);
  }
  if (name == "window_state") return window_state();
  // Moving, resizing, retitling and every other window change stay with the user.
  return Error{"Host service " + name + " is not allowed"};
}

Status WebViewHost::open_url(const std::string& url) {
  if (!app::may_open_url(url)) return Error{"Not allowed to open URL " + url};
  if (url_record_) {
    std::ofstream f(*url_record_, std::ios::app | std::ios::binary);
    f << url << '\n';
    if (!f) return Error{"cannot record the URL in " + *url_record_};
    return ok();
  }
  return launch_url(url);
}

}  // namespace corvane::host
