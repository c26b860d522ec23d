// The Linux launcher, written for real into a fake home folder (with a fake gio).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.hpp"
#include "shortcut.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace corvane
