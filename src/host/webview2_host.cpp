// The web-view host on Windows: a Win32 window with a WebView2 view (the runtime installed on
// the machine; its loader DLL is loaded from beside the program).
#include <windows.h>
// Windows headers first: the others build on them.
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "WebView2.h"
#include "host/web_view_host.hpp"
#include "host/win32_window.hpp"
#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "platform/wide.hpp"

namespace corvane::host {
namespace {

using platform::narrow;
using platform::widen;

// The page's origin: a name that can never resolve, served by the host alone.
constexpr const char* kPageScheme = "https";
constexpr const char* kPageHost = "corvane-installer.invalid";
constexpr UINT kRunPosted = WM_APP + 1;

// A COM reference released on every path (mingw-w64 has no WRL to lend one).
template <class T>
class Com {
 public:
  Com() = default;
  explicit Com(T* p) : p_(p) {}
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T** put() { return &p_; }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset(T* p = nullptr) {
    if (p) p->AddRef();
    if (p_) p_->Release();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

// A text the engine allocated for us.
std::string take(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// The engine's callbacks: one COM object per handler, around a function.
template <class I, class... A>
class Handler final : public I {
 public:
  Handler(const IID& iid, std::function<HRESULT(A...)> fn) : iid_(iid), fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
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
    if (left == 0) std::unique_ptr<Handler>{this};  // COM objects own themselves
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A... a) override { return fn_(a...); }

 private:
  const IID& iid_;
  std::function<HRESULT(A...)> fn_;
  std::atomic<ULONG> refs_{1};
};

template <class I, class... A, class F>
Com<I> com_handler(const IID& iid, F fn) {
  return Com<I>(std::make_unique<Handler<I, A...>>(iid, std::function<HRESULT(A...)>(std::move(fn)))
                    .release());
}

std::string hresult_text(HRESULT hr) { return platform::system_error_text(static_cast<int>(hr)); }

class WebView2Host final : public WebViewHost {
 public:
  WebView2Host() {
    // Posted work goes through a message-only window: thread messages are lost in modal loops.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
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
    posted_window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
    SetWindowLongPtrW(posted_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  Status open(const app::Settings& settings, CommandHandler handler) override;
  Status run() override;

 protected:
  void run_script(const std::string& script) override {
    if (view_) view_->ExecuteScript(widen(script).c_str(), nullptr);
  }
  void wake() override { PostMessageW(posted_window_, kRunPosted, 0, 0); }
  Status launch_url(const std::string& url) override { return shell_open(url); }
  void pick_folder(const std::string& title, FolderChosen done) override;
  Status write_clipboard(const std::string& text) override;
  void close_window() override {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  }
  Json window_state() override;

 private:
  std::optional<LRESULT> on_window_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void fail(const std::string& text);
  void fit_view();
  void open_outside(const std::string& url, bool user_initiated);

  HWND posted_window_ = nullptr;
  HWND window_ = nullptr;
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> view_;
  std::optional<std::string> failure_;
};

Status WebView2Host::open(const app::Settings& app_settings, CommandHandler handler) {
  app::Settings s = app_settings;
  s.scheme = kPageScheme;
  s.host = kPageHost;
  attach(s, std::move(handler));
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Error{"COM is unavailable"};

  auto window = create_main_window(settings().window,
                                   [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
                                     return on_window_message(hwnd, message, wparam, lparam);
                                   });
  if (!window) return window.failure();
  window_ = window.value();

  // The loader is looked for beside the program only.
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::string folder = platform::parent_folder(narrow(std::wstring_view(exe, n)));
  const HMODULE loader =
      LoadLibraryExW(widen(platform::join_path(folder, "WebView2Loader.dll")).c_str(), nullptr,
                     LOAD_WITH_ALTERED_SEARCH_PATH);
  using Create =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  const auto create = loader ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(
                                   loader, "CreateCoreWebView2EnvironmentWithOptions")))
                             : nullptr;
  if (!create) {
    const std::string text = "cannot load WebView2Loader.dll: " +
                             platform::system_error_text(static_cast<int>(GetLastError()));
    DestroyWindow(window_);
    return Error{text};
  }

  // The profile (cache, storage) lives under the user's local application data, by app id.
  std::wstring data_folder;
  PWSTR local = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    data_folder = widen(platform::join_path(take(local), settings().app_id));
  }
  auto created = com_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                             ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        return on_environment(result, environment);
      });
  const HRESULT hr =
      create(nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), nullptr, created.get());
  if (FAILED(hr)) {
    show_runtime_missing_dialog(window_);
    DestroyWindow(window_);
    return Error{"cannot start WebView2: " + hresult_text(hr)};
  }
  return ok();
}

Status WebView2Host::run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (failure_) return Error{*failure_};
  return ok();
}

void WebView2Host::fail(const std::string& text) {
  failure_ = text;
  if (window_) DestroyWindow(window_);
}

HRESULT WebView2Host::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    // What the loader answers when no runtime is installed for this user.
    show_runtime_missing_dialog(window_);
    fail("cannot start WebView2: " + hresult_text(result));
    return S_OK;
  }
  environment_.reset(environment);
  auto created = com_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                             ICoreWebView2Controller*>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT r, ICoreWebView2Controller* controller) {
        return on_controller(r, controller);
      });
  const HRESULT hr = environment_->CreateCoreWebView2Controller(window_, created.get());
  if (FAILED(hr)) fail("cannot create the web view: " + hresult_text(hr));
  return S_OK;
}

HRESULT WebView2Host::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    fail("cannot create the web view: " + hresult_text(result));
    return S_OK;
  }
  controller_.reset(controller);
  controller_->get_CoreWebView2(view_.put());
  fit_view();
  // Files dropped on the window are the host's: the view does not navigate to them.
  Com<ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller4,
                                            reinterpret_cast<void**>(controller4.put()))))
    controller4->put_AllowExternalDrop(FALSE);

  Com<ICoreWebView2Settings> web_settings;
  if (SUCCEEDED(view_->get_Settings(web_settings.put()))) {
    web_settings->put_AreDevToolsEnabled(FALSE);
    web_settings->put_AreDefaultContextMenusEnabled(FALSE);
    web_settings->put_IsStatusBarEnabled(FALSE);
    web_settings->put_AreDefaultScriptDialogsEnabled(FALSE);  // native boxes below
  }

  view_->AddScriptToExecuteOnDocumentCreated(
      widen(bridge_script("(text) => window.chrome.webview.postMessage(text)")).c_str(), nullptr);

  const std::string origin = page_origin();
  view_->AddWebResourceRequestedFilter(widen(origin + "/*").c_str(),
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EventRegistrationToken token{};
  view_->add_WebResourceRequested(
      com_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                  ICoreWebView2WebResourceRequestedEventArgs*>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            Com<ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(request.put()))) return S_OK;
            LPWSTR uri = nullptr;
            request->get_Uri(&uri);
            const PageResponse page =
                page_response(settings(), take(uri),
                              [](const std::string& path) -> std::optional<std::string_view> {
                                for (const PageFile& f : embedded_page_files())
                                  if (f.path == path) return f.bytes;
                                return std::nullopt;
                              });
            Com<IStream> body(SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()),
                                                static_cast<UINT>(page.body.size())));
            const std::wstring headers =
                widen("Content-Type: " + page.content_type +
                      "\r\nContent-Security-Policy: " + page.content_security_policy);
            Com<ICoreWebView2WebResourceResponse> response;
            if (SUCCEEDED(environment_->CreateWebResourceResponse(
                    body.get(), page.status, page.status == 200 ? L"OK" : L"Not Found",
                    headers.c_str(), response.put())))
              args->put_Response(response.get());
            return S_OK;
          })
          .get(),
      &token);

  view_->add_WebMessageReceived(
      com_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                  ICoreWebView2WebMessageReceivedEventArgs*>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            // Only the top document's messages arrive here; frames have events of their own.
            LPWSTR source = nullptr;
            args->get_Source(&source);
            const std::string uri = take(source);
            LPWSTR text = nullptr;
            if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
            receive(origin_of(uri), true, take(text));
            return S_OK;
          })
          .get(),
      &token);

  view_->add_NavigationStarting(
      com_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                  ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            const std::string url = take(uri);
            if (url.rfind(page_origin() + "/", 0) == 0) return S_OK;
            // The view stays on its own origin; a link the user followed opens outside.
            args->put_Cancel(TRUE);
            BOOL user = FALSE;
            args->get_IsUserInitiated(&user);
            open_outside(url, user != FALSE);
            return S_OK;
          })
          .get(),
      &token);

  view_->add_NewWindowRequested(
      com_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                  ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);  // the window is the only one
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            BOOL user = FALSE;
            args->get_IsUserInitiated(&user);
            open_outside(take(uri), user != FALSE);
            return S_OK;
          })
          .get(),
      &token);

  view_->add_ScriptDialogOpening(
      com_handler<ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                  ICoreWebView2ScriptDialogOpeningEventArgs*>(
          IID_ICoreWebView2ScriptDialogOpeningEventHandler,
          [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
            COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
            args->get_Kind(&kind);
            LPWSTR text = nullptr;
            args->get_Message(&text);
            const std::wstring message = widen(take(text));
            const std::wstring title = widen(settings().window.title);
            if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT) {
              MessageBoxW(window_, message.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
              args->Accept();
            } else if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM) {
              if (MessageBoxW(window_, message.c_str(), title.c_str(),
                              MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
                args->Accept();
            }
            return S_OK;
          })
          .get(),
      &token);

  view_->add_WindowCloseRequested(
      com_handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>(
          IID_ICoreWebView2WindowCloseRequestedEventHandler,
          [this](ICoreWebView2*, IUnknown*) {
            close_window();
            return S_OK;
          })
          .get(),
      &token);

  view_->add_ProcessFailed(com_handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                       ICoreWebView2ProcessFailedEventArgs*>(
                               IID_ICoreWebView2ProcessFailedEventHandler,
                               [](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
                                 std::fputs("The web engine stopped.\n", stderr);
                                 std::fflush(nullptr);
                                 std::_Exit(1);
                                 return S_OK;
                               })
                               .get(),
                           &token);

  view_->Navigate(widen(origin + "/" + settings().entry).c_str());
  return S_OK;
}

std::optional<LRESULT> WebView2Host::on_window_message(HWND, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_SIZE:
      fit_view();
      return std::nullopt;
    case WM_DESTROY:
      window_closed();
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return std::nullopt;
  }
}

void WebView2Host::fit_view() {
  if (!controller_ || !window_) return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebView2Host::open_outside(const std::string& url, bool user_initiated) {
  // A followed link has no page call to answer a failure to.
  if (user_initiated && app::may_open_link(url)) static_cast<void>(open_url(url));
}

void WebView2Host::pick_folder(const std::string& title, FolderChosen done) {
  std::optional<std::string> chosen;
  Com<IFileOpenDialog> dialog;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put())))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(widen(title).c_str());
    Com<IShellItem> item;
    if (SUCCEEDED(dialog->Show(window_)) && SUCCEEDED(dialog->GetResult(item.put()))) {
      LPWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = take(path);
    }
  }
  done(std::move(chosen));
}

Status WebView2Host::write_clipboard(const std::string& text) {
  const std::wstring wide = widen(text);
  const auto fail = [] {
    return Error{platform::system_error_text(static_cast<int>(GetLastError()))};
  };
  if (!OpenClipboard(window_)) return fail();
  EmptyClipboard();
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) {
    CloseClipboard();
    return fail();
  }
  std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!SetClipboardData(CF_UNICODETEXT, memory)) {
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

std::unique_ptr<WebViewHost> make_web_view_host(bool) { return std::make_unique<WebView2Host>(); }

}  // namespace corvane::host
