// The web-view host on Windows: a Win32 window with a WebView2 view (the runtime installed on
// the machine; its loader DLL travels inside the program). The engine file only carries things
// between the engine and the host base, which decides.
#include <windows.h>
// Windows headers first: the others build on them.
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "WebView2.h"
#include "host/web_view_host.hpp"
#include "host/webview2_loader.hpp"
#include "host/win32_window.hpp"
#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "platform/wide.hpp"

// mingw-w64's __uuidof reads one specialisation per interface; the SDK's header defines the ids.
#define CORVANE_UUID_OF(I)                  \
  template <>                               \
  inline const GUID& __mingw_uuidof<I>() {  \
    return IID_##I;                         \
  }                                         \
  template <>                               \
  inline const GUID& __mingw_uuidof<I*>() { \
    return IID_##I;                         \
  }
CORVANE_UUID_OF(ICoreWebView2Controller4)
CORVANE_UUID_OF(ICoreWebView2Settings3)
CORVANE_UUID_OF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
CORVANE_UUID_OF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
CORVANE_UUID_OF(ICoreWebView2WebResourceRequestedEventHandler)
CORVANE_UUID_OF(ICoreWebView2WebMessageReceivedEventHandler)
CORVANE_UUID_OF(ICoreWebView2NavigationStartingEventHandler)
CORVANE_UUID_OF(ICoreWebView2NewWindowRequestedEventHandler)
CORVANE_UUID_OF(ICoreWebView2ScriptDialogOpeningEventHandler)
CORVANE_UUID_OF(ICoreWebView2WindowCloseRequestedEventHandler)
CORVANE_UUID_OF(ICoreWebView2ProcessFailedEventHandler)
CORVANE_UUID_OF(ICoreWebView2_4)
CORVANE_UUID_OF(ICoreWebView2PermissionRequestedEventHandler)
CORVANE_UUID_OF(ICoreWebView2DownloadStartingEventHandler)
#undef CORVANE_UUID_OF

namespace corvane::host {
namespace {

using Microsoft::WRL::ComPtr;
using platform::hresult_text;
using platform::narrow;
using platform::widen;

// The page's origin: a name that can never resolve, served by the host alone.
constexpr const char* kPageScheme = "https";
constexpr const char* kPageHost = "corvane-installer.invalid";
// Posted by wake() to the message-only window; values from WM_APP upward are left to the
// application, so no system message shares it.
constexpr UINT kRunPosted = WM_APP + 1;

// A text the engine allocated for us.
std::string take(LPWSTR text) {
  // A null text gives "" and frees nothing. Callers take their out-parameter before checking the
  // HRESULT, so a string the engine filled is freed on every path.
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// The engine's callbacks: a COM object around a function, with the handler's own signature.
template <class I, class Invoke = decltype(&I::Invoke)>
class Callback;
// Matches I::Invoke's member-function type to recover its parameter list A..., so the wrapped
// std::function takes exactly the handler's arguments and Invoke can forward them unchanged.
template <class I, class C, class... A>
class Callback<I, HRESULT (C::*)(A...)> final : public I {
 public:
  explicit Callback(std::function<HRESULT(A...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(I))) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // The last Release deletes the object through a temporary unique_ptr; nothing may touch the
    // object after refs_ reaches zero.
    if (left == 0) std::unique_ptr<Callback>{this};  // COM objects own themselves
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A... a) override { return fn_(a...); }

 private:
  std::function<HRESULT(A...)> fn_;
  // Starts at one: the creator's reference, which callback() gives to a ComPtr with Attach and so
  // does not count twice. Atomic because the engine may add and release references from its own
  // threads.
  std::atomic<ULONG> refs_{1};
};

template <class I, class F>
ComPtr<I> callback(F fn) {
  ComPtr<I> handler;
  // Attach takes over the initial reference without AddRef. The returned ComPtr is a temporary in
  // each caller, so after the add_* or create call the object lives only through the references
  // the engine took.
  handler.Attach(std::make_unique<Callback<I>>(std::move(fn)).release());
  return handler;
}

// The loader's answer when no runtime is available to this user.
bool runtime_not_found(HRESULT hr) { return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

using CreateEnvironment =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

template <class F>
F loader_function(HMODULE loader, const char* name) {
  // A missing export gives a null pointer, which start_engine checks before any call.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
}

class WebView2Host : public WebViewHost {
 public:
  // Must run on the thread that later calls run(): a window's messages, posted_window_'s included,
  // are retrieved only by the thread that created it.
  explicit WebView2Host(Key key) : WebViewHost(key) {
    // Posted work goes through a message-only window: thread messages are lost in modal loops.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A lambda without captures converts to a WNDPROC; the host is found through the user data set
    // just below instead.
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (message == kRunPosted) {
        reinterpret_cast<WebView2Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))->run_posted();
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvaneInstallerPosted";
    RegisterClassExW(&wc);
    // HWND_MESSAGE makes a window that is never shown but takes posted messages. Being a window,
    // its messages are dispatched by any loop on this thread, including the modal loops of
    // MessageBoxW and the folder dialog.
    posted_window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
    SetWindowLongPtrW(posted_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  Status open(const app::Settings& settings) override;
  Status run() override;

 protected:
  void run_script(const std::string& script) override {
    // Before the controller arrives and after close_view() there is no view; the script is
    // dropped.
    if (!view_) return;
    // The page's call then stays unanswered: say so where a fatal error would go.
    if (const HRESULT hr = view_->ExecuteScript(widen(script).c_str(), nullptr); FAILED(hr))
      std::fprintf(stderr, "corvane: a script did not run: %s\n", hresult_text(hr).c_str());
  }
  // PostMessageW may be called from any thread; run_posted() then runs on the window's own thread
  // when the loop dispatches kRunPosted.
  void wake() override { PostMessageW(posted_window_, kRunPosted, 0, 0); }
  Status launch_url(const std::string& url) override { return shell_open(url); }
  void pick_folder(const std::string& title, FolderChosen done) override;
  Status write_clipboard(const std::string& text) override;
  void close_window() override {
    // WM_CLOSE is posted, not sent, so the window is destroyed later by the loop rather than
    // inside the engine handler or service that asked. Once WM_DESTROY has cleared window_, this
    // does nothing.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  }
  Json window_state() override;

 private:
  Status start_engine(const std::string& data_folder);
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  // The view's set-up, one concern each, all before the first navigation.
  HRESULT configure_view();
  HRESULT serve_page();
  HRESULT hear_page();
  HRESULT keep_on_origin();
  HRESULT show_script_dialogs();
  HRESULT refuse_permissions_and_downloads();
  HRESULT follow_view_lifetime();
  // Called once, from WM_DESTROY: unregisters every handler, closes the controller and drops the
  // engine objects.
  void close_view();

  std::optional<LRESULT> on_window_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void fail(const std::string& text);
  HRESULT fit_view();
  void follow(Navigation decision, const std::string& url);
  void show_folder_picker(const std::string& title, const FolderChosen& done);

  HWND posted_window_ = nullptr;
  // Null until open() creates the window and again from WM_DESTROY on; fail, fit_view and
  // close_window check it.
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  // One registration a handler, removed when the window goes.
  struct Tokens {
    EventRegistrationToken resource{}, message{}, navigation{}, new_window{}, script_dialog{},
        permission{}, download{}, close{}, process_failed{};
  } tokens_;
  // Only the first failure is kept; run() returns it after the loop ends.
  std::optional<std::string> failure_;
};

// attach() runs first, as the base requires, so settings() and page_origin() already carry the
// fixed origin for everything below.
Status WebView2Host::open(const app::Settings& app_settings) {
  app::Settings s = app_settings;
  s.scheme = kPageScheme;
  s.host = kPageHost;
  attach(s);
  // Apartment-threaded COM on this thread serves the engine's callbacks and the folder dialog.
  // S_FALSE (already initialised the same way) passes; RPC_E_CHANGED_MODE fails.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Error{"COM is unavailable"};

  auto window = create_main_window(settings().window,
                                   [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
                                     return on_window_message(hwnd, message, wparam, lparam);
                                   });
  if (!window) return window.failure();
  window_ = window.value();

  // The profile (cache, storage) and the loader live under the user's local application data,
  // by app id.
  PWSTR local = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  // Taken before the HRESULT check, so the folder text is freed on both paths.
  const std::string local_folder = take(local);
  Status started =
      FAILED(found) ? Error{"cannot find the local application data folder: " + hresult_text(found)}
                    : start_engine(platform::join_path(local_folder, settings().app_id));
  // Destroying the window runs the WM_DESTROY path (window_closed, close_view, PostQuitMessage),
  // so a run() after a failed open() leaves its loop at once.
  if (!started) DestroyWindow(window_);
  return started;
}

// Success only means creation was requested. The environment, the controller and every set-up step
// arrive later, inside run(), and their failures reach the caller through failure_ and run()
// rather than through open().
Status WebView2Host::start_engine(const std::string& data_folder) {
  const auto loader = load_webview2_loader(data_folder);
  if (!loader) return loader.failure();
  const auto version = loader_function<BrowserVersion>(
      loader.value(), "GetAvailableCoreWebView2BrowserVersionString");
  const auto create = loader_function<CreateEnvironment>(
      loader.value(), "CreateCoreWebView2EnvironmentWithOptions");
  if (!version || !create) return Error{"the WebView2 loader lacks its entry points"};

  // The loader's own answer says whether a runtime is there for this user; past it, any failure
  // of the engine is the program's fatal error, without a dialog.
  LPWSTR available = nullptr;
  const HRESULT asked = version(nullptr, &available);
  const std::string runtime = take(available);
  // A runtime is missing when the loader answers file-not-found, or succeeds with an empty
  // version. Any other failed query falls through, and the creation call below reports its own
  // error.
  if (runtime_not_found(asked) || (SUCCEEDED(asked) && runtime.empty())) {
    show_runtime_missing_dialog(window_);
    return Error{"no WebView2 runtime: " + hresult_text(asked)};
  }

  // A null browser folder means the installed runtime; the profile goes to data_folder. The
  // completion handler is called later, from the message loop.
  const HRESULT hr = create(nullptr, widen(data_folder).c_str(), nullptr,
                            callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                [this](HRESULT result, ICoreWebView2Environment* environment) {
                                  return on_environment(result, environment);
                                })
                                .Get());
  if (FAILED(hr)) return Error{"cannot start WebView2: " + hresult_text(hr)};
  return ok();
}

Status WebView2Host::run() {
  MSG message;
  // GetMessageW returns 0 on WM_QUIT (posted in WM_DESTROY) and -1 on error; the loop stops on
  // both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // A recorded failure overrides the normal end, since fail() destroys the window and so also ends
  // the loop by the same WM_QUIT.
  if (failure_) return Error{*failure_};
  return ok();
}

void WebView2Host::fail(const std::string& text) {
  // Keeps the first failure: the teardown that DestroyWindow starts cannot replace the cause with
  // a later text.
  if (!failure_) failure_ = text;
  if (window_) DestroyWindow(window_);
}

HRESULT WebView2Host::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  // S_OK goes back to the engine in every case; a failure travels only through fail(). A success
  // with no environment is reported as E_POINTER.
  if (FAILED(result) || !environment) {
    fail("cannot start WebView2: " + hresult_text(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  environment_ = environment;
  const HRESULT hr = environment_->CreateCoreWebView2Controller(
      window_, callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                   [this](HRESULT r, ICoreWebView2Controller* controller) {
                     return on_controller(r, controller);
                   })
                   .Get());
  if (FAILED(hr)) fail("cannot create the web view: " + hresult_text(hr));
  return S_OK;
}

HRESULT WebView2Host::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    fail("cannot create the web view: " + hresult_text(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  // The window may have been destroyed while the controller was being made; then the controller is
  // not kept and nothing is set up.
  if (!window_) return S_OK;  // closed meanwhile
  controller_ = controller;
  HRESULT hr = controller_->get_CoreWebView2(&view_);
  const struct {
    const char* what;
    HRESULT (WebView2Host::*step)();
  } steps[] = {{"its settings", &WebView2Host::configure_view},
               {"the page's files", &WebView2Host::serve_page},
               {"the bridge", &WebView2Host::hear_page},
               {"its navigation rules", &WebView2Host::keep_on_origin},
               {"the page's dialogs", &WebView2Host::show_script_dialogs},
               {"its permissions and downloads", &WebView2Host::refuse_permissions_and_downloads},
               {"its lifetime", &WebView2Host::follow_view_lifetime}};
  const char* what = "the view";
  // The steps run in order and stop at the first failure; what names it. If hear_page fails, the
  // message reads "cannot set up the web view (the bridge): ...". If get_CoreWebView2 itself
  // failed, the loop breaks at once and what stays "the view".
  for (const auto& step : steps) {
    if (FAILED(hr)) break;
    what = step.what;
    hr = (this->*step.step)();
  }
  if (SUCCEEDED(hr)) {
    what = "the entry page";
    hr = view_->Navigate(widen(page_origin() + "/" + settings().entry).c_str());
  }
  if (FAILED(hr))
    fail(std::string("cannot set up the web view (") + what + "): " + hresult_text(hr));
  return S_OK;
}

HRESULT WebView2Host::configure_view() {
  // Sizes the view to the client area now, since the WM_SIZE messages of the window's creation
  // came before the controller existed.
  HRESULT hr = fit_view();
  // Files dropped on the window are the host's: the view does not navigate to them.
  ComPtr<ICoreWebView2Controller4> controller4;
  // Each call runs only when all before it succeeded; the first failing HRESULT is what the step
  // reports.
  if (SUCCEEDED(hr)) hr = controller_.As(&controller4);
  if (SUCCEEDED(hr)) hr = controller4->put_AllowExternalDrop(FALSE);
  ComPtr<ICoreWebView2Settings> base;
  if (SUCCEEDED(hr)) hr = view_->get_Settings(&base);
  ComPtr<ICoreWebView2Settings3> web;
  if (SUCCEEDED(hr)) hr = base.As(&web);
  if (SUCCEEDED(hr)) hr = web->put_AreDevToolsEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = web->put_AreDefaultContextMenusEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = web->put_IsStatusBarEnabled(FALSE);
  // The host shows alert and confirm itself (show_script_dialogs).
  if (SUCCEEDED(hr)) hr = web->put_AreDefaultScriptDialogsEnabled(FALSE);
  // F5 or Ctrl+R would restart the wizard while commands still run; printing, find, developer
  // tools have no place in it either. Zoom keeps its keys.
  if (SUCCEEDED(hr)) hr = web->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  return hr;
}

HRESULT WebView2Host::serve_page() {
  // Only requests under the page's origin reach the handler below. Since that host never resolves,
  // these answers are all the origin ever serves.
  HRESULT hr = view_->AddWebResourceRequestedFilter(widen(page_origin() + "/*").c_str(),
                                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(hr)) return hr;
  return view_->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            LPWSTR uri = nullptr;
            HRESULT hr = args->get_Request(&request);
            if (SUCCEEDED(hr)) hr = request->get_Uri(&uri);
            const std::string url = take(uri);
            // The URI was taken first, so it is freed even when this returns early.
            if (FAILED(hr)) return hr;
            const PageResponse page = page_response(
                settings(), url, [](const std::string& path) -> std::optional<std::string_view> {
                  for (const PageFile& f : embedded_page_files())
                    if (f.path == path) return f.bytes;
                  return std::nullopt;
                });
            ComPtr<IStream> body;
            // SHCreateMemStream copies the bytes into a new stream, so page.body need not outlive
            // the response. A null stream is reported as out of memory.
            body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()),
                                          static_cast<UINT>(page.body.size())));
            if (!body) return E_OUTOFMEMORY;
            const std::wstring headers =
                widen("Content-Type: " + page.content_type +
                      "\r\nContent-Security-Policy: " + page.content_security_policy);
            ComPtr<ICoreWebView2WebResourceResponse> response;
            hr = environment_->CreateWebResourceResponse(body.Get(), page.status,
                                                         page.status == 200 ? L"OK" : L"Not Found",
                                                         headers.c_str(), &response);
            if (SUCCEEDED(hr)) hr = args->put_Response(response.Get());
            return hr;
          })
          .Get(),
      &tokens_.resource);
}

HRESULT WebView2Host::hear_page() {
  HRESULT hr = view_->AddScriptToExecuteOnDocumentCreated(
      widen(bridge_script("(text) => window.chrome.webview.postMessage(text)")).c_str(), nullptr);
  if (FAILED(hr)) return hr;
  return view_->add_WebMessageReceived(
      callback<ICoreWebView2WebMessageReceivedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            // Only the top document's messages arrive here; frames have events of their own.
            LPWSTR source = nullptr;
            HRESULT hr = args->get_Source(&source);
            const std::string uri = take(source);
            LPWSTR text = nullptr;
            // A message that is not a string makes this call fail; the handler then returns the
            // error and nothing reaches receive().
            if (SUCCEEDED(hr)) hr = args->TryGetWebMessageAsString(&text);
            const std::string message = take(text);
            // main_frame is always true here, as only top-document messages arrive; receive()
            // still checks the origin taken from the source URI.
            if (SUCCEEDED(hr)) receive(origin_of(uri), true, message);
            return hr;
          })
          .Get(),
      &tokens_.message);
}

HRESULT WebView2Host::keep_on_origin() {
  HRESULT hr = view_->add_NavigationStarting(
      callback<ICoreWebView2NavigationStartingEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            LPWSTR uri = nullptr;
            BOOL user = FALSE;
            HRESULT hr = args->get_Uri(&uri);
            const std::string url = take(uri);
            if (SUCCEEDED(hr)) hr = args->get_IsUserInitiated(&user);
            // A navigation whose URL or initiator cannot be read is cancelled, never loaded.
            if (FAILED(hr)) return args->put_Cancel(TRUE);
            const Navigation decision = navigation(url, user != FALSE);
            // Both cancel and open_outside stop the view; only load leaves the navigation running.
            // The returned HRESULT is then that of put_Cancel.
            if (decision != Navigation::load) hr = args->put_Cancel(TRUE);
            follow(decision, url);
            return hr;
          })
          .Get(),
      &tokens_.navigation);
  if (FAILED(hr)) return hr;
  return view_->add_NewWindowRequested(
      callback<ICoreWebView2NewWindowRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            // Handled is set before anything is read, so even when reading the URI fails the
            // engine makes no window of its own.
            HRESULT hr = args->put_Handled(TRUE);  // no window is made: this one is the only one
            LPWSTR uri = nullptr;
            BOOL user = FALSE;
            if (SUCCEEDED(hr)) hr = args->get_Uri(&uri);
            const std::string url = take(uri);
            if (SUCCEEDED(hr)) hr = args->get_IsUserInitiated(&user);
            if (SUCCEEDED(hr)) follow(new_window(url, user != FALSE), url);
            return hr;
          })
          .Get(),
      &tokens_.new_window);
}

HRESULT WebView2Host::show_script_dialogs() {
  return view_->add_ScriptDialogOpening(
      callback<ICoreWebView2ScriptDialogOpeningEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) -> HRESULT {
            COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
            LPWSTR text = nullptr;
            HRESULT hr = args->get_Kind(&kind);
            if (SUCCEEDED(hr)) hr = args->get_Message(&text);
            const std::wstring message = widen(take(text));
            if (FAILED(hr)) return hr;
            // Prompt and beforeunload dialogs are returned without Accept.
            if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT &&
                kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM)
              return S_OK;  // the engine's answer: cancelled
            // A modal box never runs inside an engine handler: the answer waits on a deferral.
            ComPtr<ICoreWebView2Deferral> deferral;
            hr = args->GetDeferral(&deferral);
            if (FAILED(hr)) return hr;
            // The captured deferral and args keep the event alive until the posted work answers it
            // after the box closes. Another dialog opening meanwhile gets its own deferral and
            // post.
            post([this, kind, message, deferral,
                  held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>(args)] {
              const std::wstring title = widen(settings().window.title);
              bool accepted = true;  // an alert once read
              if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT)
                MessageBoxW(window_, message.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
              else
                accepted = MessageBoxW(window_, message.c_str(), title.c_str(),
                                       MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
              // An alert always calls Accept; a confirm calls Accept only on OK, and Cancel just
              // completes the deferral, which the page reads as false.
              HRESULT answered = accepted ? held->Accept() : S_OK;
              if (SUCCEEDED(answered)) answered = deferral->Complete();
              if (FAILED(answered))
                std::fprintf(stderr, "corvane: the page's dialog was not answered: %s\n",
                             hresult_text(answered).c_str());
            });
            return S_OK;
          })
          .Get(),
      &tokens_.script_dialog);
}

HRESULT WebView2Host::refuse_permissions_and_downloads() {
  // The wizard needs no camera, microphone, location, notification or clipboard reading, and
  // saves nothing through the view: every request is denied without asking the player, and every
  // download is cancelled before it writes a byte (the installer is the backend's download).
  HRESULT hr = view_->add_PermissionRequested(
      callback<ICoreWebView2PermissionRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
            // No capture: the denial needs nothing from the host.
            return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
          })
          .Get(),
      &tokens_.permission);
  ComPtr<ICoreWebView2_4> view4;
  // Download events need ICoreWebView2_4. A runtime without it fails this step, and with it the
  // whole set-up as "its permissions and downloads".
  if (SUCCEEDED(hr)) hr = view_.As(&view4);
  if (FAILED(hr)) return hr;
  return view4->add_DownloadStarting(
      callback<ICoreWebView2DownloadStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
            HRESULT hr = args->put_Cancel(TRUE);
            if (SUCCEEDED(hr)) hr = args->put_Handled(TRUE);
            return hr;
          })
          .Get(),
      &tokens_.download);
}

HRESULT WebView2Host::follow_view_lifetime() {
  HRESULT hr = view_->add_WindowCloseRequested(
      callback<ICoreWebView2WindowCloseRequestedEventHandler>([this](ICoreWebView2*, IUnknown*) {
        close_window();
        return S_OK;
      }).Get(),
      &tokens_.close);
  if (FAILED(hr)) return hr;
  return view_->add_ProcessFailed(
      callback<ICoreWebView2ProcessFailedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            const HRESULT hr = args->get_ProcessFailedKind(&kind);
            // A renderer that stops answering may come back; every other failure loses the page.
            if (SUCCEEDED(hr) &&
                kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
              return S_OK;
            const std::string text =
                "the web engine stopped" +
                (SUCCEEDED(hr) ? " (process failure kind " + std::to_string(kind) + ")" : "");
            // fail() destroys the window and with it the controller, so it is posted rather than
            // run inside the engine's own handler. run() then returns, for example, "the web
            // engine stopped (process failure kind N)".
            post([this, text] { fail(text); });
            return S_OK;
          })
          .Get(),
      &tokens_.process_failed);
}

void WebView2Host::close_view() {
  // The window is going: a failure here leaves nothing to undo.
  if (view_) {
    view_->remove_WebResourceRequested(tokens_.resource);
    view_->remove_WebMessageReceived(tokens_.message);
    view_->remove_NavigationStarting(tokens_.navigation);
    view_->remove_NewWindowRequested(tokens_.new_window);
    view_->remove_ScriptDialogOpening(tokens_.script_dialog);
    view_->remove_PermissionRequested(tokens_.permission);
    // The download token lives on ICoreWebView2_4, reached again here.
    if (ComPtr<ICoreWebView2_4> view4; SUCCEEDED(view_.As(&view4)))
      view4->remove_DownloadStarting(tokens_.download);
    view_->remove_WindowCloseRequested(tokens_.close);
    view_->remove_ProcessFailed(tokens_.process_failed);
  }
  if (controller_) controller_->Close();
  // Resetting the pointers makes run_script and fit_view do nothing from now on.
  view_.Reset();
  controller_.Reset();
  environment_.Reset();
}

std::optional<LRESULT> WebView2Host::on_window_message(HWND, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_SIZE:
      fit_view();  // a refused size leaves the view as it was, nothing more to do
      return std::nullopt;
    case WM_DESTROY:
      // window_closed() comes first, so the base drops answers and events before the view goes.
      // Clearing window_ then makes close_window, fit_view and fail leave the window alone, and
      // PostQuitMessage ends run().
      window_closed();
      close_view();
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return std::nullopt;
  }
}

HRESULT WebView2Host::fit_view() {
  // WM_SIZE arrives during the window's creation, before any controller, and after WM_DESTROY;
  // both cases succeed doing nothing.
  if (!controller_ || !window_) return S_OK;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  return controller_->put_Bounds(bounds);
}

void WebView2Host::follow(Navigation decision, const std::string& url) {
  // load and cancel need nothing more here; cancelling was already done in the handler.
  if (decision != Navigation::open_outside) return;
  // Not from inside the engine's handler; a followed link has no page call to answer a failure to.
  post([this, url] { static_cast<void>(open_followed_link(url)); });
}

void WebView2Host::pick_folder(const std::string& title, FolderChosen done) {
  // The call arrives inside the engine's message handler: the dialog waits for the loop.
  post([this, title, done = std::move(done)] { show_folder_picker(title, done); });
}

void WebView2Host::show_folder_picker(const std::string& title, const FolderChosen& done) {
  std::optional<std::string> chosen;
  ComPtr<IFileOpenDialog> dialog;
  // Every failure, a cancelled dialog included (Show then returns an error), leaves chosen empty,
  // so done is called exactly once, with nothing.
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    ComPtr<IShellItem> item;
    LPWSTR path = nullptr;
    if (SUCCEEDED(dialog->GetOptions(&options)) &&
        SUCCEEDED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)) &&
        SUCCEEDED(dialog->SetTitle(widen(title).c_str())) && SUCCEEDED(dialog->Show(window_)) &&
        SUCCEEDED(dialog->GetResult(&item)) &&
        SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
      chosen = take(path);
  }
  done(std::move(chosen));
}

Status WebView2Host::write_clipboard(const std::string& text) {
  const std::wstring wide = widen(text);
  const auto fail = [] { return platform::system_error(); };
  // The window becomes the clipboard's owner; EmptyClipboard clears the old contents before the
  // new text is set.
  if (!OpenClipboard(window_)) return fail();
  EmptyClipboard();
  // Counts the terminating null as well: "abc" needs (3 + 1) × 2 = 8 bytes.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) {
    CloseClipboard();
    return fail();
  }
  std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!SetClipboardData(CF_UNICODETEXT, memory)) {
    // The error is read before GlobalFree and CloseClipboard can change the thread's last error.
    // The memory is still the program's after a refused SetClipboardData, so it is freed here.
    const Error error = fail();
    GlobalFree(memory);
    CloseClipboard();
    return error;
  }
  CloseClipboard();  // the clipboard owns the memory now
  return ok();
}

Json WebView2Host::window_state() {
  RECT client{};
  GetClientRect(window_, &client);
  // Titles longer than 255 characters come back cut to 255, with room for the null.
  wchar_t title[256] = {};
  GetWindowTextW(window_, title, 256);
  const UINT dpi = GetDpiForWindow(window_);
  return Json{{"label", settings().window.label},
              {"title", narrow(title)},
              {"width", client.right - client.left},
              {"height", client.bottom - client.top},
              {"scaleFactor", dpi ? dpi / 96.0 : 1.0},
              {"maximized", IsZoomed(window_) != FALSE},
              {"focused", GetForegroundWindow() == window_},
              {"visible", IsWindowVisible(window_) != FALSE}};
}

}  // namespace

// The automation flag is not used on this platform. Hosted<> stops the workers before
// WebView2Host's destructor runs, and the thread calling this owns posted_window_, so it must be
// the one that calls open() and run().
std::unique_ptr<WebViewHost> make_web_view_host(bool) {
  return std::make_unique<Hosted<WebView2Host>>();
}

}  // namespace corvane::host
