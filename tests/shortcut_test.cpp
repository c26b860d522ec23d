// The desktop shortcut: the quoting it relies on, the Linux launcher written for real into a
// fake home folder (with a fake gio), and under Wine the PowerShell command line caught by a
// recording powershell.exe, with the Desktop value in a redirected registry.
#include "shortcut.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "build_settings.hpp"
#include "platform/launcher_text.hpp"
#include "platform/process.hpp"
#ifdef _WIN32
#include <windows.h>

#include "platform/wide.hpp"
#include "support/scratch_registry.hpp"
#else
#include <sys/stat.h>
#endif
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(PowershellLiteral, DoublesEveryKindOfSingleQuoteAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(D:\Jeux\Warframe Corvane)", R"('D:\Jeux\Warframe Corvane')"},
      {"", "''"},
      {"l'été", "'l''été'"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"},
      // Neighbours of the quotes in UTF-8 and other PowerShell specials pass unchanged.
      {"\u201C\u2017\u201D$(x);`\"", "'\u201C\u2017\u201D$(x);`\"'"},
      {"x\xE2\x80", "'x\xE2\x80'"},  // cut sequence at the end
  };
  for (const auto& [value, literal] : cases)
    EXPECT_EQ(platform::powershell_literal(value), literal);
}

TEST(WindowsCommandLine, QuotesSoThatCommandLineToArgvWReadsEachArgumentBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"-NoProfile", "-NoProfile"},
      {"", "\"\""},
      {R"(C:\Jeux\Warframe)", R"(C:\Jeux\Warframe)"},
      {R"(C:\Jeux\Warframe Corvane)", R"("C:\Jeux\Warframe Corvane")"},
      {R"(C:\Jeux\Warframe Corvane\)", R"("C:\Jeux\Warframe Corvane\\")"},
      {"a\tb", "\"a\tb\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\\"b c)", R"("a\\\\\"b c")"},
      {R"(a\b"c)", R"("a\b\"c")"},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(platform::quote_windows_argument(arg), quoted);
  EXPECT_EQ(platform::windows_command_line({"powershell", "-Command", "a b"}),
            R"(powershell -Command "a b")");
}

TEST(DesktopExecArgument, QuotesByTheDesktopEntryRules) {
  EXPECT_EQ(platform::desktop_exec_argument("/jeux/Warframe.x64.exe"),
            R"("/jeux/Warframe.x64.exe")");
  EXPECT_EQ(platform::desktop_exec_argument(R"(/a "b" $(c) `d` \e %f 'g';h)"),
            R"("/a \"b\" \$(c) \`d\` \\e %%f 'g';h")");
}

#ifndef _WIN32

// A home folder of its own for each test, and a PATH holding only a folder of the test's (so
// the system's gio never runs), with the user's settings put back after.
class LinuxShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "PATH"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", home_.str().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("PATH", bin_.str().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  test::TempDir home_;
  test::TempDir bin_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string entry_with(const std::string& exec, const std::string& path) {
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Warframe Corvane\nExec=" + exec +
         "\nPath=" + path + "\nIcon=" + build::kAppId + "\nTerminal=false\nCategories=Game;\n";
}

TEST_F(LinuxShortcut, WritesAnExecutableLauncherThatStartsTheGameThroughWine) {
  fs::create_directory(home_.path() / "Desktop");
  ASSERT_TRUE(create_desktop_shortcut("/jeux/Warframe Corvane").ok());
  const fs::path file = home_.path() / "Desktop" / "Warframe Corvane.desktop";
  EXPECT_EQ(test::read_file(file), entry_with(R"(wine "/jeux/Warframe Corvane/Warframe.x64.exe")",
                                              "/jeux/Warframe Corvane"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0755));

  // A second call replaces the launcher.
  ASSERT_TRUE(create_desktop_shortcut("/autre").ok());
  EXPECT_EQ(test::read_file(file), entry_with(R"(wine "/autre/Warframe.x64.exe")", "/autre"));
}

TEST_F(LinuxShortcut, HostileFolderNamesAreQuotedThenEscapedAsKeyFileValues) {
  fs::create_directory(home_.path() / "Desktop");
  const std::string dir = " /j\\eux/\"x\" $(rm -rf ~) `id` 100%\tl'été\nfin";
  ASSERT_TRUE(create_desktop_shortcut(dir).ok());
  // Exec: quoted (\" \$ \` \\ and %%), then the whole value escaped again (\\ \t \n).
  const std::string exec =
      R"(wine " /j\\\\eux/\\"x\\" \\$(rm -rf ~) \\`id\\` 100%%\tl'été\nfin/Warframe.x64.exe")";
  const std::string path = R"(\s/j\\eux/"x" $(rm -rf ~) `id` 100%\tl'été\nfin)";
  EXPECT_EQ(test::read_file(home_.path() / "Desktop" / "Warframe Corvane.desktop"),
            entry_with(exec, path));
}

TEST_F(LinuxShortcut, FollowsTheUsersDesktopFolderSetting) {
  struct Case {
    const char* dirs_line;
    const char* expected_folder;  // relative to the fake home
  };
  const Case cases[] = {
      {R"(XDG_DESKTOP_DIR="$HOME/Bureau")", "Bureau"},
      {R"(  XDG_DESKTOP_DIR="$HOME/Mon \"Bureau\"")", "Mon \"Bureau\""},
      {R"(XDG_DESKTOP_DIR="$HOME/")", "Desktop"},  // no desktop folder of its own
      {R"(# XDG_DESKTOP_DIR="$HOME/Commentaire")", "Desktop"},
      {R"(XDG_DESKTOP_DIR="relatif/Bureau")", "Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirs_line);
    test::TempDir home, config;
    setenv("HOME", home.str().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.str().c_str(), 1);
    test::write_file(config.path() / "user-dirs.dirs",
                     "XDG_MUSIC_DIR=\"$HOME/Musique\"\n" + std::string(c.dirs_line) + "\n");
    fs::create_directory(home.path() / "Desktop");
    fs::create_directory(home.path() / c.expected_folder);
    ASSERT_TRUE(create_desktop_shortcut("/jeux").ok());
    EXPECT_TRUE(fs::exists(home.path() / c.expected_folder / "Warframe Corvane.desktop"));
  }

  // An absolute setting, read from ~/.config when XDG_CONFIG_HOME is not set.
  test::TempDir elsewhere;
  unsetenv("XDG_CONFIG_HOME");
  fs::create_directory(home_.path() / ".config");
  setenv("HOME", home_.str().c_str(), 1);
  test::write_file(home_.path() / ".config" / "user-dirs.dirs",
                   "XDG_DESKTOP_DIR=\"" + elsewhere.str() + "\"\n");
  ASSERT_TRUE(create_desktop_shortcut("/jeux").ok());
  EXPECT_TRUE(fs::exists(elsewhere.path() / "Warframe Corvane.desktop"));
}

// A settings file that would block or never end is read as no setting, at once.
TEST_F(LinuxShortcut, ADesktopSettingThatIsNotARegularFileIsIgnored) {
  fs::create_directory(home_.path() / "Desktop");
  fs::create_directory(home_.path() / ".config");
  const fs::path dirs = home_.path() / ".config" / "user-dirs.dirs";
  ASSERT_EQ(::mkfifo(dirs.c_str(), 0600), 0);
  ASSERT_TRUE(create_desktop_shortcut("/jeux").ok());
  fs::remove(dirs);
  fs::create_symlink("/dev/zero", dirs);
  ASSERT_TRUE(create_desktop_shortcut("/jeux").ok());
  EXPECT_TRUE(fs::exists(home_.path() / "Desktop" / "Warframe Corvane.desktop"));
}

TEST_F(LinuxShortcut, AMissingDesktopFolderIsReportedWithTheSystemText) {
  EXPECT_EQ(create_desktop_shortcut("/jeux").error(),
            "Impossible de trouver le dossier Bureau : No such file or directory (os error 2)");
  test::write_file(home_.path() / "Desktop", "not a folder");
  EXPECT_EQ(create_desktop_shortcut("/jeux").error(),
            "Impossible de trouver le dossier Bureau : Not a directory (os error 20)");
}

TEST_F(LinuxShortcut, MarksTheLauncherTrustedWithGioWhenThereIsOne) {
  fs::create_directory(home_.path() / "Desktop");
  const fs::path file = home_.path() / "Desktop" / "Warframe Corvane.desktop";
  ASSERT_TRUE(create_desktop_shortcut("/jeux").ok()) << "no gio on PATH";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0755));

  // A stand-in that records its arguments and whether the launcher was already executable. It
  // fails where the desktop keeps no such mark: that is no failure of the shortcut.
  const fs::path record = bin_.path() / "gio-ran";
  for (const int status : {0, 1}) {
    SCOPED_TRACE(status);
    test::write_file(bin_.path() / "gio", R"(#!/bin/sh
printf '%s\n' "$@" > "${0%/*}/gio-ran"
[ -x "$2" ] && echo executable >> "${0%/*}/gio-ran"
echo 'gio: not supported' >&2
exit )" + std::to_string(status) + "\n");
    fs::permissions(bin_.path() / "gio", fs::perms(0755));
    fs::remove(file);
    ASSERT_TRUE(create_desktop_shortcut("/jeux").ok());
    EXPECT_EQ(test::read_file(record),
              "set\n" + file.string() + "\nmetadata::trusted\ntrue\nexecutable\n");
    fs::remove(record);
  }
}

TEST_F(LinuxShortcut, ShowsAPictureNamedLikeTheGameElseTheApplicationsIcon) {
  fs::create_directory(home_.path() / "Desktop");
  struct Case {
    std::vector<std::string> files;  // in the game folder
    std::string icon;                // the one shown, or empty for the application's icon
  };
  const Case cases[] = {
      {{}, ""},
      {{"Warframe.x64.ico", "Warframe.x64.svg", "Warframe.x64.png"}, "Warframe.x64.png"},
      {{"Warframe.x64.ico", "Warframe.x64.svg"}, "Warframe.x64.svg"},
      {{"Warframe.x64.ico"}, "Warframe.x64.ico"},
      {{"Warframe.png", "Warframe.x64.exe.png", "icon.svg", "warframe.x64.png"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? "no picture" : c.files.front());
    // A folder name that would add keys to the entry if it were not escaped.
    const test::TempDir games;
    const fs::path game = games.path() / "Jeux\\b\nIcon=x";
    fs::create_directory(game);
    for (const std::string& f : c.files) test::write_file(game / f, "picture");
    ASSERT_TRUE(create_desktop_shortcut(game.string()).ok());
    const std::string entry =
        test::read_file(home_.path() / "Desktop" / "Warframe Corvane.desktop");
    const std::size_t at = entry.find("\nIcon=") + 6;
    EXPECT_EQ(entry.substr(at, entry.find('\n', at) - at),
              c.icon.empty() ? std::string(build::kAppId)
                             : games.str() + "/Jeux\\\\b\\nIcon=x/" + c.icon);
  }
  // A folder where the picture would be is no picture.
  const test::TempDir games;
  fs::create_directories(games.path() / "Warframe.x64.png");
  ASSERT_TRUE(create_desktop_shortcut(games.str()).ok());
  EXPECT_NE(test::read_file(home_.path() / "Desktop" / "Warframe Corvane.desktop")
                .find("\nIcon=" + std::string(build::kAppId) + "\n"),
            std::string::npos);
}

#else  // _WIN32

constexpr const wchar_t* kShellFolders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring desktop_value() {
  wchar_t buffer[1024];
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", RRF_RT_REG_SZ, nullptr,
                         buffer, &size),
            ERROR_SUCCESS);
  return buffer;
}

// Runs the command with the recorder's environment set and the user's Desktop value in a
// redirected registry, and gives the recorded command line.
class WindowsShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"CORVANE_RECORD", (dir_.path() / "record.txt").wstring().c_str());
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring desktop = dir_.path().wstring() + L"\\Mon Bureau";
    EXPECT_EQ(
        RegSetValueExW(key, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desktop.c_str()),
                       static_cast<DWORD>((desktop.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override {
    for (const wchar_t* name :
         {L"CORVANE_RECORD", L"CORVANE_RECORDER_STDERR", L"CORVANE_RECORDER_EXIT"})
      SetEnvironmentVariableW(name, nullptr);
  }
  std::string recorded_command_line() {
    const std::string record = test::read_file(dir_.path() / "record.txt");
    fs::remove(dir_.path() / "record.txt");
    return record.substr(0, record.find('\n'));
  }

  test::RegistryRedirect registry_;
  test::TempDir dir_;
};

std::string script_for(const std::string& desktop, const std::string& install_dir,
                       const std::string& target) {
  return "$s = (New-Object -ComObject WScript.Shell).CreateShortcut('" + desktop +
         "\\Warframe Corvane.lnk'); $s.TargetPath = '" + target + "'; $s.WorkingDirectory = '" +
         install_dir + "'; $s.IconLocation = '" + target + "'; $s.Save()";
}

TEST_F(WindowsShortcut, RunsPowershellWithTheScriptAsOneQuotedArgument) {
  const std::string desktop = platform::narrow(desktop_value());
  ASSERT_TRUE(create_desktop_shortcut("D:\\Jeux\\Warframe Corvane").ok());
  EXPECT_EQ(recorded_command_line(),
            "powershell -NoProfile -NonInteractive -Command \"" +
                script_for(desktop, "D:\\Jeux\\Warframe Corvane",
                           "D:\\Jeux\\Warframe Corvane\\Warframe.x64.exe") +
                "\"");
}

TEST_F(WindowsShortcut, EveryFolderNameStaysOneLiteralValue) {
  const std::string desktop = platform::narrow(desktop_value());
  struct Case {
    std::string install_dir;
    std::string literal;  // the folder as written inside the quotes
    std::string target;   // the executable, likewise
  };
  const Case cases[] = {
      {"C:\\Jeux\\WF\\", "C:\\Jeux\\WF\\", "C:\\Jeux\\WF\\Warframe.x64.exe"},
      {"C:\\Jeux\\l'été", "C:\\Jeux\\l''été", "C:\\Jeux\\l''été\\Warframe.x64.exe"},
      {"C:\\Jeux\\l\u2019été \u2018x\u201B", "C:\\Jeux\\l\u2019\u2019été \u2018\u2018x\u201B\u201B",
       "C:\\Jeux\\l\u2019\u2019été \u2018\u2018x\u201B\u201B\\Warframe.x64.exe"},
      {"C:\\a;b\\$(calc)  c\\", "C:\\a;b\\$(calc)  c\\", "C:\\a;b\\$(calc)  c\\Warframe.x64.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install_dir);
    ASSERT_TRUE(create_desktop_shortcut(c.install_dir).ok());
    const std::wstring line = platform::widen(recorded_command_line());
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_EQ(argc, 5);
    EXPECT_EQ(platform::narrow(argv[1]), "-NoProfile");
    EXPECT_EQ(platform::narrow(argv[2]), "-NonInteractive");
    EXPECT_EQ(platform::narrow(argv[3]), "-Command");
    EXPECT_EQ(platform::narrow(argv[4]), script_for(desktop, c.literal, c.target));
    LocalFree(argv);
  }
}

TEST_F(WindowsShortcut, AFailureAnswersPowershellsErrorOutputAsLossyUtf8) {
  // "Accès refusé" in the console's code page (é is E9), then CR LF: kept as it is, untrimmed.
  SetEnvironmentVariableW(L"CORVANE_RECORDER_STDERR", L"416363e8732072656675738e0d0a");
  SetEnvironmentVariableW(L"CORVANE_RECORDER_EXIT", L"1");
  EXPECT_EQ(create_desktop_shortcut("C:\\Jeux").error(), "Acc\uFFFDs refus\uFFFD\r\n");
  // The same output with status 0 is a success: only the status counts.
  SetEnvironmentVariableW(L"CORVANE_RECORDER_EXIT", L"0");
  EXPECT_TRUE(create_desktop_shortcut("C:\\Jeux").ok());
}

// Puts the user's "Desktop" value back whatever the test did to it.
class DesktopValueChange {
 public:
  DesktopValueChange() : saved_(desktop_value()) {
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, &key_),
              ERROR_SUCCESS);
  }
  ~DesktopValueChange() {
    RegSetValueExW(key_, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_.c_str()),
                   static_cast<DWORD>((saved_.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key_);
  }
  HKEY key() const { return key_; }

 private:
  std::wstring saved_;
  HKEY key_ = nullptr;
};

TEST_F(WindowsShortcut, ADesktopValueMissingOrNotTextIsReportedWithThePrefix) {
  const std::string prefix = "Impossible de trouver le dossier Bureau : ";
  {
    DesktopValueChange change;
    ASSERT_EQ(RegDeleteValueW(change.key(), L"Desktop"), ERROR_SUCCESS);
    const std::string error = create_desktop_shortcut("C:\\Jeux").error();
    EXPECT_TRUE(error.starts_with(prefix) && error.ends_with(" (os error 2)")) << error;
  }
  {
    DesktopValueChange change;
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(change.key(), L"Desktop", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    const std::string error = create_desktop_shortcut("C:\\Jeux").error();
    EXPECT_TRUE(error.starts_with(prefix) && error.ends_with(" (os error 222)")) << error;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "record.txt")) << "powershell must not run";
  EXPECT_TRUE(create_desktop_shortcut("C:\\Jeux").ok()) << "value put back";
}

#endif

}  // namespace
}  // namespace corvane
