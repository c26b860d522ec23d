// The web-view host on GTK 3 + WebKitGTK 4.1.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/web_view_host.hpp"

namespace corvane::host {
namespace {

// Paths in the registered GResources: a page file is looked up under kPageResources followed by
// the request path, so "/js/a.js" is read from "/corvane/page/js/a.js".
constexpr const char* kPageResources = "/corvane/page";
constexpr const char* kWindowIcon = "/corvane/icons/window.png";
// The same string names the handler registered in open, the signal detail connected to on_message
// and the window.webkit.messageHandlers entry the bridge posts to, so all three stay in step.
constexpr const char* kChannel = "corvane";

// An allowed origin such as http://127.0.0.1:18480 as a CORS allow-list pattern; the engine
// matches patterns without a port.
std::string cors_pattern(const std::string& origin) {
  const std::size_t scheme_end = origin.find("://");
  if (scheme_end == std::string::npos) return origin + "/*";
  std::string hostport = origin.substr(scheme_end + 3);
  // Anything after the host and port, such as a path, is dropped.
  hostport = hostport.substr(0, hostport.find('/'));
  const std::size_t colon = hostport.rfind(':');
  if (colon != std::string::npos && hostport.find(']', colon) == std::string::npos) {
    hostport.resize(colon);
  }
  return origin.substr(0, scheme_end + 3) + hostport + "/*";
}

// substr clamps to the string's length, so a string shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The GTK side of the host's platform hooks. It makes one toplevel window holding one web view,
// serves the app's scheme from GResources, and passes keyed bridge messages to the base class's
// receive.
class GtkWebViewHost : public WebViewHost {
 public:
  // automation_ is fixed here and decides in open whether WebDriver may attach and whether console
  // output reaches stdout.
  GtkWebViewHost(Key key, bool automation) : WebViewHost(key), automation_(automation) {}

  Status open(const app::Settings& settings) override;
  // Blocks in the GTK main loop until on_window_destroy calls gtk_main_quit. Work posted by
  // workers runs inside this loop through wake.
  Status run() override {
    gtk_main();
    return ok();
  }

 protected:
  void run_script(const std::string& script) override;
  void wake() override;
  Status launch_url(const std::string& url) override;
  void pick_folder(const std::string& title, FolderChosen done) override;
  Status write_clipboard(const std::string& text) override;
  void close_window() override;
  Json window_state() override;

 private:
  std::string origin_prefix() const { return page_origin() + "/"; }
  void serve(WebKitURISchemeRequest* request);
  bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void open_outside(WebKitNavigationAction* action);
  bool script_dialog(WebKitScriptDialog* dialog);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_window_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  bool automation_;
  // Random for each run and set in open. The bridge puts it before every message, and on_message
  // strips it to tell bridge messages from the rest.
  std::string bridge_key_;
  // Created in open. The signal handlers use them only after open has made them.
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
};

Status GtkWebViewHost::open(const app::Settings& app_settings) {
  // This comes first: it stores the settings read below and records this thread as the UI thread
  // that deliver and receive assert on.
  attach(app_settings);
  // The window's WM_CLASS (both parts) and Wayland app id are the application id, as the
  // desktop entry's StartupWMClass says, so that docks show its icon and name. The name is
  // read when the display opens; gtk_init resets the class, so that one is set after it.
  g_set_prgname(settings().app_id.c_str());
  // gtk_init_check returns false when GTK cannot open a display. The error then names DISPLAY's
  // value or says it is unset.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Error{std::string("cannot open display: ") +
                 (display ? display : "(DISPLAY is not set)")};
  }
  gdk_set_program_class(settings().app_id.c_str());
  g_set_application_name(settings().window.title.c_str());

  // No profile on disk: the wizard keeps nothing between runs.
  context_ = webkit_web_context_new_ephemeral();
  // The context accepts a WebDriver session only under automation. on_automation_started then
  // wires that session to this view.
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  // Every request for the app's scheme, whether a document, script or image, goes to serve through
  // on_scheme_request.
  webkit_web_context_register_uri_scheme(context_, settings().scheme.c_str(), on_scheme_request,
                                         this, nullptr);

  // Every frame can reach the channel, and the engine does not say which one sent a message:
  // the bridge, in the top frame only, puts a key of this run before each message, and a
  // message without it (a frame's, or a script's going around the bridge) is not heard.
  g_autofree char* key = g_uuid_string_random();
  bridge_key_ = key;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string bridge =
      bridge_script("(text) => window.webkit.messageHandlers." + std::string(kChannel) +
                    ".postMessage('" + bridge_key_ + "' + text)");
  // Injected at document start, so the bridge exists before any of the page's own scripts run.
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The handler is connected before the channel is registered. If registration fails, open returns
  // an error before any window exists.
  g_signal_connect(content, (std::string("script-message-received::") + kChannel).c_str(),
                   G_CALLBACK(on_message), this);
  if (!webkit_user_content_manager_register_script_message_handler(content, kChannel)) {
    return Error{"cannot register the page's message channel"};
  }

  // Developer tools are off, and scripts cannot open windows without a user gesture. Console
  // messages reach stdout only under automation, where a test run can read them.
  WebKitSettings* web_settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", automation_ ? TRUE : FALSE, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, "settings",
      web_settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  // The view holds the settings and the content manager from here on, so the local references are
  // dropped.
  g_object_unref(web_settings);
  g_object_unref(content);

  // The page's fetches to the two origins of its policy are readable without the servers'
  // cross-origin headers; the policy still decides which origins are reachable at all.
  std::vector<std::string> patterns;
  for (const std::string& origin : settings().fetch_origins)
    patterns.push_back(cors_pattern(origin));
  // The allow-list is a null-terminated array of C strings pointing into patterns, which stays
  // alive across the call.
  std::vector<const char*> pattern_ptrs;
  for (const std::string& p : patterns) pattern_ptrs.push_back(p.c_str());
  pattern_ptrs.push_back(nullptr);
  webkit_web_view_set_cors_allowlist(view_, pattern_ptrs.data());

  // Navigation, new-window requests, window.close, loss of the web process and script dialogs are
  // all routed to this host.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);

  const app::WindowSettings& w = settings().window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  gtk_window_set_role(GTK_WINDOW(window_), w.label.c_str());
  // The default size is only the initial inner size; the geometry hint enforces the minimum while
  // the user resizes.
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  GdkGeometry geometry{};
  geometry.min_width = w.min_width;
  geometry.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), w.decorated);
  // A missing icon resource leaves the window without an icon instead of failing open.
  if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(kWindowIcon, nullptr)) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  // destroy is where the host learns that the window is gone, however it was closed.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));

  // Loads the entry document from the app's own origin, "<scheme>://<host>/" followed by entry,
  // which serve answers from the page resources.
  webkit_web_view_load_uri(view_, (origin_prefix() + settings().entry).c_str());
  return ok();
}

void GtkWebViewHost::wake() {
  // Always queued, never run here: g_main_context_invoke would run it on the calling thread
  // whenever that thread can take the context (before gtk_main starts, after it returns).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        // Runs every queued function, then removes this idle source. Each post adds its own
        // source, so a later source may find the queue already drained and run nothing.
        static_cast<GtkWebViewHost*>(self)->run_posted();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkWebViewHost::run_script(const std::string& script) {
  // Runs in the page's default script world. No callback is passed, so the result and any
  // exception are discarded.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebViewHost::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self) {
  auto* host = static_cast<GtkWebViewHost*>(self);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  // The main frame is the one whose bridge knows the key; the view never leaves the app's
  // origin, so the view's address gives the origin.
  const char* uri = webkit_web_view_get_uri(host->view_);
  const std::string_view origin = origin_of(uri ? uri : "");
  // A non-string message yields no text. Its body is then empty, and from_bridge is false because
  // the random key is never empty.
  g_autofree char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  std::string_view body = text ? std::string_view(text) : std::string_view();
  // A body shorter than the key cannot equal it, so short messages count as not from the bridge.
  const bool from_bridge = body.substr(0, host->bridge_key_.size()) == host->bridge_key_;
  if (from_bridge) body.remove_prefix(host->bridge_key_.size());
  // receive refuses every message with from_bridge false and logs it as a frame's message.
  host->receive(origin, from_bridge, body);
}

void GtkWebViewHost::on_window_destroy(GtkWidget*, gpointer self) {
  // The host is marked closed first, so no later deliver or receive reaches a destroyed window.
  // gtk_main_quit then lets run() return.
  static_cast<GtkWebViewHost*>(self)->window_closed();
  gtk_main_quit();
}

void GtkWebViewHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkWebViewHost*>(self)->serve(request);
}

void GtkWebViewHost::serve(WebKitURISchemeRequest* request) {
  // page_response chooses the status, type and body. Its lookup leaves the GResource bytes it
  // found in found, so a 200 answer can stream them without a copy.
  GBytes* found = nullptr;  // the GResource's own bytes, which the answer borrows
  const PageResponse page =
      page_response(settings(), webkit_uri_scheme_request_get_uri(request),
                    [&found](const std::string& path) -> std::optional<std::string_view> {
                      found = g_resources_lookup_data((kPageResources + path).c_str(),
                                                      G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
                      if (!found) return std::nullopt;
                      gsize size = 0;
                      const auto* data = static_cast<const char*>(g_bytes_get_data(found, &size));
                      return std::string_view(data, size);
                    });
  // On a 200 with a resource, the stream takes its own reference on the resource bytes. Otherwise
  // it wraps the body, such as "Not found".
  GBytes* bytes = page.status == 200 && found
                      ? g_bytes_ref(found)
                      : g_bytes_new_static(page.body.data(), page.body.size());
  // The lookup's reference is released in both cases; the stream's reference keeps the resource
  // data alive.
  if (found) g_bytes_unref(found);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  // The policy is sent as a header with every served file, including the not-found answer, so the
  // page's CSP covers everything the scheme returns.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              page.content_security_policy.c_str());
  soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean GtkWebViewHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  return static_cast<GtkWebViewHost*>(self)->decide_policy(decision, type);
}

bool GtkWebViewHost::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Response decisions and every other type return false, so WebKit applies its own default
  // handling to them.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return false;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only a navigation that stays inside the page's origin prefix loads in the view. A new-window
  // request is never used here, even for the app's own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
      starts_with(uri, origin_prefix())) {
    webkit_policy_decision_use(decision);
    return true;
  }
  // The view stays on its own origin; a link the user followed elsewhere opens outside.
  webkit_policy_decision_ignore(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    open_outside(action);
  }
  // true tells WebKit that the decision was made here.
  return true;
}

void GtkWebViewHost::open_outside(WebKitNavigationAction* action) {
  // A navigation with no user gesture opens nothing outside, even if it is a new-window request or
  // a link click.
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A followed link has no page call to answer a failure to.
  if (uri) static_cast<void>(open_followed_link(uri));
}

// window.open and target=_blank links reach here. The link is offered to open_outside and no
// second view is created.
GtkWidget* GtkWebViewHost::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer self) {
  static_cast<GtkWebViewHost*>(self)->open_outside(action);
  return nullptr;  // the window is the only one
}

void GtkWebViewHost::on_view_close(WebKitWebView*, gpointer self) {
  // window.close() from the page closes the GTK window, which then goes through on_window_destroy.
  static_cast<GtkWebViewHost*>(self)->close_window();
}

void GtkWebViewHost::on_web_process_terminated(WebKitWebView*,
                                               WebKitWebProcessTerminationReason reason, gpointer) {
  // A termination requested through the API is expected and ignored. For any other reason the
  // process prints a message, flushes its output and exits with status 1; every reason other than
  // a crash is reported as running out of memory.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  g_printerr("The web engine stopped (%s).\n",
             reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "it ran out of memory");
  std::fflush(nullptr);
  std::_Exit(1);
}

gboolean GtkWebViewHost::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                          gpointer self) {
  return static_cast<GtkWebViewHost*>(self)->script_dialog(dialog);
}

bool GtkWebViewHost::script_dialog(WebKitScriptDialog* dialog) {
  // Returning false leaves the dialog to WebKit's default handling. That applies under automation
  // and to every type other than alert and confirm, such as prompt.
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Under automation the driver answers the page's dialogs itself.
  if (automation_ || (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)) {
    return false;
  }
  // The dialog is modal on the main window and carries its title. The page's text is passed
  // through "%s", so it is never read as a format string.
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(window_), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), settings().window.title.c_str());
  // The WebKit dialog is referenced for as long as the closure lives and released by its destroy
  // notify. The response handler records a confirm's answer, closes the WebKit dialog so the
  // page's call returns, then destroys the GTK box.
  g_signal_connect_data(
      box, "response", G_CALLBACK(+[](GtkDialog* box, gint response, gpointer data) {
        auto* d = static_cast<WebKitScriptDialog*>(data);
        if (webkit_script_dialog_get_dialog_type(d) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
          webkit_script_dialog_confirm_set_confirmed(d, response == GTK_RESPONSE_OK);
        }
        webkit_script_dialog_close(d);
        gtk_widget_destroy(GTK_WIDGET(box));
      }),
      webkit_script_dialog_ref(dialog),
      [](gpointer data, GClosure*) {
        webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(data));
      },
      GConnectFlags{});
  gtk_widget_show(box);
  // true tells WebKit that the dialog is handled here and will be closed later.
  return true;
}

void GtkWebViewHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                           gpointer self) {
  // Names the application in the session and makes every WebDriver request for a new view return
  // the view that already exists.
  auto* host = static_cast<GtkWebViewHost*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "corvane-installer");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), host);
}

WebKitWebView* GtkWebViewHost::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  // The driver never gets a second window; it always drives the one view.
  return static_cast<GtkWebViewHost*>(self)->view_;
}

Status GtkWebViewHost::launch_url(const std::string& url) {
  GError* error = nullptr;
  // Hands the URL to the desktop's default handler. The error returned is the launcher's own
  // message, or a generic one if it set none.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "cannot open " + url;
    g_clear_error(&error);
    return Error{text};
  }
  return ok();
}

void GtkWebViewHost::pick_folder(const std::string& title, FolderChosen done) {
  // The choice is asynchronous. done moves to the heap and is called from the response handler
  // with the path, or with nullopt when the dialog is cancelled or gives no local path; the
  // closure's destroy notify frees it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        std::optional<std::string> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          g_autofree char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
          if (path) chosen = path;
        }
        (*static_cast<FolderChosen*>(data))(std::move(chosen));
        // Drops the reference gtk_file_chooser_native_new gave, once done has run.
        g_object_unref(dialog);
      }),
      std::make_unique<FolderChosen>(std::move(done)).release(),
      [](gpointer data, GClosure*) {
        // Wrapping the pointer in a temporary unique_ptr deletes the callback.
        std::unique_ptr<FolderChosen>(static_cast<FolderChosen*>(data));
      },
      GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

Status GtkWebViewHost::write_clipboard(const std::string& text) {
  // Sets the desktop clipboard, not the primary selection, with the text's explicit length.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                         static_cast<gint>(text.size()));
  return ok();
}

void GtkWebViewHost::close_window() {
  // gtk_window_close acts as if the user closed the window, so the normal destroy path runs. It
  // does nothing before open has made the window.
  if (window_) gtk_window_close(GTK_WINDOW(window_));
}

Json GtkWebViewHost::window_state() {
  int width = 0, height = 0;
  // Reports the live window rather than the settings: its current size in logical pixels, the
  // scale factor, and whether it is maximized, focused and visible. Only the label comes from
  // settings.
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return Json{{"label", settings().window.label},
              {"title", gtk_window_get_title(GTK_WINDOW(window_))},
              {"width", width},
              {"height", height},
              {"scaleFactor", gtk_widget_get_scale_factor(window_)},
              {"maximized", gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE},
              {"focused", gtk_window_is_active(GTK_WINDOW(window_)) != FALSE},
              {"visible", gtk_widget_get_visible(window_) != FALSE}};
}

}  // namespace

std::unique_ptr<WebViewHost> make_web_view_host(bool automation) {
  // The factory that main calls. The GTK host is wrapped in Hosted and carries the automation
  // flag.
  return std::make_unique<Hosted<GtkWebViewHost>>(automation);
}

}  // namespace corvane::host
