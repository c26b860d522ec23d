/*
 * Carries messages between the page and the host. receive checks a message's frame, origin, size
 * and depth and reads its id, page and kind; call then sends "invoke" calls to the command
 * executor and "service" calls to the host's own service table on the UI thread. Answers and
 * events from workers reach the UI thread through post, which queues work under a mutex and has
 * the platform's wake run run_posted in its loop. deliver hands each message to
 * window.__corvaneDeliver only while the window is open and only when it is addressed to the
 * latest page load. page_response serves the app's scheme from a lookup, and outside URLs open
 * only through open_url's exact list or the link rule, and are then launched or recorded.
 */
#include "host/web_view_host.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <fstream>
#include <utility>

#include "command_args.hpp"
#include "platform/path.hpp"
#include "support_log.hpp"

namespace corvane::host {

// Compares the path's ending with each table entry in order and falls back to
// application/octet-stream. "/app/main.mjs" gives text/javascript and "/README" gives the
// fallback; the comparison is case-sensitive, so ".PNG" falls back too.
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
  // Starts as a not-found text answer carrying the app's CSP, keeping its initial status. Only a
  // file that is found changes the status, type and body.
  PageResponse r;
  r.content_security_policy = settings.content_security_policy;
  r.content_type = "text/plain";
  r.body = "Not found";
  const std::string prefix = settings.scheme + "://" + settings.host + "/";
  // A request for any other scheme or host gets the not-found answer.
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

std::function<void(Result<Json>)> ServiceCall::answer_later() {
  // Marks the call as answered later, so call() sends no answer now. The returned function holds
  // the host by reference and goes through deliver, which asserts the UI thread, so it must run
  // there while the host lives.
  later_ = true;
  return [&host = host_, call = call_](Result<Json> r) {
    host.deliver(call.page, answer_message(call.id, r));
  };
}

// The services, as plain functions of the table's kind: arguments typed, answers encoded alike.
struct WebViewHost::Services {
  static Status open_url(ServiceCall& c, std::string url) { return c.host().open_url(url); }
  static command_args::Later<std::optional<std::string>> pick_folder(ServiceCall& c,
                                                                     std::string title) {
    // The chosen folder is answered as a string and a cancelled choice as null, once the chooser
    // responds.
    c.host().pick_folder(title, [reply = c.answer_later()](std::optional<std::string> folder) {
      reply(folder ? Json(std::move(*folder)) : Json(nullptr));
    });
    return {};
  }
  static Status write_clipboard(ServiceCall& c, std::string text) {
    return c.host().write_clipboard(text);
  }
  // Folds the segments left to right with platform::join_path, starting from an empty path.
  static std::string join_path(std::vector<std::string> segments) {
    std::string path;
    for (const std::string& s : segments) path = platform::join_path(path, s);
    return path;
  }
  static Status close_window(ServiceCall& c) {
    c.host().close_window();
    return ok();
  }
  static Json window_state(ServiceCall& c) { return c.host().window_state(); }
};

namespace {

// One line of the service table: `service<fn>("name", "key1")`, run on the UI thread.
template <auto Fn, class... Keys>
Service service(std::string_view name, Keys... keys) {
  // Every service is marked to run on the UI thread, where the platform calls it makes are
  // allowed.
  return command_args::entry<ServiceCall&, Fn>(name, Runs::UiThread, keys...);
}

}  // namespace

// Built once, on first use. call looks service names up here, so a name not listed is refused as
// not allowed.
const std::vector<Service>& WebViewHost::service_table() {
  // clang-format off
  static const std::vector<Service> table = {
    //      function                   name               argument keys
    service<&Services::open_url>       ("open_url",        "url"),
    service<&Services::pick_folder>    ("pick_folder",     "title"),
    service<&Services::write_clipboard>("write_clipboard", "text"),
    service<&Services::join_path>      ("join_path",       "segments"),
    service<&Services::close_window>   ("close_window"),
    service<&Services::window_state>   ("window_state"),
  };
  // clang-format on
  return table;
}

WebViewHost::WebViewHost(Key, const std::vector<Command>& commands) : commands_(commands) {}

WebViewHost::~WebViewHost() = default;

// Wraps the bridge as a function expression called with the platform's transport, giving
// "(<bridge>)(<transport>);".
std::string WebViewHost::bridge_script(std::string_view transport) {
  return "(" + std::string(kBridgeScript) + ")(" + std::string(transport) + ");";
}

void WebViewHost::attach(const app::Settings& settings) {
  settings_ = settings;
  ui_thread_ = std::this_thread::get_id();
  // Answers and events come from the workers; the loop hands them to the page in that order.
  executor_ = std::make_unique<Executor>([this](const std::string& page, OrderedJson message) {
    post([this, page, message = std::move(message)]() mutable {
      if (const auto id = message.find("answer"); id != message.end()) {
        const bool ok = message.at("ok").get<bool>();
        support_log::call_answered(id->get<std::uint64_t>(), ok,
                                   ok ? "" : message.at("value").get_ref<const std::string&>());
      }
      deliver(page, std::move(message));
    });
  });
}

void WebViewHost::shutdown() { executor_.reset(); }

std::string WebViewHost::page_origin() const { return settings_.scheme + "://" + settings_.host; }

// Callable from any thread: the queue is guarded by posted_mutex_, and wake asks the UI loop to
// drain it.
void WebViewHost::post(std::function<void()> fn) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(fn));
  }
  wake();
}

// Swaps the queue out under the lock and runs the batch unlocked, so a function that posts again
// adds to the next batch instead of waiting on the lock it would need.
void WebViewHost::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(posted_mutex_);
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

void WebViewHost::window_closed() { closed_ = true; }

void WebViewHost::deliver(const std::string& page, OrderedJson message) {
  assert(on_ui_thread());
  // Drops the message once the window has closed, or when it is addressed to an older page load.
  // Otherwise "page" is put first and the whole JSON goes to the page's deliver function.
  if (closed_ || page != page_) return;
  OrderedJson addressed = {{"page", page}};
  addressed.update(std::move(message));
  run_script("window.__corvaneDeliver(" + to_json_text(addressed) + ");");
}

namespace {

// The page load and call id at the head of a message, read without building the rest: the
// bridge writes them first. Reading stops once both are known or the text is unreadable.
struct Envelope : nlohmann::json_sax<Json> {
  // Filled only from the top level of the object; nested "page" or "id" keys are ignored.
  std::optional<std::string> page;
  std::optional<std::uint64_t> id;

  // Every value handler reports whether reading should go on, and reading stops as soon as both
  // page and id are known.
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t v) override {
    // Only a top-level "id" that is a non-negative integer counts, the same rule receive applies.
    if (depth_ == 1 && key_ == "id") id = v;
    return value();
  }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& v) override {
    if (depth_ == 1 && key_ == "page") page = v;
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) key_ = k;
    return true;
  }
  // Closing the top-level object ends the read.
  bool end_object() override { return --depth_ > 0; }
  // A message that is a list, not an object, has no head to read.
  bool start_array(std::size_t) override { return ++depth_ > 1; }
  bool end_array() override { return --depth_ > 0; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool value() { return !(page && id); }
  int depth_ = 0;
  std::string key_;
};

// A refused message's head is read from its first bytes only, however long it is.
constexpr std::size_t kEnvelopeBytes = 4096;

}  // namespace

void WebViewHost::refuse(std::string_view text, std::string error) {
  Envelope head;
  // strict is false, so a message cut at kEnvelopeBytes can still yield its head. A 1 MB message
  // starting {"page":"p3","id":7 is answered as call 7 of page "p3".
  Json::sax_parse(text.substr(0, kEnvelopeBytes), &head, Json::input_format_t::json, false);
  // Without an id nothing can be answered, so the message is only logged.
  if (!head.id) {
    std::fprintf(stderr, "corvane: a page message without a call id was dropped (%s)\n",
                 error.c_str());
    return;
  }
  // Like an accepted message, a refused one names the current page load, or "" when it gives none.
  page_ = head.page.value_or("");
  deliver(page_, answer_message(*head.id, Error{std::move(error)}));
}

void WebViewHost::receive(std::string_view origin, bool main_frame, std::string_view text) {
  assert(on_ui_thread());
  if (closed_) return;
  // Messages from other frames or other origins get no answer, only a log line.
  if (!main_frame || origin != page_origin()) {
    std::fprintf(stderr, "corvane: message from %s%.*s refused\n", main_frame ? "" : "a frame of ",
                 static_cast<int>(origin.size()), origin.data());
    return;
  }
  // Length is checked before any parsing, so an oversized message is never fully read.
  if (text.size() > kMaxMessageBytes) {
    refuse(text, "message too long: " + std::to_string(text.size()) + " bytes, at most " +
                     std::to_string(kMaxMessageBytes));
    return;
  }
  // nlohmann's parser keeps its own stack, so a deep message is read safely; its deep parts are
  // dropped as they come and the call is refused below.
  bool too_deep = false;
  Json message;
  try {
    // Values deeper than kMaxMessageDepth are discarded as they are parsed, and too_deep records
    // that it happened.
    message = Json::parse(text, [&too_deep](int depth, Json::parse_event_t, Json&) {
      if (depth <= kMaxMessageDepth) return true;
      too_deep = true;
      return false;
    });
  } catch (const Json::exception& e) {
    refuse(text, std::string("unreadable message: ") + e.what());
    return;
  }
  // With no non-negative integer id there is nothing to answer, so {"id":-1} and {"id":"7"} are
  // both dropped.
  const auto id = message.is_object() ? message.find("id") : message.end();
  if (!message.is_object() || id == message.end() || !id->is_number_unsigned()) {
    std::fprintf(stderr, "corvane: a page message without a call id was dropped\n");
    return;
  }
  const auto page = message.find("page");
  const auto kind = message.find("kind");
  const auto name = message.find("name");
  // A page that sends names its load; answers and events for any earlier one go nowhere now.
  page_ = page != message.end() && page->is_string() ? page->get<std::string>() : "";
  const CallRef ref{page_, id->get<std::uint64_t>()};
  // A page that is present but not a string, or a missing or non-string kind or name, gets
  // "Malformed bridge call".
  if ((page != message.end() && !page->is_string()) || kind == message.end() ||
      !kind->is_string() || name == message.end() || !name->is_string()) {
    deliver(ref.page, answer_message(ref.id, Error{"Malformed bridge call"}));
    return;
  }
  // Depth is refused only after the id and page are known, so the error reaches the right call.
  if (too_deep) {
    deliver(ref.page, answer_message(ref.id, Error{"recursion limit exceeded"}));
    return;
  }
  const auto args = message.find("args");
  // Missing args become an empty object.
  call(ref, kind->get<std::string>(), name->get<std::string>(),
       args == message.end() ? Json::object() : *args);
}

void WebViewHost::call(CallRef ref, std::string_view kind, std::string_view name,
                       const Json& args) {
  // invoke runs a named command on the executor, with non-object args replaced by {}. Its answer
  // comes back later through post.
  if (kind == "invoke") {
    const Command* command = find_entry(commands_, name);
    if (!command) {
      deliver(ref.page, answer_message(ref.id, command_not_found(name)));
      return;
    }
    const Json object = args.is_object() ? args : Json::object();
    support_log::call_started(ref.id, name, object);
    executor_->submit(std::move(ref), *command, object);
    return;
  }
  if (kind != "service") {
    deliver(ref.page, answer_message(ref.id, Error{"Unknown bridge call"}));
    return;
  }
  const Service* service = find_entry(service_table(), name);
  if (!service) {
    deliver(ref.page,
            answer_message(ref.id, Error{"Host service " + std::string(name) + " is not allowed"}));
    return;
  }
  // Services run here, on the UI thread. A thrown exception becomes an error answer carrying its
  // message.
  ServiceCall context(*this, ref);
  Result<Json> r = Error{"service " + std::string(name) + " failed"};
  try {
    r = service->call(args, context);
  } catch (const std::exception& e) {
    r = Error{e.what()};
  }
  // pick_folder answers through answer_later, so no answer is sent from here.
  if (!context.answered_later()) deliver(ref.page, answer_message(ref.id, r));
}

Status WebViewHost::open_url(const std::string& url) {
  const auto& allowed = settings_.openable_urls;
  // Only an exact string match is allowed, so a listed URL with "?x" appended is refused.
  if (std::find(allowed.begin(), allowed.end(), url) == allowed.end())
    return Error{"Not allowed to open URL " + url};
  return hand_out(url);
}

Status WebViewHost::open_followed_link(const std::string& url) {
  // Links the user followed are checked by scheme through may_open_link rather than against the
  // exact list.
  if (!app::may_open_link(url)) return Error{"Not allowed to open URL " + url};
  return hand_out(url);
}

Status WebViewHost::hand_out(const std::string& url) {
  // After record_opened_urls has named a file, the URL is appended there as one line instead of
  // being launched, and a failed write returns an error.
  if (url_record_) {
    std::ofstream f(*url_record_, std::ios::app | std::ios::binary);
    f << url << '\n';
    if (!f) return Error{"cannot record the URL in " + *url_record_};
    return ok();
  }
  return launch_url(url);
}

WebViewHost::Navigation WebViewHost::navigation(std::string_view url, bool user_initiated) const {
  // A URL on the page's own origin loads in place. Elsewhere, only a user-initiated link that
  // may_open_link allows opens outside; everything else is cancelled.
  if (origin_of(url) == page_origin()) return Navigation::load;
  return user_initiated && app::may_open_link(url) ? Navigation::open_outside : Navigation::cancel;
}

WebViewHost::Navigation WebViewHost::new_window(std::string_view url, bool user_initiated) const {
  // A new window is never opened for the page's own origin. Other URLs follow the navigation rule.
  if (origin_of(url) == page_origin()) return Navigation::cancel;
  return navigation(url, user_initiated);
}

}  // namespace corvane::host
