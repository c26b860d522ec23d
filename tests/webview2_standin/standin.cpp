// A stand-in for a WebView2 runtime's engine (EBWebView\x64\EmbeddedBrowserWebView.dll), for the
// Windows tests: Wine has no runtime. The real WebView2 loader inside the real program finds it
// through the loader's BrowserExecutableFolder policy and calls its one export, as it would call
// a runtime's. Only what the host uses does something; every other method answers E_NOTIMPL.
//
// It plays the engine's side of a scenario and records what the host did, both files named by
// the environment (the host reads neither):
//   CORVANE_STANDIN_SCENARIO  one step a line, fields separated by tabs:
//     environment HRESULT        how the environment's creation ends (default 0: it succeeds)
//     controller HRESULT         how the controller's creation ends (default 0)
//   then, run one by one once the host has navigated, each on its own turn of the host's loop:
//     request URL                a WebResourceRequested event (when a filter takes the URL)
//     message SOURCE TEXT        a WebMessageReceived event: TEXT posted by a page at SOURCE
//     navigate URL user|script   a NavigationStarting event
//     new-window URL user|script a NewWindowRequested event
//     script-dialog alert|confirm TEXT   a ScriptDialogOpening event
//     dialog-answer ok|cancel    the button pressed in the next modal dialogs (default ok)
//     wait-script TEXT           waits (20 s at most) until the host has run a script holding TEXT
//     close                      a WindowCloseRequested event (the page called window.close())
//     process-failed             a ProcessFailed event (the browser process exited)
//   CORVANE_STANDIN_LOG       receives one line per fact, fields separated by tabs, with "\",
//                             tab, line feed and carriage return written "\\", "\t", "\n", "\r":
//     environment USER_DATA_FOLDER | controller PARENT_TITLE | setting NAME VALUE
//     add EVENT | remove EVENT | document-script SCRIPT | filter URI | navigate URL
//     response URL STATUS REASON HEADERS BODY_HEX | response URL none | unfiltered URL
//     script ui|other SCRIPT | navigation URL user|script cancelled(0|1)
//     new-window URL user|script handled(0|1) window(0|1)
//     dialog TITLE in-handler(0|1) ok|cancel | accept in-handler(0|1) | script-dialog-done ACCEPTED
//     bounds WIDTHxHEIGHT | controller-close | timeout TEXT
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
// Windows headers first: the others build on them.
#include <objidl.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"

namespace {

// --- Text ---

std::string utf8(const wchar_t* text) {
  // Null and empty input return at once. With a length of -1 the conversion counts the terminating
  // null, so L"ab" gives n = 3. The buffer gets 3 bytes and the resize to 2 drops the null the
  // call wrote at the end.
  if (!text || !*text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n) - 1);
  return out;
}

std::wstring wide(const std::string& text) {
  // Empty text returns without calling the conversion. Here the length is given explicitly, so no
  // terminator is counted and n is exactly the number of wide characters written.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The buffer holds 32768 wide characters, the size limit of an environment value. On success the
// call returns the length without the terminator. If the buffer is too small it returns the size
// it needs, and if the variable is missing it returns 0. The range check turns both of those into
// an empty string.
std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

// A text the host frees with CoTaskMemFree.
LPWSTR co_text(const std::string& text) {
  // The memory comes from CoTaskMemAlloc so the host can free it with CoTaskMemFree, as it does
  // for WebView2 strings. size + 1 characters are copied so the terminator comes along. If the
  // allocation fails the result is null and nothing is copied.
  const std::wstring w = wide(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (out) std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  return out;
}

std::string escaped(const std::string& text) {
  // This is the inverse of the unescape in the host test. The backslash is doubled first so that a
  // real backslash followed by "t" reads back as two characters, not a tab. For example, a tab
  // between a and b becomes a, backslash, t, b.
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
  // The result always has at least one field. "a\t\tb" gives {"a", "", "b"}, and a trailing tab
  // gives a trailing empty field. On the last pass tab is npos, so substr takes the rest of the
  // line.
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A filter's "*" stands for any run of characters.
bool matches(const std::string& pattern, const std::string& text) {
  // An empty pattern matches only empty text. This is the end of every successful recursion.
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (std::size_t i = 0; i <= text.size(); ++i)
      if (matches(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  // A literal character must equal the next text character exactly. Comparison is case-sensitive
  // and works byte by byte on UTF-8 text.
  return !text.empty() && pattern[0] == text[0] && matches(pattern.substr(1), text.substr(1));
}

// --- COM plumbing: every object lives as long as the process, so references are not counted ---

HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }

template <class Vtbl>
Vtbl stub_table() {
  // The vtable struct is treated as an array of pointer-sized slots, and every slot gets
  // not_implemented. Any method the host calls that the code below does not set therefore answers
  // E_NOTIMPL.
  Vtbl table;
  const auto stub = reinterpret_cast<void*>(&not_implemented);
  for (std::size_t i = 0; i < sizeof table / sizeof stub; ++i)
    std::memcpy(reinterpret_cast<char*>(&table) + i * sizeof stub, &stub, sizeof stub);
  return table;
}

template <class I>
ULONG STDMETHODCALLTYPE no_count(I*) {
  // The count is fixed at 1. Objects are never freed through Release: they live in static storage
  // or in keep() until the process ends.
  return 1;
}

// The object answers for each of `iids` with itself.
template <class I, const IID*... iids>
HRESULT STDMETHODCALLTYPE query(I* self, REFIID riid, void** out) {
  // The fold expression compares riid with each listed IID. On a match the object hands back
  // itself with no AddRef, since counts are not kept. A null out-pointer gives E_POINTER, and an
  // unknown IID clears *out and gives E_NOINTERFACE.
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || (IsEqualIID(riid, *iids) || ...)) {
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

template <class Vtbl, class I, const IID*... iids>
Vtbl com_table() {
  // Starts from the all-stub table and sets only the three IUnknown slots. Each caller then
  // overwrites the methods it implements.
  Vtbl table = stub_table<Vtbl>();
  table.QueryInterface = &query<I, iids...>;
  table.AddRef = &no_count<I>;
  table.Release = &no_count<I>;
  return table;
}

// Objects made during the run, kept until the process ends.
template <class T>
T* keep(std::unique_ptr<T> object) {
  // The shared_ptr<void> keeps the deleter of the real type, so each kept object is destroyed as
  // its own type at exit. The raw pointer returned stays valid until then. The lock lets keep be
  // called from any thread.
  static std::mutex mutex;
  static std::vector<std::shared_ptr<void>> kept;
  std::lock_guard lock(mutex);
  T* raw = object.get();
  kept.push_back(std::shared_ptr<T>(std::move(object)));
  return raw;
}

// --- The engine's state ---

enum Event {
  // The enumerators index kEventNames. Their order must match that table, and kEventCount sizes
  // it.
  kNavigationStarting,
  kWebMessageReceived,
  kWebResourceRequested,
  kNewWindowRequested,
  kScriptDialogOpening,
  kWindowCloseRequested,
  kProcessFailed,
  kPermissionRequested,
  kDownloadStarting,
  kOtherEvent,
  kEventCount
};
// These are the names written in the "add" and "remove" log lines. The host test compares them
// with its own event list.
constexpr const char* kEventNames[kEventCount] = {"NavigationStarting",   "WebMessageReceived",
                                                  "WebResourceRequested", "NewWindowRequested",
                                                  "ScriptDialogOpening",  "WindowCloseRequested",
                                                  "ProcessFailed",        "PermissionRequested",
                                                  "DownloadStarting",     "other"};

// This is the single process-wide state. Scenario fields are filled on the first environment call.
// Steps, tasks and handlers are then driven from the UI thread through the loop window.
struct Engine {
  std::mutex log_mutex;
  std::FILE* log = nullptr;
  // Each element is the tab-split fields of one scenario line, in file order. The "environment"
  // and "controller" lines are excluded because they only set results.
  std::vector<std::vector<std::string>> steps;
  // This index advances only when run_step returns true, so a waiting step is tried again on the
  // next timer tick.
  std::size_t next_step = 0;
  HRESULT environment_result = S_OK;
  HRESULT controller_result = S_OK;
  // The thread of the first environment call. ExecuteScript compares the current thread with it to
  // log "ui" or "other".
  DWORD ui_thread = 0;
  // A message-only window on the UI thread. It receives the kRunTask messages posted by later()
  // and the step timer.
  HWND loop = nullptr;
  // Callbacks run first in, first out. Each kRunTask message pops exactly one.
  std::deque<std::function<void()>> tasks;
  bool started = false;
  int handler_depth = 0;  // > 0 while the host's handler of an event runs
  // The button pressed in modal dialogs from now on. A "dialog-answer" step changes it.
  bool answer_ok = true;
  // Each dialog window is logged and answered only once, even if it is activated again.
  std::set<HWND> dialogs_seen;
  // Every script text passed to ExecuteScript, searched by "wait-script" steps.
  std::vector<std::string> scripts;
  // The tick count when the current "wait-script" began. 0 means no wait has started yet.
  ULONGLONG waiting_since = 0;
  // Tokens start at 1 and grow, so each registration has its own token.
  INT64 last_token = 0;
  // A std::map keyed by increasing tokens, so iterating it follows the order in which handlers
  // were registered.
  std::map<INT64, std::pair<Event, IUnknown*>> handlers;
  // Patterns from AddWebResourceRequestedFilter. A "request" step raises its event only if one of
  // them matches.
  std::vector<std::string> filters;
  std::string page;  // the last URL navigated to
  HWND parent = nullptr;
};

// Constructed on the first call, so it is ready whichever exported or COM entry point runs first.
Engine& engine() {
  static Engine e;
  return e;
}

void record(const std::vector<std::string>& fields) {
  // Fields are escaped and joined by tabs, one line per fact. The lock orders lines written from
  // different threads, since ExecuteScript can be called off the UI thread. Without a log file the
  // fact is dropped.
  Engine& e = engine();
  std::lock_guard lock(e.log_mutex);
  if (!e.log) return;
  std::string line;
  for (const std::string& f : fields) {
    if (&f != &fields.front()) line += '\t';
    line += escaped(f);
  }
  std::fputs((line + "\n").c_str(), e.log);
  // Every line is flushed, so the log is complete even when the test kills the process at its time
  // limit.
  std::fflush(e.log);
}

std::string flag(bool b) { return b ? "1" : "0"; }

// A private message number for later(), and the id of the step timer on the loop window.
constexpr UINT kRunTask = WM_APP + 7;
constexpr UINT_PTR kStepTimer = 1;

// Runs `fn` later on the UI thread, from the host's own message loop, as the engine's callbacks do.
void later(std::function<void()> fn) {
  // Tasks run only when the host pumps messages on the loop window's thread. Since each message
  // pops one task from the front, tasks run in the order they were posted.
  Engine& e = engine();
  e.tasks.push_back(std::move(fn));
  PostMessageW(e.loop, kRunTask, 0, 0);
}

// Raises an event to every handler the host registered for it, in the order of registration.
template <class Handler, class Sender, class Args>
void raise(Event event, Sender* sender, Args* args) {
  Engine& e = engine();
  // Targets are copied before any handler runs, so a handler that adds or removes registrations
  // during Invoke does not disturb this loop. An event with no handler does nothing.
  std::vector<IUnknown*> targets;
  for (const auto& [token, entry] : e.handlers)
    if (entry.first == event) targets.push_back(entry.second);
  for (IUnknown* target : targets) {
    auto* handler = reinterpret_cast<Handler*>(target);
    // handler_depth is raised around each Invoke. "accept" and "dialog" facts then record whether
    // they happened inside a host handler.
    ++e.handler_depth;
    handler->lpVtbl->Invoke(handler, sender, args);
    --e.handler_depth;
  }
}

// --- Settings ---

struct Settings {
  // The interface is the first member, so a pointer to the struct and a pointer to its interface
  // are the same address. Every wrapper below relies on this layout for self_of and its casts.
  ICoreWebView2Settings3 iface;
};

// One function is instantiated per setting name. Each logs the name and 0 or 1. Only the put_
// methods are set here; the matching getters answer E_NOTIMPL.
template <const char* name>
HRESULT STDMETHODCALLTYPE put_setting(ICoreWebView2Settings3*, BOOL value) {
  record({"setting", name, flag(value != FALSE)});
  return S_OK;
}

// These are named arrays rather than literals because a string literal cannot be a template
// argument.
constexpr char kAreDevToolsEnabled[] = "AreDevToolsEnabled";
constexpr char kAreDefaultContextMenusEnabled[] = "AreDefaultContextMenusEnabled";
constexpr char kIsStatusBarEnabled[] = "IsStatusBarEnabled";
constexpr char kAreDefaultScriptDialogsEnabled[] = "AreDefaultScriptDialogsEnabled";
constexpr char kIsZoomControlEnabled[] = "IsZoomControlEnabled";
constexpr char kIsBuiltInErrorPageEnabled[] = "IsBuiltInErrorPageEnabled";
constexpr char kAreHostObjectsAllowed[] = "AreHostObjectsAllowed";
constexpr char kIsScriptEnabled[] = "IsScriptEnabled";
constexpr char kIsWebMessageEnabled[] = "IsWebMessageEnabled";
constexpr char kAreBrowserAcceleratorKeysEnabled[] = "AreBrowserAcceleratorKeysEnabled";
// The controller sets this one, not the settings object, but it is logged under the same "setting"
// kind.
constexpr char kAllowExternalDrop[] = "AllowExternalDrop";

Settings* settings() {
  // One static table and one object answer for Settings, Settings2 and Settings3. Each newer
  // vtable begins with the older one's slots.
  static const ICoreWebView2Settings3Vtbl table = [] {
    auto t =
        com_table<ICoreWebView2Settings3Vtbl, ICoreWebView2Settings3, &IID_ICoreWebView2Settings,
                  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3>();
    t.put_AreDevToolsEnabled = &put_setting<kAreDevToolsEnabled>;
    t.put_AreDefaultContextMenusEnabled = &put_setting<kAreDefaultContextMenusEnabled>;
    t.put_IsStatusBarEnabled = &put_setting<kIsStatusBarEnabled>;
    t.put_AreDefaultScriptDialogsEnabled = &put_setting<kAreDefaultScriptDialogsEnabled>;
    t.put_IsZoomControlEnabled = &put_setting<kIsZoomControlEnabled>;
    t.put_IsBuiltInErrorPageEnabled = &put_setting<kIsBuiltInErrorPageEnabled>;
    t.put_AreHostObjectsAllowed = &put_setting<kAreHostObjectsAllowed>;
    t.put_IsScriptEnabled = &put_setting<kIsScriptEnabled>;
    t.put_IsWebMessageEnabled = &put_setting<kIsWebMessageEnabled>;
    t.put_AreBrowserAcceleratorKeysEnabled = &put_setting<kAreBrowserAcceleratorKeysEnabled>;
    return t;
  }();
  // const_cast is needed because the C interface struct holds a non-const vtable pointer. Nothing
  // writes through it.
  static Settings s{{const_cast<ICoreWebView2Settings3Vtbl*>(&table)}};
  return &s;
}

// --- Event arguments ---

struct Deferral {
  ICoreWebView2Deferral iface;
  // Called at most once: Complete clears it before the call.
  std::function<void()> done;
};

ICoreWebView2Deferral* make_deferral(std::function<void()> done) {
  static const ICoreWebView2DeferralVtbl table = [] {
    auto t =
        com_table<ICoreWebView2DeferralVtbl, ICoreWebView2Deferral, &IID_ICoreWebView2Deferral>();
    t.Complete = [](ICoreWebView2Deferral* self) -> HRESULT {
      auto* d = reinterpret_cast<Deferral*>(self);
      // std::exchange empties done before invoking it, so a second Complete finds nothing to run.
      if (d->done) std::exchange(d->done, nullptr)();
      return S_OK;
    };
    return t;
  }();
  auto* d = keep(std::make_unique<Deferral>(
      Deferral{{const_cast<ICoreWebView2DeferralVtbl*>(&table)}, std::move(done)}));
  return &d->iface;
}

struct Response {
  // The fields hold what the host passed to CreateWebResourceResponse. request() reads them back
  // after the handlers return.
  ICoreWebView2WebResourceResponse iface;
  IStream* content;
  int status;
  std::string reason;
  std::string headers;
};

ICoreWebView2WebResourceResponse* make_response(IStream* content, int status,
                                                const std::string& reason,
                                                const std::string& headers) {
  static const ICoreWebView2WebResourceResponseVtbl table =
      com_table<ICoreWebView2WebResourceResponseVtbl, ICoreWebView2WebResourceResponse,
                &IID_ICoreWebView2WebResourceResponse>();
  // The stream gets its own reference, so the host may release its reference right after creating
  // the response. This object lives until the process ends and never releases it.
  if (content) content->lpVtbl->AddRef(content);
  auto* r = keep(std::make_unique<Response>(
      Response{{const_cast<ICoreWebView2WebResourceResponseVtbl*>(&table)},
               content,
               status,
               reason,
               headers}));
  return &r->iface;
}

std::string body_hex(IStream* stream) {
  // A null stream gives an empty body.
  std::string hex;
  if (!stream) return hex;
  LARGE_INTEGER start{};
  // Seeks to the start first, because the host may leave the position at the end after writing the
  // content.
  stream->lpVtbl->Seek(stream, start, STREAM_SEEK_SET, nullptr);
  unsigned char buffer[4096];
  ULONG read = 0;
  // Reads in 4096-byte chunks until a read fails or returns 0 bytes. Each byte becomes two
  // lowercase hex digits, the same form as the test's hex().
  while (SUCCEEDED(stream->lpVtbl->Read(stream, buffer, sizeof buffer, &read)) && read > 0) {
    for (ULONG i = 0; i < read; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", buffer[i]);
      hex += two;
    }
  }
  return hex;
}

struct Request {
  // Embedded in ResourceArgs so get_Request can hand out its interface with no allocation.
  ICoreWebView2WebResourceRequest iface;
  std::string uri;
};

struct ResourceArgs {
  ICoreWebView2WebResourceRequestedEventArgs iface;
  Request request;
  // Stays null unless the host calls put_Response. request() then logs "none".
  ICoreWebView2WebResourceResponse* response = nullptr;
};

struct MessageArgs {
  ICoreWebView2WebMessageReceivedEventArgs iface;
  std::string source;
  std::string text;
};

struct NavigationArgs {
  ICoreWebView2NavigationStartingEventArgs iface;
  std::string uri;
  bool user;
  // Starts false, and only put_Cancel changes it. navigate() logs it after every handler has run.
  bool cancel = false;
};

struct NewWindowArgs {
  ICoreWebView2NewWindowRequestedEventArgs iface;
  std::string uri;
  bool user;
  bool handled = false;
  // Records only whether put_NewWindow received a non-null view.
  bool window = false;
};

struct DialogArgs {
  ICoreWebView2ScriptDialogOpeningEventArgs iface;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
  std::string message;
  bool accepted = false;
  // Set by GetDeferral. From then on the "script-dialog-done" fact waits for the deferral's
  // Complete.
  bool deferred = false;
};

struct FailedArgs {
  ICoreWebView2ProcessFailedEventArgs iface;
};

struct PermissionArgs {
  ICoreWebView2PermissionRequestedEventArgs iface;
  COREWEBVIEW2_PERMISSION_KIND kind;
  bool user;
  // Starts as DEFAULT. It is logged as "deny", "allow" or "default" after the handlers run.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

struct DownloadArgs {
  ICoreWebView2DownloadStartingEventArgs iface;
  bool cancel = false;
  bool handled = false;
};

template <class T, class I>
T* self_of(I* p) {
  // Valid only for interfaces that are the first member of the named wrapper struct.
  return reinterpret_cast<T*>(p);
}

// --- The view ---

struct View {
  ICoreWebView2 iface;
};
// Declared here because add_handler and the scenario steps need the view before its definition.
View* view();

template <Event event, class Handler>
HRESULT STDMETHODCALLTYPE add_handler(ICoreWebView2*, Handler* handler,
                                      EventRegistrationToken* token) {
  // Each successful call takes a reference on the handler, held until removal, and gets a new
  // token.
  if (!handler || !token) return E_POINTER;
  Engine& e = engine();
  handler->lpVtbl->AddRef(handler);
  token->value = ++e.last_token;
  e.handlers[token->value] = {event, reinterpret_cast<IUnknown*>(handler)};
  record({"add", kEventNames[event]});
  return S_OK;
}

template <Event event>
HRESULT STDMETHODCALLTYPE remove_handler(ICoreWebView2*, EventRegistrationToken token) {
  Engine& e = engine();
  const auto found = e.handlers.find(token.value);
  // An unknown token, or a token registered for another event, gives E_INVALIDARG and logs
  // nothing. The test's "remove" counts therefore show that each token was passed back to its own
  // remove method.
  if (found == e.handlers.end() || found->second.first != event) return E_INVALIDARG;
  IUnknown* handler = found->second.second;
  e.handlers.erase(found);
  handler->lpVtbl->Release(handler);
  record({"remove", kEventNames[event]});
  return S_OK;
}

// Declared here because Navigate starts the scenario and is defined first.
void start_scenario();

View* view() {
  static const ICoreWebView2Vtbl table = [] {
    auto t = com_table<ICoreWebView2Vtbl, ICoreWebView2, &IID_ICoreWebView2>();
    // Returns the single settings object as the base interface, with no AddRef.
    t.get_Settings = [](ICoreWebView2*, ICoreWebView2Settings** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2Settings*>(&settings()->iface);
      return S_OK;
    };
    // The first navigation also starts the step timer. Scenario steps therefore run only after the
    // host has navigated, and the settings and handlers it set earlier are already logged.
    t.Navigate = [](ICoreWebView2*, LPCWSTR uri) -> HRESULT {
      engine().page = utf8(uri);
      record({"navigate", engine().page});
      start_scenario();
      return S_OK;
    };
    t.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2*, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) -> HRESULT {
      record({"document-script", utf8(script)});
      // Completion is posted to the loop rather than called here, so it comes asynchronously, on a
      // later turn of the host's message loop.
      if (done) {
        done->lpVtbl->AddRef(done);
        later([done] {
          done->lpVtbl->Invoke(done, S_OK, L"1");
          done->lpVtbl->Release(done);
        });
      }
      return S_OK;
    };
    t.ExecuteScript = [](ICoreWebView2*, LPCWSTR script,
                         ICoreWebView2ExecuteScriptCompletedHandler* done) -> HRESULT {
      const std::string text = utf8(script);
      // The log notes whether the call came on the thread that created the environment. The host
      // test expects "ui" for every answer.
      record({"script", GetCurrentThreadId() == engine().ui_thread ? "ui" : "other", text});
      engine().scripts.push_back(text);
      if (done) {
        done->lpVtbl->AddRef(done);
        later([done] {
          // The completion always reports "null" as the script's result.
          done->lpVtbl->Invoke(done, S_OK, L"null");
          done->lpVtbl->Release(done);
        });
      }
      return S_OK;
    };
    t.AddWebResourceRequestedFilter = [](ICoreWebView2*, const LPCWSTR uri,
                                         const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) -> HRESULT {
      // The resource context is ignored: filters are matched against the URL only.
      engine().filters.push_back(utf8(uri));
      record({"filter", utf8(uri)});
      return S_OK;
    };
    t.add_NavigationStarting =
        &add_handler<kNavigationStarting, ICoreWebView2NavigationStartingEventHandler>;
    t.remove_NavigationStarting = &remove_handler<kNavigationStarting>;
    t.add_WebMessageReceived =
        &add_handler<kWebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler>;
    t.remove_WebMessageReceived = &remove_handler<kWebMessageReceived>;
    t.add_WebResourceRequested =
        &add_handler<kWebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler>;
    t.remove_WebResourceRequested = &remove_handler<kWebResourceRequested>;
    t.add_NewWindowRequested =
        &add_handler<kNewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler>;
    t.remove_NewWindowRequested = &remove_handler<kNewWindowRequested>;
    t.add_ScriptDialogOpening =
        &add_handler<kScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler>;
    t.remove_ScriptDialogOpening = &remove_handler<kScriptDialogOpening>;
    t.add_WindowCloseRequested =
        &add_handler<kWindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler>;
    t.remove_WindowCloseRequested = &remove_handler<kWindowCloseRequested>;
    t.add_ProcessFailed = &add_handler<kProcessFailed, ICoreWebView2ProcessFailedEventHandler>;
    t.remove_ProcessFailed = &remove_handler<kProcessFailed>;
    t.add_PermissionRequested =
        &add_handler<kPermissionRequested, ICoreWebView2PermissionRequestedEventHandler>;
    t.remove_PermissionRequested = &remove_handler<kPermissionRequested>;
    return t;
  }();
  // ICoreWebView2_4 (for DownloadStarting): its table begins with the base interface's methods.
  static_assert(offsetof(ICoreWebView2_4Vtbl, add_DownloadStarting) >= sizeof(ICoreWebView2Vtbl));
  static const ICoreWebView2_4Vtbl table4 = [] {
    // The QueryInterface built here also answers _2, _3 and _4. It is saved, the whole base table
    // is copied over the front (which overwrites it), and it is then restored. The methods of _2
    // and _3 stay as stubs.
    auto t = com_table<ICoreWebView2_4Vtbl, ICoreWebView2_4, &IID_ICoreWebView2,
                       &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4>();
    const auto query_interface = t.QueryInterface;
    std::memcpy(&t, &table, sizeof table);
    t.QueryInterface = query_interface;
    t.add_DownloadStarting = [](ICoreWebView2_4* self,
                                ICoreWebView2DownloadStartingEventHandler* handler,
                                EventRegistrationToken* token) -> HRESULT {
      // Adapts the _4 signature to the shared handler registration, so DownloadStarting tokens
      // share the same map and counter.
      return add_handler<kDownloadStarting>(reinterpret_cast<ICoreWebView2*>(self), handler, token);
    };
    t.remove_DownloadStarting = [](ICoreWebView2_4* self, EventRegistrationToken token) -> HRESULT {
      return remove_handler<kDownloadStarting>(reinterpret_cast<ICoreWebView2*>(self), token);
    };
    return t;
  }();
  // The one view object uses the _4 table but is stored as ICoreWebView2. Because the leading
  // slots are the same, the same address serves both interfaces.
  static View v{{reinterpret_cast<ICoreWebView2Vtbl*>(const_cast<ICoreWebView2_4Vtbl*>(&table4))}};
  return &v;
}

// --- The controller and the environment ---

struct Controller {
  ICoreWebView2Controller4 iface;
};

Controller* controller() {
  static const ICoreWebView2Controller4Vtbl table = [] {
    auto t = com_table<ICoreWebView2Controller4Vtbl, ICoreWebView2Controller4,
                       &IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                       &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4>();
    // Always the single view, with no AddRef.
    t.get_CoreWebView2 = [](ICoreWebView2Controller4*, ICoreWebView2** out) -> HRESULT {
      *out = &view()->iface;
      return S_OK;
    };
    t.put_Bounds = [](ICoreWebView2Controller4*, RECT r) -> HRESULT {
      // Logged as width x height. For example, RECT {0, 0, 720, 640} gives "720x640".
      record({"bounds", std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top)});
      return S_OK;
    };
    // Accepted and not logged.
    t.put_IsVisible = [](ICoreWebView2Controller4*, BOOL) -> HRESULT { return S_OK; };
    t.put_AllowExternalDrop = [](ICoreWebView2Controller4*, BOOL value) -> HRESULT {
      record({"setting", kAllowExternalDrop, flag(value != FALSE)});
      return S_OK;
    };
    t.Close = [](ICoreWebView2Controller4*) -> HRESULT {
      // Only logged. The test expects exactly one such fact when the window goes.
      record({"controller-close"});
      return S_OK;
    };
    return t;
  }();
  static Controller c{{const_cast<ICoreWebView2Controller4Vtbl*>(&table)}};
  return &c;
}

std::string window_title(HWND hwnd) {
  // Titles longer than 511 characters are cut. The zeroed buffer gives "" if the call fails.
  wchar_t title[512] = {};
  GetWindowTextW(hwnd, title, 512);
  return utf8(title);
}

struct Environment {
  ICoreWebView2Environment iface;
};

Environment* environment() {
  static const ICoreWebView2EnvironmentVtbl table = [] {
    auto t = com_table<ICoreWebView2EnvironmentVtbl, ICoreWebView2Environment,
                       &IID_ICoreWebView2Environment>();
    t.CreateCoreWebView2Controller =
        [](ICoreWebView2Environment*, HWND parent,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
      // The parent's title is logged at once, while the completion is posted. A failing
      // controller_result is delivered with a null controller.
      record({"controller", window_title(parent)});
      engine().parent = parent;
      done->lpVtbl->AddRef(done);
      later([done] {
        const HRESULT result = engine().controller_result;
        done->lpVtbl->Invoke(done, result,
                             SUCCEEDED(result)
                                 ? reinterpret_cast<ICoreWebView2Controller*>(&controller()->iface)
                                 : nullptr);
        done->lpVtbl->Release(done);
      });
      return S_OK;
    };
    // Reason and headers are stored as UTF-8 exactly as given. The log shows the header block the
    // host built, such as the Content-Type and Content-Security-Policy lines.
    t.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status,
                                     LPCWSTR reason, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** out) -> HRESULT {
      *out = make_response(content, status, utf8(reason), utf8(headers));
      return S_OK;
    };
    return t;
  }();
  static Environment env{{const_cast<ICoreWebView2EnvironmentVtbl*>(&table)}};
  return &env;
}

// --- The scenario's steps ---

void request(const std::string& url) {
  Engine& e = engine();
  bool filtered = false;
  for (const std::string& f : e.filters) filtered = filtered || matches(f, url);
  if (!filtered) {
    record({"unfiltered", url});
    return;
  }
  // The vtables are built once, on the first filtered request. Each request gets its own kept args
  // object.
  static const ICoreWebView2WebResourceRequestVtbl request_table = [] {
    auto t = com_table<ICoreWebView2WebResourceRequestVtbl, ICoreWebView2WebResourceRequest,
                       &IID_ICoreWebView2WebResourceRequest>();
    t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
      *out = co_text(self_of<Request>(self)->uri);
      return S_OK;
    };
    t.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* out) -> HRESULT {
      *out = co_text("GET");
      return S_OK;
    };
    return t;
  }();
  static const ICoreWebView2WebResourceRequestedEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2WebResourceRequestedEventArgsVtbl,
                       ICoreWebView2WebResourceRequestedEventArgs,
                       &IID_ICoreWebView2WebResourceRequestedEventArgs>();
    t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                       ICoreWebView2WebResourceRequest** out) -> HRESULT {
      *out = &self_of<ResourceArgs>(self)->request.iface;
      return S_OK;
    };
    t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                        ICoreWebView2WebResourceResponse* response) -> HRESULT {
      self_of<ResourceArgs>(self)->response = response;
      return S_OK;
    };
    // The context is always reported as DOCUMENT.
    t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
      *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
      return S_OK;
    };
    return t;
  }();
  auto* args = keep(std::make_unique<ResourceArgs>(
      ResourceArgs{{const_cast<ICoreWebView2WebResourceRequestedEventArgsVtbl*>(&table)},
                   {{const_cast<ICoreWebView2WebResourceRequestVtbl*>(&request_table)}, url}}));
  raise<ICoreWebView2WebResourceRequestedEventHandler>(kWebResourceRequested, &view()->iface,
                                                       &args->iface);
  // The host left the request unanswered.
  if (!args->response) {
    record({"response", url, "none"});
    return;
  }
  // This cast holds because the response can only have come from make_response, whose struct
  // begins with the interface.
  const auto* r = reinterpret_cast<Response*>(args->response);
  record({"response", url, std::to_string(r->status), r->reason, r->headers, body_hex(r->content)});
}

void message(const std::string& source, const std::string& text) {
  // The host reads the page's origin through get_Source and the call text through
  // TryGetWebMessageAsString. The test feeds a foreign source to check that only the app origin is
  // heard.
  static const ICoreWebView2WebMessageReceivedEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2WebMessageReceivedEventArgsVtbl,
                       ICoreWebView2WebMessageReceivedEventArgs,
                       &IID_ICoreWebView2WebMessageReceivedEventArgs>();
    t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = co_text(self_of<MessageArgs>(self)->source);
      return S_OK;
    };
    t.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                    LPWSTR* out) -> HRESULT {
      *out = co_text(self_of<MessageArgs>(self)->text);
      return S_OK;
    };
    return t;
  }();
  auto* args = keep(std::make_unique<MessageArgs>(MessageArgs{
      {const_cast<ICoreWebView2WebMessageReceivedEventArgsVtbl*>(&table)}, source, text}));
  raise<ICoreWebView2WebMessageReceivedEventHandler>(kWebMessageReceived, &view()->iface,
                                                     &args->iface);
}

void navigate(const std::string& url, bool user) {
  static const ICoreWebView2NavigationStartingEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2NavigationStartingEventArgsVtbl,
                       ICoreWebView2NavigationStartingEventArgs,
                       &IID_ICoreWebView2NavigationStartingEventArgs>();
    // The URI and initiator come from the scenario step. The host decides through put_Cancel, and
    // the result is logged afterwards.
    t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = co_text(self_of<NavigationArgs>(self)->uri);
      return S_OK;
    };
    t.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* self,
                               BOOL* out) -> HRESULT {
      *out = self_of<NavigationArgs>(self)->user;
      return S_OK;
    };
    // Never reported as a redirect.
    t.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* out) -> HRESULT {
      *out = FALSE;
      return S_OK;
    };
    t.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<NavigationArgs>(self)->cancel;
      return S_OK;
    };
    t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) -> HRESULT {
      self_of<NavigationArgs>(self)->cancel = cancel != FALSE;
      return S_OK;
    };
    return t;
  }();
  auto* args = keep(std::make_unique<NavigationArgs>(NavigationArgs{
      {const_cast<ICoreWebView2NavigationStartingEventArgsVtbl*>(&table)}, url, user}));
  raise<ICoreWebView2NavigationStartingEventHandler>(kNavigationStarting, &view()->iface,
                                                     &args->iface);
  record({"navigation", url, user ? "user" : "script", flag(args->cancel)});
}

void new_window(const std::string& url, bool user) {
  // The log line holds whether the host marked the request handled and whether it supplied a new
  // view.
  static const ICoreWebView2NewWindowRequestedEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2NewWindowRequestedEventArgsVtbl,
                       ICoreWebView2NewWindowRequestedEventArgs,
                       &IID_ICoreWebView2NewWindowRequestedEventArgs>();
    t.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = co_text(self_of<NewWindowArgs>(self)->uri);
      return S_OK;
    };
    t.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                               BOOL* out) -> HRESULT {
      *out = self_of<NewWindowArgs>(self)->user;
      return S_OK;
    };
    t.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) -> HRESULT {
      self_of<NewWindowArgs>(self)->handled = handled != FALSE;
      return S_OK;
    };
    t.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<NewWindowArgs>(self)->handled;
      return S_OK;
    };
    t.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                         ICoreWebView2* window) -> HRESULT {
      self_of<NewWindowArgs>(self)->window = window != nullptr;
      return S_OK;
    };
    return t;
  }();
  auto* args = keep(std::make_unique<NewWindowArgs>(NewWindowArgs{
      {const_cast<ICoreWebView2NewWindowRequestedEventArgsVtbl*>(&table)}, url, user}));
  raise<ICoreWebView2NewWindowRequestedEventHandler>(kNewWindowRequested, &view()->iface,
                                                     &args->iface);
  record({"new-window", url, user ? "user" : "script", flag(args->handled), flag(args->window)});
}

void script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& text) {
  static const ICoreWebView2ScriptDialogOpeningEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2ScriptDialogOpeningEventArgsVtbl,
                       ICoreWebView2ScriptDialogOpeningEventArgs,
                       &IID_ICoreWebView2ScriptDialogOpeningEventArgs>();
    // The dialog's URI is the last URL passed to Navigate.
    t.get_Uri = [](ICoreWebView2ScriptDialogOpeningEventArgs*, LPWSTR* out) -> HRESULT {
      *out = co_text(engine().page);
      return S_OK;
    };
    t.get_Kind = [](ICoreWebView2ScriptDialogOpeningEventArgs* self,
                    COREWEBVIEW2_SCRIPT_DIALOG_KIND* out) -> HRESULT {
      *out = self_of<DialogArgs>(self)->kind;
      return S_OK;
    };
    t.get_Message = [](ICoreWebView2ScriptDialogOpeningEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = co_text(self_of<DialogArgs>(self)->message);
      return S_OK;
    };
    // Logs whether Accept came inside the host's handler. The host test expects 0, meaning the
    // host accepts only after its handler has returned.
    t.Accept = [](ICoreWebView2ScriptDialogOpeningEventArgs* self) -> HRESULT {
      self_of<DialogArgs>(self)->accepted = true;
      record({"accept", flag(engine().handler_depth > 0)});
      return S_OK;
    };
    // A deferral moves the "script-dialog-done" fact to the moment the host calls Complete, with
    // whatever Accept set by then.
    t.GetDeferral = [](ICoreWebView2ScriptDialogOpeningEventArgs* self,
                       ICoreWebView2Deferral** out) -> HRESULT {
      auto* args = self_of<DialogArgs>(self);
      args->deferred = true;
      *out = make_deferral([args] { record({"script-dialog-done", flag(args->accepted)}); });
      return S_OK;
    };
    return t;
  }();
  auto* args = keep(std::make_unique<DialogArgs>(DialogArgs{
      {const_cast<ICoreWebView2ScriptDialogOpeningEventArgsVtbl*>(&table)}, kind, text}));
  raise<ICoreWebView2ScriptDialogOpeningEventHandler>(kScriptDialogOpening, &view()->iface,
                                                      &args->iface);
  // Without a deferral, the outcome is logged as soon as the handlers return.
  if (!args->deferred) record({"script-dialog-done", flag(args->accepted)});
}

void process_failed() {
  static const ICoreWebView2ProcessFailedEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2ProcessFailedEventArgsVtbl, ICoreWebView2ProcessFailedEventArgs,
                       &IID_ICoreWebView2ProcessFailedEventArgs>();
    t.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs*,
                                 COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
      *out = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
      return S_OK;
    };
    return t;
  }();
  // One static args object is enough because it carries no per-event state. The kind is always
  // BROWSER_PROCESS_EXITED.
  static FailedArgs args{{const_cast<ICoreWebView2ProcessFailedEventArgsVtbl*>(&table)}};
  raise<ICoreWebView2ProcessFailedEventHandler>(kProcessFailed, &view()->iface, &args.iface);
}

void permission(COREWEBVIEW2_PERMISSION_KIND kind, bool user) {
  static const ICoreWebView2PermissionRequestedEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2PermissionRequestedEventArgsVtbl,
                       ICoreWebView2PermissionRequestedEventArgs,
                       &IID_ICoreWebView2PermissionRequestedEventArgs>();
    t.get_Uri = [](ICoreWebView2PermissionRequestedEventArgs*, LPWSTR* out) -> HRESULT {
      *out = co_text(engine().page);
      return S_OK;
    };
    t.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs* self,
                              COREWEBVIEW2_PERMISSION_KIND* out) -> HRESULT {
      *out = self_of<PermissionArgs>(self)->kind;
      return S_OK;
    };
    t.get_IsUserInitiated = [](ICoreWebView2PermissionRequestedEventArgs* self,
                               BOOL* out) -> HRESULT {
      *out = self_of<PermissionArgs>(self)->user;
      return S_OK;
    };
    t.get_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                     COREWEBVIEW2_PERMISSION_STATE* out) -> HRESULT {
      *out = self_of<PermissionArgs>(self)->state;
      return S_OK;
    };
    t.put_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                     COREWEBVIEW2_PERMISSION_STATE state) -> HRESULT {
      self_of<PermissionArgs>(self)->state = state;
      return S_OK;
    };
    return t;
  }();
  // The kind number from the scenario is passed through unchanged.
  auto* args = keep(std::make_unique<PermissionArgs>(PermissionArgs{
      {const_cast<ICoreWebView2PermissionRequestedEventArgsVtbl*>(&table)}, kind, user}));
  raise<ICoreWebView2PermissionRequestedEventHandler>(kPermissionRequested, &view()->iface,
                                                      &args->iface);
  // Any state other than DENY or ALLOW is logged as "default".
  const char* state = args->state == COREWEBVIEW2_PERMISSION_STATE_DENY    ? "deny"
                      : args->state == COREWEBVIEW2_PERMISSION_STATE_ALLOW ? "allow"
                                                                           : "default";
  record({"permission", std::to_string(kind), user ? "user" : "script", state});
}

void download(const std::string& url) {
  static const ICoreWebView2DownloadStartingEventArgsVtbl table = [] {
    auto t = com_table<ICoreWebView2DownloadStartingEventArgsVtbl,
                       ICoreWebView2DownloadStartingEventArgs,
                       &IID_ICoreWebView2DownloadStartingEventArgs>();
    t.get_Cancel = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<DownloadArgs>(self)->cancel;
      return S_OK;
    };
    t.put_Cancel = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL cancel) -> HRESULT {
      self_of<DownloadArgs>(self)->cancel = cancel != FALSE;
      return S_OK;
    };
    t.get_Handled = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<DownloadArgs>(self)->handled;
      return S_OK;
    };
    t.put_Handled = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL handled) -> HRESULT {
      self_of<DownloadArgs>(self)->handled = handled != FALSE;
      return S_OK;
    };
    return t;
  }();
  // The URL is only logged. The host is not given it; the args carry nothing but the cancel and
  // handled flags.
  auto* args = keep(std::make_unique<DownloadArgs>(
      DownloadArgs{{const_cast<ICoreWebView2DownloadStartingEventArgsVtbl*>(&table)}}));
  raise<ICoreWebView2DownloadStartingEventHandler>(kDownloadStarting, &view()->iface, &args->iface);
  record({"download", url, flag(args->cancel), flag(args->handled)});
}

// Runs the scenario's next step; false while it waits.
bool run_step(const std::vector<std::string>& s) {
  // Missing fields read as empty strings through arg(). A false return leaves the step to be tried
  // on the next tick.
  Engine& e = engine();
  const std::string& op = s[0];
  const auto arg = [&s](std::size_t i) { return i < s.size() ? s[i] : std::string(); };
  if (op == "request") {
    request(arg(1));
  } else if (op == "message") {
    message(arg(1), arg(2));
  } else if (op == "navigate") {
    navigate(arg(1), arg(2) == "user");
  } else if (op == "new-window") {
    new_window(arg(1), arg(2) == "user");
  } else if (op == "permission") {
    permission(static_cast<COREWEBVIEW2_PERMISSION_KIND>(std::stoi(arg(1))), arg(2) == "user");
  } else if (op == "download") {
    download(arg(1));
  } else if (op == "script-dialog") {
    script_dialog(arg(1) == "confirm" ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM
                                      : COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT,
                  arg(2));
  } else if (op == "dialog-answer") {
    e.answer_ok = arg(1) != "cancel";
  } else if (op == "wait-script") {
    // The wait ends as soon as any script seen so far holds the text. Otherwise a clock starts on
    // the first try, and after 20000 ms (about 1000 ticks of the 20 ms timer) a "timeout" fact is
    // written and the scenario moves on.
    for (const std::string& script : e.scripts)
      if (script.find(arg(1)) != std::string::npos) return true;
    if (e.waiting_since == 0) e.waiting_since = GetTickCount64();
    if (GetTickCount64() - e.waiting_since < 20000) return false;
    record({"timeout", arg(1)});
  } else if (op == "close") {
    // "close" raises WindowCloseRequested with null args.
    raise<ICoreWebView2WindowCloseRequestedEventHandler>(kWindowCloseRequested, &view()->iface,
                                                         static_cast<IUnknown*>(nullptr));
  } else if (op == "process-failed") {
    process_failed();
  } else {
    record({"unknown-step", op});
  }
  // Cleared after the steps that fall through here, so a later wait starts its own clock.
  e.waiting_since = 0;
  return true;
}

LRESULT CALLBACK loop_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Engine& e = engine();
  if (message == kRunTask) {
    // One task per message. The empty check covers a message whose task has already run.
    if (!e.tasks.empty()) {
      auto task = std::move(e.tasks.front());
      e.tasks.pop_front();
      task();
    }
    return 0;
  }
  if (message == WM_TIMER && wparam == kStepTimer) {
    // One step a turn of the host's loop, so that what the host posted runs in between.
    if (e.next_step < e.steps.size() && run_step(e.steps[e.next_step])) ++e.next_step;
    // Once every step has finished, the timer is stopped and the process waits for the host to
    // exit.
    if (e.next_step >= e.steps.size()) KillTimer(hwnd, kStepTimer);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void start_scenario() {
  Engine& e = engine();
  // Runs once: later navigations do not restart the timer.
  if (e.started) return;
  e.started = true;
  // A 20 ms timer on the loop window, so steps run inside the host's own message loop.
  SetTimer(e.loop, kStepTimer, 20, nullptr);
}

// Every modal dialog of the host's thread is seen as it comes up, then answered.
LRESULT CALLBACK watch_dialogs(int code, WPARAM wparam, LPARAM lparam) {
  // A CBT hook on the UI thread only. HCBT_ACTIVATE comes as a window is about to be activated,
  // which is when a modal dialog is already up.
  Engine& e = engine();
  if (code == HCBT_ACTIVATE) {
    const auto hwnd = reinterpret_cast<HWND>(wparam);
    wchar_t kind[64] = {};
    GetClassNameW(hwnd, kind, 64);
    // "#32770" is the standard dialog window class. Other windows pass through untouched.
    if (std::wstring(kind) == L"#32770" && e.dialogs_seen.insert(hwnd).second) {
      record(
          {"dialog", window_title(hwnd), flag(e.handler_depth > 0), e.answer_ok ? "ok" : "cancel"});
      // The answer is posted rather than sent, so the dialog reads it from its own modal loop.
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(e.answer_ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
    }
  }
  // Every code is passed on to the next hook.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void read_scenario() {
  Engine& e = engine();
  // With no variable or an unreadable file there are no steps, and both creation results stay
  // S_OK.
  const std::wstring path = env(L"CORVANE_STANDIN_SCENARIO");
  std::FILE* f = path.empty() ? nullptr : _wfopen(path.c_str(), L"rb");
  if (!f) return;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // CRLF lines are accepted, and blank lines are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> fields = split_tabs(line);
    // "environment" and "controller" lines may appear anywhere; the last one of each kind wins.
    // Base 0 lets stoul read a "0x" prefix as hex, a missing value gives 0, and a value with the
    // top bit set becomes a negative, failing HRESULT.
    if (fields[0] == "environment" || fields[0] == "controller") {
      const auto result =
          static_cast<HRESULT>(std::stoul(fields.size() > 1 ? fields[1] : "0", nullptr, 0));
      (fields[0] == "environment" ? e.environment_result : e.controller_result) = result;
    } else {
      e.steps.push_back(std::move(fields));
    }
  }
}

}  // namespace

// What the WebView2 loader calls in a runtime's engine DLL.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool, int, PCWSTR user_data_folder, IUnknown*,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  Engine& e = engine();
  // The first call does the setup, and its thread becomes the UI thread. Later calls only log and
  // complete.
  if (e.ui_thread == 0) {
    e.ui_thread = GetCurrentThreadId();
    const std::wstring log = env(L"CORVANE_STANDIN_LOG");
    // The log is opened for appending; the host test removes it before each run.
    if (!log.empty()) e.log = _wfopen(log.c_str(), L"ab");
    read_scenario();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = loop_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvaneStandInEngine";
    RegisterClassExW(&wc);
    // HWND_MESSAGE makes a message-only window, which is never shown and receives only posted
    // messages and timers.
    e.loop = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
    SetWindowsHookExW(WH_CBT, watch_dialogs, nullptr, GetCurrentThreadId());
  }
  // Logged before the null check, so the test sees that the loader reached this export even when
  // creation then fails.
  record({"environment", utf8(user_data_folder)});
  if (!done) return E_POINTER;
  done->lpVtbl->AddRef(done);
  // Completion is posted with the scenario's environment result. A failing result is delivered
  // with a null environment.
  later([done] {
    const HRESULT result = engine().environment_result;
    done->lpVtbl->Invoke(done, result, SUCCEEDED(result) ? &environment()->iface : nullptr);
    done->lpVtbl->Release(done);
  });
  return S_OK;
}
