#pragma once
// The seam between the program and a web-view toolkit. A host creates the window "main" with
// its web view, serves the embedded page files with the policy header, injects the bridge
// script, receives the page's calls and answers them, emits events, and lends the page a few
// services of its own under the rules below. One source file per toolkit implements it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app.hpp"
#include "json_read.hpp"

namespace corvane::host {

// The script run in every page before its own: window.__corvane and the link-click handler.
extern const char* const kBridgeScript;

// The Content-Type of an embedded page file, from its extension.
std::string_view mime_type(std::string_view path);

// JavaScript that hands one event to the page's listeners. The payload is re-encoded here, so
// nothing but JSON data ever reaches the page's script.
std::string event_script(std::string_view name, std::string_view payload_json);

class WebViewHost {
 public:
  // Receives every page call that is not addressed to a host service; answer() follows later.
  using CommandHandler = std::function<void(std::uint64_t call_id, std::string name, Json args)>;

  virtual ~WebViewHost() = default;

  // Creates the window and its web view on the page's entry document; the toolkit's
  // description of the failure otherwise (no display, no web engine, ...).
  virtual Status open(const app::Settings& settings, CommandHandler handler) = 0;
  // Runs the event loop until the window has closed.
  virtual void run() = 0;
  // Runs `fn` on the event loop's thread; calls from one thread keep their order.
  virtual void post(std::function<void()> fn) = 0;
  // Event loop thread only. `value` is JSON text when ok, else the bare error text.
  virtual void answer(std::uint64_t call_id, bool ok, const std::string& value) = 0;
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // Test builds only: opened URLs are appended to this file, one a line, instead of launched.
  void record_opened_urls(std::string path) { url_record_ = std::move(path); }

 protected:
  // A call from the page's bridge: `kind` is "invoke" (a backend command) or "service".
  void page_call(std::uint64_t call_id, std::string_view kind, std::string name, const Json& args);

  // Toolkit services. Each answers `call_id` itself, at once or later.
  virtual Status launch_url(const std::string& url) = 0;
  virtual void pick_folder(std::uint64_t call_id, const std::string& title) = 0;
  virtual Status write_clipboard(const std::string& text) = 0;
  virtual void close_window() = 0;
  virtual Json window_state() = 0;

  CommandHandler handler_;

 private:
  Result<Json> service(std::uint64_t call_id, const std::string& name, const Json& args,
                       bool& answered_later);
  Status open_url(const std::string& url);

  std::optional<std::string> url_record_;
};

// The host of this platform.
std::unique_ptr<WebViewHost> make_web_view_host(bool automation);

}  // namespace corvane::host
