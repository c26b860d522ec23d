// The WebView2 host of corvane-installer.exe: the loader it carries, written out and loaded; then
// the real program, through the real loader, against a stand-in web engine (Wine has no WebView2
// runtime), on the X server scripts/wine-ctest.sh starts for the run.
#if defined(_WIN32) && defined(CORVANE_WEBVIEW2_LOADER_FILE)

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"
#include "host/webview2_loader.hpp"
#include "platform/wide.hpp"
#include "platform/windows_handle.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string loader_bytes() {
  return test::read_file(test::windows_path(CORVANE_WEBVIEW2_LOADER_DLL));
}
std::string planted_bytes() { return test::read_file(test::windows_path(CORVANE_PLANTED_LOADER)); }

fs::file_time_type written_at(const fs::path& path) { return fs::last_write_time(path); }

class LoadLibraryCopy : public ::testing::Test {
 protected:
  test::TempDir folder;
  fs::path copy = folder.path() / CORVANE_WEBVIEW2_LOADER_FILE;
  std::string bytes = loader_bytes();
  std::string path() const { return platform::narrow(copy.wstring()); }
};

TEST_F(LoadLibraryCopy, WritesTheFileOnceThenLoadsItFromThere) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const auto before = fs::exists(copy) ? written_at(copy) : fs::file_time_type{};
    const auto module = host::load_library_copy(bytes, path());
    ASSERT_TRUE(module.ok()) << module.error();
    wchar_t loaded_from[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module.value(), loaded_from, MAX_PATH);
    EXPECT_TRUE(fs::equivalent(fs::path(std::wstring(loaded_from, n)), copy));
    EXPECT_NE(GetProcAddress(module.value(), "CreateCoreWebView2EnvironmentWithOptions"), nullptr);
    EXPECT_EQ(test::read_file(copy), bytes);
    if (run == 1) {
      EXPECT_EQ(written_at(copy), before);  // the right copy is left as it is
    }
    FreeLibrary(module.value());
  }
}

TEST_F(LoadLibraryCopy, AnotherFileInItsPlaceIsReplacedUnloaded) {
  test::write_file(copy, planted_bytes());
  const auto module = host::load_library_copy(bytes, path());
  ASSERT_TRUE(module.ok()) << module.error();
  FreeLibrary(module.value());
  EXPECT_EQ(test::read_file(copy), bytes);
  EXPECT_FALSE(fs::exists(copy.wstring() + L".loaded"));
}

TEST_F(LoadLibraryCopy, AFileThatCannotBeReplacedIsAnErrorAndIsNeverLoaded) {
  test::write_file(copy, planted_bytes());
  // Held open by someone else, without leave to delete or rename it.
  platform::Handle held(CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());
  const auto module = host::load_library_copy(bytes, path());
  ASSERT_FALSE(module.ok());
  EXPECT_TRUE(module.error().starts_with("cannot replace " + path() + ": ")) << module.error();
  EXPECT_FALSE(fs::exists(copy.wstring() + L".loaded"));
  held.reset();
  // Nothing is left behind but the file that was there.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(test::read_file(copy), planted_bytes());
}

// --- The real program against the stand-in engine (tests/webview2_standin/standin.cpp) ---

constexpr const char* kOrigin = "https://corvane-installer.invalid";
constexpr const char* kTitle = "Installateur Warframe Corvane";
// The loader takes the stand-in's folder for a runtime by the program's file name (a policy
// value): a copy of the program under a name of its own, so that no other test meets it.
constexpr const wchar_t* kStandInProgram = L"corvane-installer-standin.exe";

using Fact = std::vector<std::string>;

std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<Fact> parse_log(const std::string& text) {
  std::vector<Fact> facts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    Fact fact;
    for (std::size_t field = start; field <= end;) {
      const std::size_t tab = std::min(text.find('\t', field), end);
      fact.push_back(unescape(std::string_view(text).substr(field, tab - field)));
      field = tab + 1;
    }
    facts.push_back(std::move(fact));
    start = end + 1;
  }
  return facts;
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// A registry value set for as long as it lives, then put back as it was.
class RegistryValue {
 public:
  RegistryValue(HKEY root, std::wstring key, std::wstring name, const std::wstring& value)
      : root_(root), key_(std::move(key)), name_(std::move(name)) {
    wchar_t old[2048];
    DWORD size = sizeof old;
    if (RegGetValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str(), RRF_RT_REG_SZ,
                     nullptr, old, &size) == ERROR_SUCCESS)
      old_ = old;
    set(value);
  }
  RegistryValue(const RegistryValue&) = delete;
  RegistryValue& operator=(const RegistryValue&) = delete;
  ~RegistryValue() {
    if (old_) {
      set(*old_);
    } else {
      RegDeleteKeyValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str());
    }
  }

 private:
  void set(const std::wstring& value) {
    EXPECT_EQ(RegSetKeyValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str(), REG_SZ,
                              value.c_str(), static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
  }
  HKEY root_;
  std::wstring key_, name_;
  std::optional<std::wstring> old_;
};

class StandInEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto value = [](HKEY root, const std::wstring& key, const std::wstring& name,
                          const std::wstring& data) {
      registry().push_back(std::make_unique<RegistryValue>(root, key, name, data));
    };
    value(HKEY_LOCAL_MACHINE,
          L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder",
          kStandInProgram, test::windows_path(CORVANE_WEBVIEW2_STANDIN));
    // Links open in a recorder instead of the machine's browser.
    const std::wstring recorder = L"\"" + test::windows_path(CORVANE_URL_RECORDER) + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https", L"mailto"})
      value(HKEY_LOCAL_MACHINE,
            std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command", L"",
            recorder);
    // No window manager runs on the test X server: Wine would wait for one at every hide.
    value(HKEY_CURRENT_USER,
          std::wstring(L"Software\\Wine\\AppDefaults\\") + kStandInProgram + L"\\X11 Driver",
          L"Managed", L"N");
  }
  static void TearDownTestSuite() { registry().clear(); }
  static std::vector<std::unique_ptr<RegistryValue>>& registry() {
    static std::vector<std::unique_ptr<RegistryValue>> values;
    return values;
  }

  void SetUp() override {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
      GTEST_SKIP() << "no X server (DISPLAY): scripts/wine-ctest.sh starts one";
  }

  struct Run {
    int exit_code = -1;  // -1: killed after the time limit
    std::string errors;  // what the program wrote to its standard error
    std::vector<Fact> log;

    // The facts of one kind, in the order they happened, without their kind.
    std::vector<Fact> all(const std::string& kind) const {
      std::vector<Fact> found;
      for (const Fact& f : log)
        if (f[0] == kind) found.emplace_back(f.begin() + 1, f.end());
      return found;
    }
    // Where the first fact of a kind (and value) stands in the log; the log's size when none.
    std::size_t first(const std::string& kind, const std::string& value = {}) const {
      for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i][0] == kind && (value.empty() || (log[i].size() > 1 && log[i][1] == value)))
          return i;
      return log.size();
    }
    // The ids of the answers the page received, in order, with where each was run.
    std::vector<std::pair<int, std::string>> answers() const {
      std::vector<std::pair<int, std::string>> found;
      for (const Fact& f : all("script")) {
        const std::size_t at = f[1].find(",\"answer\":");
        if (at != std::string::npos) found.emplace_back(std::stoi(f[1].substr(at + 10)), f[0]);
      }
      return found;
    }
  };

  // Runs the program with the stand-in playing `steps` (standin.cpp), until it ends (60 s at
  // most).
  Run run(const std::vector<std::string>& steps) {
    const fs::path program = folder.path() / kStandInProgram;
    if (!fs::exists(program)) fs::copy_file(test::windows_path(CORVANE_INSTALLER), program);
    std::string scenario;
    for (const std::string& step : steps) scenario += step + "\n";
    test::write_file(folder.path() / "scenario.txt", scenario);
    const fs::path log = folder.path() / "log.txt", errors = folder.path() / "errors.txt";
    fs::remove(log);
    SetEnvironmentVariableW(L"CORVANE_STANDIN_SCENARIO", (folder.path() / "scenario.txt").c_str());
    SetEnvironmentVariableW(L"CORVANE_STANDIN_LOG", log.c_str());
    SetEnvironmentVariableW(L"CORVANE_OPENED_URLS", opened_record().c_str());

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    platform::Handle output(CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION info{};
    std::wstring command = L"\"" + program.wstring() + L"\"";
    Run r;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
      ADD_FAILURE() << "cannot start the program: error " << GetLastError();
      return r;
    }
    output.reset();
    platform::Handle process(info.hProcess), thread(info.hThread);
    if (WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.get(), &code);
      r.exit_code = static_cast<int>(code);
    } else {
      TerminateProcess(process.get(), 137);
      WaitForSingleObject(process.get(), INFINITE);
    }
    r.errors = test::read_file(errors);
    if (fs::exists(log)) r.log = parse_log(test::read_file(log));
    return r;
  }

  fs::path opened_record() const { return folder.path() / "opened.txt"; }
  // The URLs handed to the system's link handler, sorted, once `expected` of them have come (or
  // 60 s have passed: each comes from a process of its own, slow to start on a loaded machine),
  // and a moment more for any that should not have.
  std::vector<std::string> opened(std::size_t expected) const {
    const auto read = [this] {
      std::vector<std::string> urls;
      if (!fs::exists(opened_record())) return urls;
      const std::string text = test::read_file(opened_record());
      for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        urls.push_back(text.substr(start, end - start));
      }
      std::sort(urls.begin(), urls.end());
      return urls;
    };
    for (int i = 0; i < 600 && read().size() < expected; ++i) Sleep(100);
    Sleep(500);
    return read();
  }

  static std::string message(int id, const std::string& kind, const std::string& name,
                             const std::string& args = "{}") {
    return "{\"page\":\"p\",\"id\":" + std::to_string(id) + ",\"kind\":\"" + kind +
           "\",\"name\":\"" + name + "\",\"args\":" + args + "}";
  }
  static std::string from_page(const std::string& text) {
    return std::string("message\t") + kOrigin + "/index.html\t" + text;
  }

  test::TempDir folder;
};

TEST_F(StandInEngine, SetsUpTheViewBeforeItOpensTheEntryPageAndEndsWithZeroOnWindowClose) {
  const Run r = run({"close"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;

  // The web profile lives in the user's data folder, by application id.
  ASSERT_EQ(r.all("environment").size(), 1u);
  EXPECT_EQ(fs::path(r.all("environment")[0][0]).filename(), app::settings().app_id);
  EXPECT_EQ(r.all("controller"), std::vector<Fact>{{kTitle}});
  EXPECT_EQ(r.all("bounds"), std::vector<Fact>{{"720x640"}});

  // The first navigation is the entry page of the app origin, after everything was in place:
  // the bridge script, the engine's settings and a handler of each event.
  ASSERT_EQ(r.all("navigate"), std::vector<Fact>{{std::string(kOrigin) + "/index.html"}});
  const std::size_t navigated = r.first("navigate");
  ASSERT_EQ(r.all("document-script").size(), 1u);
  EXPECT_NE(r.all("document-script")[0][0].find("window.chrome.webview.postMessage"),
            std::string::npos);
  EXPECT_LT(r.first("document-script"), navigated);
  EXPECT_EQ(r.all("filter"), std::vector<Fact>{{std::string(kOrigin) + "/*"}});
  for (const char* setting :
       {"AreBrowserAcceleratorKeysEnabled", "AreDevToolsEnabled", "AreDefaultContextMenusEnabled",
        "IsStatusBarEnabled", "AllowExternalDrop"}) {
    SCOPED_TRACE(setting);
    const std::size_t at = r.first("setting", setting);
    ASSERT_LT(at, navigated);
    EXPECT_EQ(r.log[at], (Fact{"setting", setting, "0"}));
  }
  // One registration a handler, each removed with its own token when the window goes.
  for (const char* event : {"WebResourceRequested", "WebMessageReceived", "NavigationStarting",
                            "NewWindowRequested", "ScriptDialogOpening", "PermissionRequested",
                            "DownloadStarting", "WindowCloseRequested", "ProcessFailed"}) {
    SCOPED_TRACE(event);
    EXPECT_LT(r.first("add", event), navigated);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), Fact{"add", event}), 1);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), Fact{"remove", event}), 1);
  }
  EXPECT_EQ(r.all("controller-close").size(), 1u);
  EXPECT_TRUE(r.all("dialog").empty());
}

TEST_F(StandInEngine, ServesThePageFilesWithTheirTypeAndThePolicyAndNothingElse) {
  const fs::path dist = test::windows_path(CORVANE_PAGE_FILES);
  std::string script;
  for (const auto& entry : fs::directory_iterator(dist / "assets"))
    if (entry.path().extension() == ".js") script = entry.path().filename().string();
  ASSERT_FALSE(script.empty());
  const std::string index = test::read_file(dist / "index.html");

  struct Case {
    std::string url;
    std::string status, reason, type;
    std::string body;
  };
  const std::string origin = kOrigin;
  const std::vector<Case> cases = {
      {origin + "/", "200", "OK", "text/html", index},
      {origin + "/index.html?step=2#top", "200", "OK", "text/html", index},
      {origin + "/assets/" + script, "200", "OK", "text/javascript",
       test::read_file(dist / "assets" / script)},
      {origin + "/assets/missing.js", "404", "Not Found", "text/plain", "Not found"},
  };
  std::vector<std::string> steps;
  for (const Case& c : cases) steps.push_back("request\t" + c.url);
  steps.push_back("request\thttps://example.org/index.html");
  steps.push_back("close");
  const Run r = run(steps);
  EXPECT_EQ(r.exit_code, 0) << r.errors;

  const std::vector<Fact> responses = r.all("response");
  ASSERT_EQ(responses.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.url);
    ASSERT_EQ(responses[i].size(), 5u);
    EXPECT_EQ(responses[i][0], c.url);
    EXPECT_EQ(responses[i][1], c.status);
    EXPECT_EQ(responses[i][2], c.reason);
    EXPECT_EQ(responses[i][3], "Content-Type: " + c.type + "\r\nContent-Security-Policy: " +
                                   app::settings().content_security_policy);
    EXPECT_EQ(responses[i][4], hex(c.body));
  }
  // Another origin is not the host's to answer: the engine's filter does not take it.
  EXPECT_EQ(r.all("unfiltered"), std::vector<Fact>{{"https://example.org/index.html"}});
}

TEST_F(StandInEngine, AnswersEachPageCallInOrderOnItsOwnThreadAndHearsOnlyItsOrigin) {
  const Run r = run({
      from_page(message(1, "invoke", "is_windows")),
      "message\thttps://elsewhere.example/index.html\t" + message(2, "invoke", "is_windows"),
      from_page("not a call"),
      from_page(message(3, "service", "join_path", R"({"segments":["a","b"]})")),
      from_page(message(4, "invoke", "is_windows")),
      "wait-script\t\"answer\":4,",
      "close",
  });
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  const std::vector<std::pair<int, std::string>> expected = {{1, "ui"}, {3, "ui"}, {4, "ui"}};
  EXPECT_EQ(r.answers(), expected);
  bool joined = false;
  for (const Fact& f : r.all("script"))
    joined = joined ||
             f[1].find(R"({"page":"p","answer":3,"ok":true,"value":"a\\b"})") != std::string::npos;
  EXPECT_TRUE(joined);
  EXPECT_TRUE(r.all("timeout").empty());
}

TEST_F(StandInEngine, KeepsTheViewOnItsOriginAndOpensOutsideOnlyWhatTheUserFollowed) {
  const std::string origin = kOrigin;
  const Run r = run({
      "navigate\t" + origin + "/index.html#step\tuser",
      "navigate\thttps://example.org/by-script\tscript",
      "navigate\thttps://example.org/followed\tuser",
      "navigate\t" + origin + ".example.org/\tuser",
      "navigate\tfile:///C:/windows/win.ini\tuser",
      "new-window\thttps://example.org/popup\tuser",
      "new-window\thttps://example.org/popup-by-script\tscript",
      "close",
  });
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  const std::vector<Fact> navigations = {
      {origin + "/index.html#step", "user", "0"},
      {"https://example.org/by-script", "script", "1"},
      {"https://example.org/followed", "user", "1"},
      {origin + ".example.org/", "user", "1"},
      {"file:///C:/windows/win.ini", "user", "1"},
  };
  EXPECT_EQ(r.all("navigation"), navigations);
  // A new window is never made: the request is handled without one.
  const std::vector<Fact> windows = {{"https://example.org/popup", "user", "1", "0"},
                                     {"https://example.org/popup-by-script", "script", "1", "0"}};
  EXPECT_EQ(r.all("new-window"), windows);
  const std::vector<std::string> outside = {
      origin + ".example.org/", "https://example.org/followed", "https://example.org/popup"};
  EXPECT_EQ(opened(outside.size()), outside);
}

// The wizard asks for nothing and saves nothing through the view: whatever the page (or a
// script in it) requests is denied without a prompt, and a download is cancelled and handled.
TEST_F(StandInEngine, DeniesEveryPermissionAndCancelsEveryDownload) {
  const Run r = run({
      "permission\t1\tuser",    // the microphone
      "permission\t3\tscript",  // the location
      "permission\t6\tuser",    // reading the clipboard
      "download\thttps://example.org/setup.exe",
      "close",
  });
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(
      r.all("permission"),
      (std::vector<Fact>{{"1", "user", "deny"}, {"3", "script", "deny"}, {"6", "user", "deny"}}));
  EXPECT_EQ(r.all("download"), (std::vector<Fact>{{"https://example.org/setup.exe", "1", "1"}}));
  EXPECT_TRUE(r.all("dialog").empty());
}

TEST_F(StandInEngine, ShowsModalDialogsOnlyOnceTheEngineHandlerHasReturned) {
  const Run r = run({
      "script-dialog\talert\tBonjour",
      "dialog-answer\tcancel",
      "script-dialog\tconfirm\tContinuer ?",
      "dialog-answer\tok",
      "script-dialog\tconfirm\tContinuer ?",
      "dialog-answer\tcancel",
      from_page(message(1, "service", "pick_folder", R"({"title":"Choisis un dossier"})")),
      "wait-script\t\"answer\":1,",
      "close",
  });
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  const std::vector<Fact> dialogs = {{kTitle, "0", "ok"},
                                     {kTitle, "0", "cancel"},
                                     {kTitle, "0", "ok"},
                                     {"Choisis un dossier", "0", "cancel"}};
  EXPECT_EQ(r.all("dialog"), dialogs);
  // alert is accepted once read; confirm as answered.
  EXPECT_EQ(r.all("script-dialog-done"), (std::vector<Fact>{{"1"}, {"0"}, {"1"}}));
  for (const Fact& accepted : r.all("accept")) EXPECT_EQ(accepted, Fact{"0"});
  bool cancelled = false;
  for (const Fact& f : r.all("script"))
    cancelled = cancelled ||
                f[1].find(R"({"page":"p","answer":1,"ok":true,"value":null})") != std::string::npos;
  EXPECT_TRUE(cancelled);
}

TEST_F(StandInEngine, AnEngineProcessFailureEndsTheProgramWithAnError) {
  const Run r = run({"process-failed"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.exit_code, -1) << "still running";
  EXPECT_TRUE(r.all("dialog").empty());
}

struct StartFailure {
  const char* name;
  const char* step;
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class StandInEngineStart : public StandInEngine,
                           public ::testing::WithParamInterface<StartFailure> {};

// The runtime-missing dialog is for a machine without a runtime (RuntimeMissingDialog, in
// windows_window_test.cpp); a runtime that fails is the fatal error: no dialog, a non-zero status
// and the engine's words on the standard error.
TEST_P(StandInEngineStart, AFailingEngineIsAFatalErrorWithoutTheRuntimeDialog) {
  const StartFailure& c = GetParam();
  const Run r = run({c.step});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.exit_code, -1) << "still running";
  EXPECT_FALSE(r.all("environment").empty()) << "the stand-in was not reached";
  EXPECT_EQ(r.all("dialog"), std::vector<Fact>{}) << r.errors;
  EXPECT_TRUE(r.all("navigate").empty());
  EXPECT_NE(r.errors.find("corvane-installer: cannot "), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("(HRESULT 0x8"), std::string::npos) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StandInEngineStart,
    ::testing::Values(StartFailure{"EnvironmentFails", "environment\t0x80004005"},
                      // The runtime was found (the loader said so): "not found" from it later is
                      // a failure like any other.
                      StartFailure{"EnvironmentSaysNotFound", "environment\t0x80070002"},
                      StartFailure{"ControllerFails", "controller\t0x80004005"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane

#endif
