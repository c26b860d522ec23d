// Steam as Linux installs it: the usual folders under HOME, links, and library files that are
// not regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "steam_locate.hpp"
#include "steam_locate_test.hpp"
#include "support/test_support.hpp"

namespace corvane {

namespace test::steam {

// On Linux the only thing redirected is HOME, so its earlier value is kept here to put back; an
// empty optional means HOME was unset.
struct SteamDetection::Redirect {
  std::optional<std::string> old_home;
};

// Points HOME at the fresh temporary home_ after saving the old value. With found, it creates
// ~/.local/share/Steam/steamapps so detection answers that folder; otherwise folder_ stays empty.
SteamDetection::SteamDetection(bool found) : redirect_(std::make_unique<Redirect>()) {
  if (const char* old = std::getenv("HOME")) redirect_->old_home = old;
  setenv("HOME", home_.str().c_str(), 1);
  if (found) {
    folder_ = join(home_.str(), {".local", "share", "Steam"});
    make_dir(join(folder_, {"steamapps"}));
  }
}

// Restores HOME exactly, to the saved text or to unset, so later tests see the process's own
// environment again.
SteamDetection::~SteamDetection() {
  if (redirect_->old_home) {
    setenv("HOME", redirect_->old_home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

// Here the handler runs through invoke as another process, which inherits the HOME that
// SteamDetection set.
ProcessResult call_handler(const std::string& name, const std::string& args_json) {
  return invoke(name, args_json);
}

}  // namespace test::steam

namespace {

namespace fs = std::filesystem;
using namespace test::steam;
using test::TempDir;

// Each case starts from an empty home. A folder counts only when steamapps inside it is a
// directory, and of Flatpak and Snap the Flatpak folder wins.
TEST(DetectSteamPath, TakesTheFirstUsualFolderThatHoldsSteamapps) {
  const std::string native = ".local/share/Steam";
  const std::string flatpak = ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  const std::string snap = "snap/steam/common/.local/share/Steam";
  struct Case {
    const char* name;
    std::vector<std::string> with_steamapps;
    std::vector<std::string> without_steamapps;  // the folder only, or steamapps as a file
    std::optional<std::string> answered;
  };
  const Case cases[] = {
      {"nothing installed", {}, {}, std::nullopt},
      {"native package", {native}, {}, native},
      {"Flatpak before Snap", {snap, flatpak}, {}, flatpak},
      {"Snap alone", {snap}, {}, snap},
      {"folder without steamapps skipped", {snap}, {".steam/steam"}, snap},
      {"steamapps as a file skipped", {flatpak}, {native + "/steamapps"}, flatpak},
  };
  for (const Case& c : cases) {
    // A new SteamDetection per case gives a new empty HOME, so folders made by one case never
    // reach the next.
    const SteamDetection detection(false);
    const std::string home = detection.home().str();
    for (const auto& f : c.with_steamapps) make_dir(home + "/" + f + "/steamapps");
    for (const auto& f : c.without_steamapps) {
      // A path ending in steamapps is made a regular file, which must not count as an install.
      if (f.ends_with("steamapps")) {
        put_file(home + "/" + f);
      } else {
        make_dir(home + "/" + f);
      }
    }
    // The expected answer is HOME joined to the relative folder as written, with nothing resolved.
    const auto expected = c.answered ? std::optional(home + "/" + *c.answered) : std::nullopt;
    EXPECT_EQ(detect_steam_path(), expected) << c.name;
  }
}

TEST(DetectSteamPath, AnswersTheLinkAsWrittenAndNeedsHome) {
  {
    // The native package's usual layout: ~/.steam/steam links to the data folder.
    const SteamDetection detection(true);
    const std::string home = detection.home().str();
    make_dir(home + "/.steam");
    // ~/.steam/steam is tried before ~/.local/share/Steam, which also exists here, and the link's
    // own path is answered rather than its target.
    fs::create_directory_symlink(detection.folder(), home + "/.steam/steam");
    EXPECT_EQ(detect_steam_path(), home + "/.steam/steam");
    // A trailing slash in HOME must not give a doubled slash in the answer.
    setenv("HOME", (home + "/").c_str(), 1);
    EXPECT_EQ(detect_steam_path(), home + "/.steam/steam") << "trailing slash in HOME";
    // With HOME unset nothing is detected, so listing libraries with no given folder gives an
    // empty list.
    unsetenv("HOME");
    EXPECT_EQ(detect_steam_path(), std::nullopt);
    EXPECT_EQ(steam_library_folders(std::nullopt), Paths{});
  }
}

// Read like an unreadable file, at once: neither waiting for a writer nor filling memory.
TEST(SteamLibraryFolders, ALibraryFileThatIsNotARegularFileCountsAsUnreadable) {
  const TempDir dir;
  const std::string steam = dir.str("Steam");
  const std::string file = join(steam, {"steamapps", "libraryfolders.vdf"});
  make_dir(join(steam, {"steamapps"}));
  // Opening a FIFO that has no writer blocks an ordinary reader, yet the answer must come at once
  // and hold only the Steam folder.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(steam_library_folders(steam), Paths{steam}) << "FIFO";
  fs::remove(file);
  // /dev/zero never ends, so reading it whole would fill memory; reached through a symlink, it
  // must still count as not a regular file.
  fs::create_symlink("/dev/zero", file);
  EXPECT_EQ(steam_library_folders(steam), Paths{steam}) << "endless device";
}

TEST(GameFolder, DedicatedFolderIsUnderEachLibrarysCommonFolder) {
  EXPECT_EQ(dedicated_install_dir("/srv/Steam"), "/srv/Steam/steamapps/common/WarframeCorvane");
  // A trailing slash on the library gives no doubled separator in the dedicated folder.
  EXPECT_EQ(dedicated_install_dir("/srv/Steam/"), "/srv/Steam/steamapps/common/WarframeCorvane");
}

}  // namespace
}  // namespace corvane
