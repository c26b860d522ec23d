#pragma once
// The seam between the program and a web-view engine. The base class holds the whole call
// protocol between page and host; an engine (one source file per toolkit) is only a transport
// plus the toolkit's own services.
//
// Page -> host: one text message per call, JSON {"page", "id", "kind", "name", "args"}: "page"
// names the page load (a reload starts its ids again), "kind" is "invoke" (a backend command) or
// "service" (one of the host services lent to the page).
// Host -> page: one script call per answer or event into the bridge script's single entry point,
// window.__corvaneDeliver({"page", "answer": id, "ok", "value"}) or ({"page", "event",
// "payload"}), written from JSON values so that nothing but data reaches the page.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "executor.hpp"
#include "host/app.hpp"
#include "json_read.hpp"

namespace corvane::host {

// The bridge script (src/host/bridge.js): a function expression that takes the transport.
extern const char* const kBridgeScript;

// The Content-Type of an embedded page file, from its extension.
std::string_view mime_type(std::string_view path);

// "scheme://host[:port]" of a URL; the whole text when it has no "://".
std::string_view origin_of(std::string_view url);

// One file of the page as the program carries it, by URL path ("/index.html").
struct PageFile {
  std::string_view path;
  std::string_view bytes;
};
// The page's files, on systems whose toolkit has no resource bundle of its own.
const std::vector<PageFile>& embedded_page_files();

// What the page's own origin answers for `url`: the file at its path ("/" is the entry
// document), or 404 with "Not found"; the policy goes with every answer as a header.
struct PageResponse {
  int status = 404;
  std::string content_type;
  std::string_view body;
  std::string content_security_policy;
};
using PageLookup = std::function<std::optional<std::string_view>(const std::string& path)>;
PageResponse page_response(const app::Settings& settings, std::string_view url,
                           const PageLookup& lookup);

// Deeper arguments are refused (the page never sends more than a few levels).
inline constexpr int kMaxMessageDepth = 128;
// Longer messages are refused unread: no real call needs more than a few KB, and reading one
// holds the event loop.
inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

class WebViewHost;
template <class Engine>
class Hosted;

// What a host service gets besides its arguments.
class ServiceCall {
 public:
  ServiceCall(WebViewHost& host, CallRef call) : host_(host), call_(std::move(call)) {}
  WebViewHost& host() { return host_; }
  // Takes the answer over: it is sent when `reply` is called (once, on the event loop), and
  // what the service returns is not.
  std::function<void(Result<Json>)> answer_later();
  bool answered_later() const { return later_; }

 private:
  WebViewHost& host_;
  CallRef call_;
  bool later_ = false;
};
using Service = Entry<ServiceCall&>;

class WebViewHost {
 protected:
  // Only Hosted<> makes one, so that no engine can be held in a way that outlives its workers.
  class Key {
    Key() = default;
    template <class Engine>
    friend class Hosted;
  };

 public:
  // `commands` is what page calls of kind "invoke" reach (tests give their own table).
  explicit WebViewHost(Key, const std::vector<Command>& commands = command_table());
  virtual ~WebViewHost();

  // Creates the window and its web view on the page's entry document; the toolkit's
  // description of the failure otherwise (no display, no web engine, ...).
  virtual Status open(const app::Settings& settings) = 0;
  // Runs the event loop until the window has closed; what ended it, when the window could not
  // be shown after all (the web view failed to start).
  virtual Status run() = 0;

  // Runs `fn` on the event loop's thread, never on the calling one, in the order of the calls;
  // from any thread, also before the loop starts. Once the loop has ended it never runs.
  void post(std::function<void()> fn);

  // The services lent to the page: open_url, pick_folder, write_clipboard, join_path,
  // close_window, window_state. Moving, resizing, retitling and every other window change stay
  // with the user.
  static const std::vector<Service>& service_table();

  // Test builds only: opened URLs are appended to this file, one a line, instead of launched.
  void record_opened_urls(std::string path) { url_record_ = std::move(path); }

 protected:
  // --- What the base gives an engine ---

  // The script to run in the page's main frame before the page's own: window.__corvane over
  // `transport`, a script expression for a function that sends one text message to the host.
  static std::string bridge_script(std::string_view transport);
  // Keeps what open() was given and starts the workers; an engine's open() calls it first, on
  // the thread that runs the event loop.
  void attach(const app::Settings& settings);
  // Waits for the calls under way and stops the workers (Hosted<> does, first thing).
  void shutdown();
  const app::Settings& settings() const { return settings_; }
  // The page's own origin, "scheme://host".
  std::string page_origin() const;
  // One text message from the page, with the origin of the frame that sent it. Only the app
  // origin's main frame is heard; anything else is dropped before it is read.
  void receive(std::string_view origin, bool main_frame, std::string_view text);
  // Runs what post() queued; an engine calls it on the event loop's thread after wake().
  void run_posted();
  // The window is gone: answers, events and messages from now on are dropped.
  void window_closed();
  // The page's URL opener: only the URLs the page opens (or records it, in test builds).
  Status open_url(const std::string& url);
  // A link the user followed out of the page, by the link rule (or records it, in test builds).
  Status open_followed_link(const std::string& url);
  // What the view does with a navigation in it: the page's own origin loads; anything else is
  // cancelled, and opened outside when the user followed a link the link rule allows. A new
  // window is never made: its URL is cancelled, or opened outside by the same rule (never the
  // page's own origin, which only this window shows).
  enum class Navigation { load, cancel, open_outside };
  Navigation navigation(std::string_view url, bool user_initiated) const;
  Navigation new_window(std::string_view url, bool user_initiated) const;

  // --- What an engine supplies ---

  // Runs a script in the page's main frame.
  virtual void run_script(const std::string& script) = 0;
  // From any thread: have run_posted() called soon on the event loop's thread.
  virtual void wake() = 0;
  // Toolkit services. The folder picker calls `done` once, later, with nothing when cancelled.
  using FolderChosen = std::function<void(std::optional<std::string> folder)>;
  virtual Status launch_url(const std::string& url) = 0;
  virtual void pick_folder(const std::string& title, FolderChosen done) = 0;
  virtual Status write_clipboard(const std::string& text) = 0;
  virtual void close_window() = 0;
  virtual Json window_state() = 0;

 private:
  friend class ServiceCall;
  struct Services;

  // Answers a message that cannot be heard, when its call id can be read.
  void refuse(std::string_view text, std::string error);
  void call(CallRef call, std::string_view kind, std::string_view name, const Json& args);
  // Event loop only: the single place a message becomes text for the page. Dropped when meant
  // for an earlier load of the page or once the window is gone.
  void deliver(const std::string& page, OrderedJson message);
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }
  // Hands a URL that a rule allowed to the system (or to the record, in test builds).
  Status hand_out(const std::string& url);

  const std::vector<Command>& commands_;
  app::Settings settings_;
  std::thread::id ui_thread_;
  // The page load that sent the latest message: each load of the page names itself afresh.
  std::string page_;
  bool closed_ = false;
  std::optional<std::string> url_record_;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  std::unique_ptr<Executor> executor_;
};

// An engine as it is held. The workers call into the engine (post, wake) until they are joined,
// so they are stopped here, before the engine's own destructor begins.
template <class Engine>
class Hosted final : public Engine {
 public:
  template <class... Args>
  explicit Hosted(Args&&... args) : Engine(WebViewHost::Key{}, std::forward<Args>(args)...) {}
  ~Hosted() override { this->shutdown(); }
  Hosted(const Hosted&) = delete;
  Hosted& operator=(const Hosted&) = delete;
};

// The host of this platform.
std::unique_ptr<WebViewHost> make_web_view_host(bool automation);

}  // namespace corvane::host
