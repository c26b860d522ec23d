#include "host/web_view_host.hpp"

#include <array>
#include <cstdio>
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

std::string_view origin_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  return url.substr(0, url.find('/', scheme_end + 3));
}

PageResponse page_response(const app::Settings& settings, std::string_view url,
                           const PageLookup& lookup) {
  PageResponse r;
  r.content_security_policy = settings.content_security_policy;
  r.content_type = "text/plain";
  r.body = "Not found";
  const std::string prefix = settings.scheme + "://" + settings.host + "/";
  if (url.substr(0, prefix.size()) != prefix) return r;
  std::string path(url.substr(prefix.size() - 1));
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/") path += settings.entry;
  const auto bytes = lookup(path);
  if (!bytes) return r;
  r.status = 200;
  r.content_type = mime_type(path);
  r.body = *bytes;
  return r;
}

std::string WebViewHost::bridge_script(std::string_view transport) {
  return "(" + std::string(kBridgeScript) + ")(" + std::string(transport) + ");";
}

void WebViewHost::attach(const app::Settings& settings, CommandHandler handler) {
  settings_ = settings;
  handler_ = std::move(handler);
}

std::string WebViewHost::page_origin() const { return settings_.scheme + "://" + settings_.host; }

void WebViewHost::post(std::function<void()> fn) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(fn));
  }
  wake();
}

void WebViewHost::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(posted_mutex_);
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

void WebViewHost::window_closed() { closed_ = true; }

void WebViewHost::deliver(const Json& message) {
  if (closed_) return;
  run_script("window.__corvaneDeliver(" + to_json_text(message) + ");");
}

void WebViewHost::answer(std::uint64_t call_id, bool ok, const std::string& value) {
  Json v = value;
  if (ok) {
    v = Json::parse(value, nullptr, false);
    if (v.is_discarded()) v = nullptr;
  }
  deliver(Json{{"answer", call_id}, {"ok", ok}, {"value", std::move(v)}});
}

void WebViewHost::emit(std::string_view event, std::string_view payload_json) {
  Json payload = Json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) payload = nullptr;
  deliver(Json{{"event", std::string(event)}, {"payload", std::move(payload)}});
}

void WebViewHost::receive(std::string_view origin, bool main_frame, std::string_view text) {
  if (closed_) return;
  if (!main_frame || origin != page_origin()) {
    std::fprintf(stderr, "corvane: message from %s%.*s refused\n", main_frame ? "" : "a frame of ",
                 static_cast<int>(origin.size()), origin.data());
    return;
  }
  // nlohmann's parser keeps its own stack, so a deep message is read safely; its deep parts are
  // dropped as they come and the call is refused below.
  bool too_deep = false;
  const Json message = Json::parse(
      text,
      [&too_deep](int depth, Json::parse_event_t, Json&) {
        if (depth <= kMaxMessageDepth) return true;
        too_deep = true;
        return false;
      },
      false);
  const auto id = message.is_object() ? message.find("id") : message.end();
  if (message.is_discarded() || !message.is_object() || id == message.end() ||
      !id->is_number_unsigned()) {
    std::fprintf(stderr, "corvane: a page message without a call id was dropped\n");
    return;
  }
  const std::uint64_t call_id = id->get<std::uint64_t>();
  const auto kind = message.find("kind");
  const auto name = message.find("name");
  if (kind == message.end() || !kind->is_string() || name == message.end() || !name->is_string()) {
    answer(call_id, false, "Malformed bridge call");
    return;
  }
  if (too_deep) {
    answer(call_id, false, "recursion limit exceeded");
    return;
  }
  const auto args = message.find("args");
  call(call_id, kind->get<std::string>(), name->get<std::string>(),
       args == message.end() ? Json::object() : *args);
}

void WebViewHost::call(std::uint64_t call_id, std::string_view kind, std::string name,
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
    if (!url) return url.failure();
    Status s = open_url(url.value());
    if (!s) return s.failure();
    return Json(nullptr);
  }
  if (name == "pick_folder") {
    Result<std::string> title = arg("title");
    if (!title) return title.failure();
    answered_later = true;
    pick_folder(title.value(), [this, call_id](std::optional<std::string> folder) {
      answer(call_id, true, to_json_text(folder ? Json(std::move(*folder)) : Json(nullptr)));
    });
    return Json(nullptr);
  }
  if (name == "write_clipboard") {
    Result<std::string> text = arg("text");
    if (!text) return text.failure();
    Status s = write_clipboard(text.value());
    if (!s) return s.failure();
    return Json(nullptr);
  }
  if (name == "join_path") {
    if (!args.is_object() || !args.contains("segments") || !args.at("segments").is_array()) {
      return Error{"join_path needs an array of segments"};
    }
    std::string path;
    for (const Json& segment : args.at("segments")) {
      Result<std::string> s = json_read::text(segment);
      if (!s) return s.failure();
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

WebViewHost::Navigation WebViewHost::navigation(std::string_view url, bool user_initiated) const {
  if (origin_of(url) == page_origin()) return Navigation::load;
  return user_initiated && app::may_open_link(url) ? Navigation::open_outside : Navigation::cancel;
}

WebViewHost::Navigation WebViewHost::new_window(std::string_view url, bool user_initiated) const {
  if (origin_of(url) == page_origin()) return Navigation::cancel;
  return navigation(url, user_initiated);
}

}  // namespace corvane::host
