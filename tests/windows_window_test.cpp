// The window "main" and the runtime-missing dialog as Win32 makes them: under Wine here, on the
// X server scripts/wine-ctest.sh starts for the run.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>
// Windows headers first: the others build on them.
#include <knownfolders.h>
#include <shlobj.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/app.hpp"
#include "host/win32_window.hpp"
#include "platform/wide.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

// Under Wine a window needs an X server; say so rather than fail with "invalid window handle".
void require_display() {
  const bool under_wine = GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version");
  if (under_wine && GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
    GTEST_FAIL() << "no X server (DISPLAY): scripts/wine-ctest.sh starts one when Xvfb is "
                    "installed";
}

// Frees seen by operator delete while a test watches (the replacements end this file): an
// address freed again before operator new handed it out anew is freed twice.
struct FreeWatch {
  std::array<void*, 4096> freed{};
  std::size_t count = 0;
  int double_frees = 0;
};
FreeWatch free_watch;
std::atomic<bool> watching{false};  // meanwhile only the watching test's thread allocates

void watch_new(void* p) {
  if (!watching) return;
  for (std::size_t i = 0; i < free_watch.count; ++i) {
    if (free_watch.freed[i] != p) continue;
    free_watch.freed[i] = free_watch.freed[--free_watch.count];
    return;
  }
}

void watch_delete(void* p) {
  if (!watching || p == nullptr) return;
  for (std::size_t i = 0; i < free_watch.count; ++i) {
    if (free_watch.freed[i] == p) {
      ++free_watch.double_frees;
      return;
    }
  }
  if (free_watch.count < free_watch.freed.size()) free_watch.freed[free_watch.count++] = p;
}

// A window made for one test, destroyed at its end.
struct OwnedWindow {
  HWND hwnd = nullptr;
  ~OwnedWindow() {
    if (hwnd != nullptr && IsWindow(hwnd)) DestroyWindow(hwnd);
  }
};

// Hands the thread's pending messages to their windows, as a running program would.
void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

SIZE icon_size(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return SIZE{0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  // A monochrome icon stacks its AND and XOR masks in one bitmap of double height.
  return SIZE{bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

// A registry value of the test prefix's user set for as long as it lives, then put back.
class UserSetting {
 public:
  UserSetting(const wchar_t* key, const wchar_t* name, std::optional<DWORD> value)
      : key_(key), name_(name) {
    DWORD old = 0, size = sizeof old;
    if (RegGetValueW(HKEY_CURRENT_USER, key_, name_, RRF_RT_REG_DWORD, nullptr, &old, &size) ==
        ERROR_SUCCESS)
      old_ = old;
    set(value);
  }
  UserSetting(const UserSetting&) = delete;
  UserSetting& operator=(const UserSetting&) = delete;
  ~UserSetting() { set(old_); }

 private:
  void set(std::optional<DWORD> value) {
    if (value)
      RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_DWORD, &*value, sizeof *value);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_);
  }
  const wchar_t* key_;
  const wchar_t* name_;
  std::optional<DWORD> old_;
};

// The window's sizes at a screen's DPI: 100 % and 150 %.
struct Scale {
  UINT dpi;
  SIZE inner, min_inner;
};
constexpr Scale kScales[] = {{96, {720, 640}, {640, 560}}, {144, {1080, 960}, {960, 840}}};

// The DPI this test program was started for (CORVANE_TEST_DPI, set by ScalesWithTheScreensDpi);
// Wine's own is 96.
const Scale& expected_scale() {
  wchar_t dpi[8] = {};
  GetEnvironmentVariableW(L"CORVANE_TEST_DPI", dpi, 8);
  for (const Scale& s : kScales)
    if (std::to_wstring(s.dpi) == dpi) return s;
  return kScales[0];
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override { require_display(); }
};

TEST_F(MainWindow, TitleInnerSizeMinimumAndIcon) {
  const Scale& scale = expected_scale();
  const auto made = host::create_main_window(app::settings().window, nullptr);
  ASSERT_TRUE(made.ok()) << made.error();
  OwnedWindow window{made.value()};
  const HWND hwnd = window.hwnd;

  wchar_t title[128] = {};
  GetWindowTextW(hwnd, title, 128);
  EXPECT_STREQ(title, L"Installateur Warframe Corvane");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  ASSERT_EQ(GetDpiForWindow(hwnd), scale.dpi);
  RECT client{}, outer{};
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(client.right - client.left, scale.inner.cx);
  EXPECT_EQ(client.bottom - client.top, scale.inner.cy);

  // The smallest outer size is the frame actually drawn around the smallest inner area.
  const LONG frame_x = (outer.right - outer.left) - (client.right - client.left);
  const LONG frame_y = (outer.bottom - outer.top) - (client.bottom - client.top);
  EXPECT_GT(frame_y, frame_x);  // a caption is there
  MINMAXINFO limits{};
  limits.ptMinTrackSize = POINT{1, 1};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, scale.min_inner.cx + frame_x);
  EXPECT_EQ(limits.ptMinTrackSize.y, scale.min_inner.cy + frame_y);

  // The application icon, at the sizes the system draws in the title bar and the task bar.
  const auto big = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON));
  const auto small_icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICONSM));
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small_icon, nullptr);
  EXPECT_NE(big, LoadIconW(nullptr, IDI_APPLICATION));
  const SIZE big_size = icon_size(big), small_size = icon_size(small_icon);
  EXPECT_EQ(big_size.cx, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(big_size.cy, GetSystemMetrics(SM_CYICON));
  EXPECT_EQ(small_size.cx, GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(small_size.cy, GetSystemMetrics(SM_CYSMICON));

  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

// Wine reads the screen's DPI (LogPixels) when a program starts: the test above runs again in
// a program of its own, on a screen at 144 DPI.
TEST_F(MainWindow, ScalesWithTheScreensDpi) {
  if (expected_scale().dpi != 96) GTEST_SKIP() << "the program started for another DPI";
  const UserSetting screen(L"Control Panel\\Desktop", L"LogPixels", 144);
  SetEnvironmentVariableW(L"CORVANE_TEST_DPI", L"144");
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto child = test::run_process(platform::narrow(std::wstring_view(self, n)),
                                       {"--gtest_filter=MainWindow.TitleInnerSizeMinimumAndIcon"});
  SetEnvironmentVariableW(L"CORVANE_TEST_DPI", nullptr);
  EXPECT_EQ(child.exit_code, 0) << child.out;
  EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

// The title bar is dark when the user's applications are (Windows writes AppsUseLightTheme 0).
TEST_F(MainWindow, TitleBarFollowsTheApplicationsTheme) {
  const wchar_t* personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  const std::pair<std::optional<DWORD>, bool> cases[] = {
      {std::nullopt, false}, {1, false}, {0, true}};
  for (const auto& [light, dark] : cases) {
    SCOPED_TRACE(light ? std::to_string(*light) : "no value");
    const UserSetting theme(personalize, L"AppsUseLightTheme", light);
    EXPECT_EQ(host::system_uses_dark_theme(), dark);
    // A window made in that theme, told when it changes.
    const auto made = host::create_main_window(app::settings().window, nullptr);
    ASSERT_TRUE(made.ok()) << made.error();
    OwnedWindow window{made.value()};
    SendMessageW(window.hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    EXPECT_TRUE(IsWindowVisible(window.hwnd));
  }
}

TEST_F(MainWindow, HookAnswersFirstAndIsReleasedWithTheWindow) {
  // Made twice in one process: the second finds its window class already registered.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto alive = std::make_shared<int>(0);
    std::vector<SIZE> sizes;
    const auto made = host::create_main_window(
        app::settings().window,
        [alive, &sizes](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
          if (message == WM_SIZE) sizes.push_back(SIZE{LOWORD(lparam), HIWORD(lparam)});
          if (message == WM_CLOSE) return 0;  // refused: the default would destroy the window
          return std::nullopt;
        });
    ASSERT_TRUE(made.ok()) << made.error();
    OwnedWindow window{made.value()};
    pump_messages();

    // The hook learns the inner size, which a web view must fill.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().cx, 720);
    EXPECT_EQ(sizes.back().cy, 640);

    SendMessageW(window.hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window.hwnd));

    EXPECT_GT(alive.use_count(), 1);  // held by the window
    ASSERT_TRUE(DestroyWindow(window.hwnd));
    EXPECT_EQ(alive.use_count(), 1);
  }
}

TEST_F(MainWindow, CreationRefusedByTheHookIsAnErrorAndFreesEverythingOnce) {
  auto alive = std::make_shared<int>(0);
  free_watch = FreeWatch{};
  watching = true;
  const auto made = host::create_main_window(
      app::settings().window,
      [alive](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CREATE) return -1;  // creation fails after the window got its state
        return std::nullopt;
      });
  watching = false;
  EXPECT_FALSE(made.ok());
  if (made.ok()) DestroyWindow(made.value());
  EXPECT_EQ(free_watch.double_frees, 0);
  EXPECT_EQ(alive.use_count(), 1);
}

// The texts Wine's task dialog carries: the content is one SysLink control, its paragraphs
// separated by blank lines and the link in <a> markup; then the OK button.
const std::vector<std::string> kDialogControls = {
    "control SysLink Could not find the WebView2 Runtime.\\n\\n"
    "Make sure it is installed or download it from "
    "<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
    "https://developer.microsoft.com/microsoft-edge/webview2/</a>\\n\\n"
    "You may have it installed on another user account, but it is not available for this one.",
    "control Button OK",
};

struct DialogCase {
  const char* name;
  const char* program;           // nullptr: the build has none
  std::string owner;             // the dialog's owner line
  std::optional<int> exit_code;  // nothing: any status but 0
  // Run as a player would: copied alone into an empty folder (a download folder), or with a
  // DLL that must never be loaded planted beside it and over its own copy of the loader.
  enum class Copy { none, alone, planted } copy = Copy::none;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class RuntimeMissingDialog : public ::testing::TestWithParam<DialogCase> {
 protected:
  void SetUp() override { require_display(); }
};

#ifdef CORVANE_INSTALLER
constexpr const char* kInstaller = CORVANE_INSTALLER;
#else
constexpr const char* kInstaller = nullptr;
#endif

// The per-user folder where the program keeps its web profile and its copy of the loader.
std::filesystem::path data_folder() {
  PWSTR local = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  std::filesystem::path folder = SUCCEEDED(hr) ? local : L"";
  CoTaskMemFree(local);
  return folder / app::settings().app_id;
}

TEST_P(RuntimeMissingDialog, SaysWhatIsMissingThenTheProgramEndsWithNoWindowLeft) {
  const DialogCase& c = GetParam();
  if (c.program == nullptr) GTEST_SKIP() << "this build has no corvane-installer";

  test::TempDir folder;
  std::filesystem::path program = test::windows_path(c.program);
  std::vector<std::filesystem::path> planted;
  if (c.copy != DialogCase::Copy::none) {
    std::filesystem::copy_file(program, folder.path() / program.filename());
    program = folder.path() / program.filename();
  }
#ifdef CORVANE_WEBVIEW2_LOADER_FILE
  const std::filesystem::path loader_copy = data_folder() / CORVANE_WEBVIEW2_LOADER_FILE;
  if (c.copy == DialogCase::Copy::planted) {
    planted = {folder.path() / "WebView2Loader.dll", loader_copy};
    for (const auto& path : planted) {
      std::filesystem::create_directories(path.parent_path());
      std::filesystem::remove(path.wstring() + L".loaded");
      std::filesystem::copy_file(test::windows_path(CORVANE_PLANTED_LOADER), path,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
#endif

  const auto probe = test::run_process(CORVANE_DIALOG_PROBE, {platform::narrow(program.wstring())});
  ASSERT_EQ(probe.exit_code, 0) << probe.out;
  std::vector<std::string> lines;
  std::istringstream in(probe.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);

  std::vector<std::string> expected = {"dialog #32770 Error", c.owner};
  expected.insert(expected.end(), kDialogControls.begin(), kDialogControls.end());
  expected.insert(expected.end(), {"pressed OK", "closed"});
  ASSERT_EQ(lines.size(), expected.size() + 2) << probe.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);

  const std::string& exit_line = lines[expected.size()];
  if (c.exit_code) {
    EXPECT_EQ(exit_line, "exit " + std::to_string(*c.exit_code));
  } else {
    EXPECT_TRUE(exit_line.starts_with("exit ")) << exit_line;
    EXPECT_NE(exit_line, "exit 0");
    EXPECT_NE(exit_line, "exit timeout");
  }
  EXPECT_EQ(lines.back(), "remaining 0");

  // The dialog came from the loader the program carries, never from a planted one.
  for (const auto& path : planted) {
    EXPECT_FALSE(std::filesystem::exists(path.wstring() + L".loaded")) << path;
  }
#ifdef CORVANE_WEBVIEW2_LOADER_FILE
  if (c.copy != DialogCase::Copy::none) {
    EXPECT_EQ(test::read_file(loader_copy),
              test::read_file(test::windows_path(CORVANE_WEBVIEW2_LOADER_DLL)));
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RuntimeMissingDialog,
    ::testing::Values(
        // Shown alone, with no owner; the program goes on once it is closed.
        DialogCase{"Alone", CORVANE_RUNTIME_MISSING_DIALOG, "owner none", 3},
        // Wine has no WebView2 runtime: the installer shows it over its window, then fails.
        DialogCase{"Installer", kInstaller, "owner Installateur Warframe Corvane", std::nullopt,
                   DialogCase::Copy::alone},
        DialogCase{"InstallerBesidePlantedLoaders", kInstaller,
                   "owner Installateur Warframe Corvane", std::nullopt, DialogCase::Copy::planted}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane

// The program's allocation functions, as the library's own (malloc and free), seen by the watch.
// Never inlined: an optimising GCC would otherwise see free() take what operator new returned
// and refuse the build (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  corvane::watch_new(p);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  corvane::watch_delete(p);
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

#endif  // _WIN32
