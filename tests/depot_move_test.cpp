#include "depot_move.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "depot_move_test.hpp"
#include "json_read.hpp"
#include "long_work.hpp"
#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/tree.hpp"
#include "steam_locate.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace test::move;
using test::RecordingEmitter;
using test::TempDir;

// A scratch folder below `root`, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& root) {
    std::random_device rd;
    path_ = join(root, "corvane-move-test-" + std::to_string(rd()));
    fs::create_directories(native(path_));
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(native(path_), ec);
  }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

struct Volumes {
  TempDir here;
  std::optional<ScratchDir> other;
  Volumes() {
    if (const auto root = other_volume_root()) other.emplace(*root);
  }
};

TEST(InstallDownloadedDepot, SameVolumeRenamesEveryEntryAndRemovesTheContentFolder) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string app = dir.str("Steam/steamapps/content/app_230410");
  const std::string content = join(app, "depot_230411");
  const std::string install = dir.str("Steam/steamapps/common/WarframeCorvane");
  put_tree(content, depot());
  std::map<std::string, std::optional<platform::FileIdentity>> identities;
  for (const auto& name : listing_of(content))
    identities[name] = platform::file_identity(join(content, name));

  const Status moved = install_downloaded_depot(events, content, install);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(tree_of(install), depot());
  EXPECT_FALSE(fs::exists(native(content)));
  EXPECT_TRUE(fs::is_directory(native(app))) << "the app_ folder stays";
  EXPECT_TRUE(events.events().empty()) << "renames are instant: no progress to show";
  for (const auto& [name, identity] : identities) {
    ASSERT_TRUE(identity) << name;
    EXPECT_EQ(platform::file_identity(join(install, name)), identity)
        << name << " was copied, not renamed";
  }

  const Status again = install_downloaded_depot(events, content, install);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), platform::system_error_text(test::kMissingFolder));
  EXPECT_EQ(tree_of(install), depot()) << "a second call changes nothing";
}

TEST(InstallDownloadedDepot, MergesIntoAnExistingInstallOnThisOrAnotherVolume) {
  const RecordingEmitter events;
  const Volumes volumes;
  ASSERT_TRUE(volumes.other) << "no second file system to move across";
  // Files already in the install folder: some replaced by the depot's, some only there.
  const Tree existing = {
      {"readme.txt", "old readme"},
      {"Cache.Windows/B.Cache.toc", "old toc"},
      {"Cache.Windows/only-in-install.toc", "kept"},
      {"Tools", "<dir>"},
      {"OpenWF/Client Config.json", "{}"},
  };
  Tree merged = depot();
  merged["Cache.Windows/only-in-install.toc"] = "kept";
  merged["OpenWF"] = "<dir>";
  merged["OpenWF/Client Config.json"] = "{}";

  struct Case {
    const char* name;
    std::string content;
    bool existing;
  };
  const Case cases[] = {
      {"same volume, existing install", volumes.here.str("same/depot"), true},
      {"other volume, new install", join(volumes.other->str(), "fresh/depot"), false},
      {"other volume, existing install", join(volumes.other->str(), "merge/depot"), true},
  };
  // The premise of the other-volume cases: a rename across them fails, so entries are copied.
  put_file(join(volumes.other->str(), "probe"), "probe");
  EXPECT_FALSE(
      platform::rename_replacing(join(volumes.other->str(), "probe"), volumes.here.str("probe"))
          .ok());

  int n = 0;
  for (const Case& c : cases) {
    const std::string install = volumes.here.str("install-" + std::to_string(n++));
    put_tree(c.content, depot());
    if (c.existing) put_tree(install, existing);
#ifndef _WIN32
    // Permission bits, which a copy keeps; Windows has none.
    fs::permissions(native(join(c.content, "Tools/Launcher.exe")), fs::perms(0751));
    fs::permissions(native(join(c.content, "readme.txt")), fs::perms(0600));
    if (c.existing) fs::permissions(native(join(install, "readme.txt")), fs::perms(0644));
#endif

    const Status moved = install_downloaded_depot(events, c.content, install);
    ASSERT_TRUE(moved.ok()) << c.name << ": " << moved.error();
    EXPECT_EQ(tree_of(install), c.existing ? merged : depot()) << c.name;
    EXPECT_FALSE(fs::exists(native(c.content))) << c.name;
#ifndef _WIN32
    for (const auto& [name, mode] : {std::pair{"Tools/Launcher.exe", 0751}, {"readme.txt", 0600}})
      EXPECT_EQ(fs::status(native(join(install, name))).permissions(), fs::perms(mode))
          << c.name << ": " << name;
#endif
  }
}

struct MoveProgress {
  std::uint64_t done;
  std::uint64_t total;
};
// The progress events, checked to be the move's own and in a sane order.
std::vector<MoveProgress> move_progress(const RecordingEmitter& events) {
  std::vector<MoveProgress> out;
  for (const auto& [name, payload] : events.events()) {
    EXPECT_EQ(name, DepotMoveProgress::kEvent);
    const Json& p = payload;
    EXPECT_EQ(p.size(), 2u) << payload;
    out.push_back({p.at("done").get<std::uint64_t>(), p.at("total").get<std::uint64_t>()});
    EXPECT_LE(out.back().done, out.back().total) << payload;
    if (out.size() > 1) {
      EXPECT_GE(out.back().done, out[out.size() - 2].done) << payload;
    }
  }
  return out;
}

TEST(InstallDownloadedDepot, ACopyAcrossVolumesReportsItsBytesAsItGoes) {
  const Volumes volumes;
  ASSERT_TRUE(volumes.other) << "no second file system to move across";
  const std::string content = join(volumes.other->str(), "content/app_1/depot_2");
  const std::string install = volumes.here.str("WarframeCorvane");
  put_tree(content, depot());
  std::uint64_t bytes = 0;
  for (const auto& [relative, data] : depot()) {
    if (data != "<dir>") bytes += data.size();
  }
  // Big enough to be copied in several pieces.
  const std::uint64_t big = 200 << 20;
  test::write_file(native(join(content, "Cache.Windows/B.Cache.bin")), "");
  fs::resize_file(native(join(content, "Cache.Windows/B.Cache.bin")), big);
  bytes += big;

  const RecordingEmitter events;
  test::age_tree(native(content));
  const Status moved = move_depot(events, content, install, {.progress_interval = {}});
  ASSERT_TRUE(moved.ok()) << moved.error();
  const std::vector<MoveProgress> progress = move_progress(events);
  ASSERT_GE(progress.size(), 3u) << "the start, the big file's pieces, the end";
  EXPECT_EQ(progress.front().done, 0u);
  for (const MoveProgress& p : progress) EXPECT_EQ(p.total, bytes);
  EXPECT_EQ(progress.back().done, bytes);
  EXPECT_EQ(fs::file_size(native(join(install, "Cache.Windows/B.Cache.bin"))), big);
}

TEST(InstallDownloadedDepot, EmptyOrMissingContentFolder) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string empty = dir.str("empty-depot");
  fs::create_directories(native(empty));
  test::age_tree(native(empty));
  const Status moved = install_downloaded_depot(events, empty, dir.str("new/install"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(fs::is_directory(native(dir.str("new/install"))));
  EXPECT_FALSE(fs::exists(native(empty)));

  const Status missing =
      install_downloaded_depot(events, dir.str("no-depot"), dir.str("other/install"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), platform::system_error_text(test::kMissingFolder));
  EXPECT_TRUE(fs::is_directory(native(dir.str("other/install")))) << "created before the listing";

  put_file(dir.str("a-file"), "x");
  const Status blocked = install_downloaded_depot(events, empty, dir.str("a-file/install"));
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().find(" (os error "), std::string::npos) << blocked.error();
}

TEST(InstallDownloadedDepot, StopsAtTheFirstEntryItCannotPlaceAndCanBeCalledAgain) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string content = dir.str("depot");
  const std::string install = dir.str("install");
  for (const char* name : {"e1", "e2", "e3", "e4", "e5"})
    put_file(join(content, name) + "/f", name);
  // The file system decides the order; the roles follow it.
  const std::vector<std::string> order = listing_of(content);
  ASSERT_EQ(order.size(), 5u);
  put_file(join(install, order[0]) + "/kept", "kept");        // non-empty folder: copied
  put_file(join(install, order[2]) + "/f/inside", "inside");  // folder where a file goes: fails
  test::age_tree(native(content));

  const Status moved = install_downloaded_depot(events, content, install);
  ASSERT_FALSE(moved.ok());
#ifdef _WIN32
  EXPECT_NE(moved.error().find(" (os error "), std::string::npos) << moved.error();
#else
  EXPECT_EQ(moved.error(), platform::system_error_text(EISDIR));
#endif
  const Tree content_after = tree_of(content);
  const Tree install_after = tree_of(install);
  const auto has = [](const Tree& t, const std::string& p) { return t.count(p) == 1; };
  // Copied: in both. Renamed: in the install folder only. Failed and not reached: in the
  // content folder only.
  EXPECT_EQ(content_after.at(order[0] + "/f"), order[0]);
  EXPECT_EQ(install_after.at(order[0] + "/f"), order[0]);
  EXPECT_EQ(install_after.at(order[0] + "/kept"), "kept");
  EXPECT_FALSE(has(content_after, order[1]));
  EXPECT_EQ(install_after.at(order[1] + "/f"), order[1]);
  EXPECT_EQ(content_after.at(order[2] + "/f"), order[2]);
  EXPECT_EQ(install_after.at(order[2] + "/f/inside"), "inside");
  for (const auto& later : {order[3], order[4]}) {
    EXPECT_EQ(content_after.at(later + "/f"), later);
    EXPECT_FALSE(has(install_after, later));
  }

  // Once the obstacle is gone, a second call handles what the content folder still holds.
  fs::remove_all(native(join(install, order[2]) + "/f"));
  const Status retried = install_downloaded_depot(events, content, install);
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_FALSE(fs::exists(native(content)));
  for (const auto& name : order)
    EXPECT_EQ(test::read_file(native(join(install, name) + "/f")), name);
}

TEST(InstallDownloadedDepot, RefusesFoldersInsideEachOtherBeforeTouchingAnything) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string steam = dir.str("Steam");
  const std::string content = join(steam, "steamapps/content/app_1/depot_2");
  put_tree(content, {{"Warframe.x64.exe", "exe"}});
  const std::string sep(1, platform::kSeparator);
  struct Case {
    std::string content;
    std::string install;
    bool refused;
  };
  const Case cases[] = {
      {content, content, true},
      {content + sep, content, true},
      {content, content + sep + "." + sep, true},
      {content, join(content, "WarframeCorvane"), true},
      {content, join(content, "../depot_2/sub/../x"), true},
      {content, steam, true},
      {content, join(steam, "steamapps"), true},
#ifdef _WIN32
      {content, join(steam, "STEAMAPPS/Content/APP_1/depot_2/Jeu"), true},
#endif
      {content, join(steam, "steamapps/content/app_1/depot_20"), false},
      {content, join(steam, "steamapps/content/app_1/depot_"), false},
  };
  for (const Case& c : cases) {
    const bool existed = fs::exists(native(c.install));
    const Status moved = install_downloaded_depot(events, c.content, c.install);
    if (!c.refused) {
      EXPECT_TRUE(moved.ok()) << c.install << ": " << moved.error();
      EXPECT_FALSE(fs::exists(native(content)));
      put_tree(content, {{"Warframe.x64.exe", "exe"}});  // again, for the next case
      continue;
    }
    ASSERT_FALSE(moved.ok()) << c.install;
    EXPECT_EQ(moved.error(), kNestedFoldersRefusal);
    EXPECT_EQ(fs::exists(native(c.install)), existed) << c.install << " was created";
    EXPECT_EQ(test::read_file(native(join(content, "Warframe.x64.exe"))), "exe");
  }
}

// A link (native Steam installs answer paths through ~/.steam/steam) or a bind mount names the
// content folder twice: a move between two names of one folder would delete the depot.
TEST(InstallDownloadedDepot, RefusesTheContentFolderUnderAnotherName) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string steam = dir.str("Steam");
  const std::string content = join(steam, "steamapps/content/app_1/depot_2");
  put_tree(content, depot());
  const std::string depot_link = dir.str("depot-link");
  const std::string steam_link = dir.str("steam-link");
  const FolderLink depot_alias(content, depot_link), steam_alias(steam, steam_link);
  ASSERT_TRUE(depot_alias.made && steam_alias.made) << "no folder links here";
  const std::string through_link = join(steam_link, "steamapps/content/app_1/depot_2");
  struct Case {
    std::string content;
    std::string install;
  };
  std::vector<Case> cases = {
      {content, depot_link}, {content, join(depot_link, "sub")},
      {depot_link, content}, {through_link, join(content, "WarframeCorvane")},
      {content, steam_link}, {content, join(steam_link, "steamapps")},
  };
  const SystemOnlyNames system_only(content, depot_link, dir.str("bound"));
  for (const auto& [from, to] : system_only.moves) cases.push_back({from, to});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content + " -> " + c.install);
    const bool existed = fs::exists(native(c.install));
    const Status moved = install_downloaded_depot(events, c.content, c.install);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), kNestedFoldersRefusal);
    EXPECT_EQ(fs::exists(native(c.install)), existed) << "created";
    EXPECT_EQ(tree_of(content), depot()) << "the depot was touched";
  }
}

// What `path` holds for `relative`, if it is a file.
std::optional<std::string> file_in(const std::string& root, const std::string& relative) {
  const fs::path p = native(join(root, relative));
  if (!fs::is_regular_file(p)) return std::nullopt;
  return test::read_file(p);
}

std::string marker_of(const std::string& install) {
  return join(install, std::string(kUnfinishedMoveMarker));
}

// Killed at random moments of the whole move (surveying, copying, flushing, removing sources),
// one fresh depot per trial: after the kill every file is whole in one folder or the other, the
// folder is no game while the marker stands, and one more call completes the move.
TEST(InstallDownloadedDepot, KillsAtRandomMomentsLoseNothing) {
  const RecordingEmitter events;
  const Volumes volumes;
  ASSERT_TRUE(volumes.other) << "no second file system to move across";
  const std::string content = join(volumes.other->str(), "content/app_1/depot_2");
  Tree tree = depot();
  for (int i = 0; i < 120; ++i) {
    const std::string folder = "Cache.Windows/part" + std::to_string(i % 7);
    tree[folder] = "<dir>";
    tree[folder + "/f" + std::to_string(i)] = random_bytes(4096 + i * 509);
  }
  tree["Cache.Windows/B.Cache.bin"] = random_bytes(24 << 20);
  const std::string args_for = R"({"contentDir":)" + Json(content).dump() + R"(,"installDir":)";

  // How long a whole move takes here: the kills fall anywhere in it.
  put_tree(content, tree);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(test::invoke("install_downloaded_depot",
                         args_for + Json(volumes.here.str("timed")).dump() + "}")
                .exit_code,
            0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  std::mt19937 random(21);
  int interrupted = 0;
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::string install = volumes.here.str("WarframeCorvane-" + std::to_string(trial));
    put_tree(content, tree);
    {
      test::Child mover = test::invoke_in_background("install_downloaded_depot",
                                                     args_for + Json(install).dump() + "}");
      std::this_thread::sleep_for(std::chrono::microseconds(random() % whole.count()));
      if (mover.kill()) ++interrupted;  // ended by the kill, not by itself just before
    }
    for (const auto& [relative, bytes] : tree) {
      if (bytes == "<dir>") continue;
      const auto here = file_in(install, relative), there = file_in(content, relative);
      EXPECT_TRUE(here == bytes || there == bytes) << relative << " lost";
      EXPECT_TRUE(!here || here == bytes) << relative << " is not whole";
    }
    if (fs::exists(native(marker_of(install)))) {
      EXPECT_FALSE(is_valid_warframe_install_cmd(install));
    }
    if (fs::exists(native(content)) || fs::exists(native(marker_of(install)))) {
      const Status finished = install_downloaded_depot(events, content, install);
      ASSERT_TRUE(finished.ok()) << finished.error();
    }
    // Names first: a failed comparison of the whole trees would print every byte.
    const Tree after = tree_of(install);
    std::vector<std::string> names_after, names_expected;
    for (const auto& [relative, bytes] : after) names_after.push_back(relative);
    for (const auto& [relative, bytes] : tree) names_expected.push_back(relative);
    EXPECT_EQ(names_after, names_expected) << "no marker and no pending file left";
    EXPECT_TRUE(after == tree) << "a file differs";
    EXPECT_TRUE(is_valid_warframe_install_cmd(install));
    EXPECT_FALSE(fs::exists(native(content)));
  }
  EXPECT_GT(interrupted, 0) << "no move was ever interrupted";
}

// The size of the largest file below `root` that is neither empty nor `whole` bytes long, under
// whatever name: a copy caught in the middle. 0 when there is none.
std::uintmax_t partial_file_in(const std::string& root, std::uintmax_t whole) {
  std::error_code ec;
  std::uintmax_t found = 0;
  for (fs::recursive_directory_iterator it(native(root), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code size_ec;
    const std::uintmax_t size = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
    if (!size_ec && size > found && size < whole) found = size;
  }
  return found;
}

// The process is killed while a file is being copied between volumes, as a crash would. The
// copy is caught by the size of what it writes, whatever name it writes under; a move that
// ends before it is caught is tried again on a fresh depot, and one never caught fails.
TEST(InstallDownloadedDepot, AMoveKilledMidCopyIsNoGameUntilCalledAgain) {
  const RecordingEmitter events;
  const Volumes volumes;
  ASSERT_TRUE(volumes.other) << "no second file system to move across";
  const std::string content = join(volumes.other->str(), "content/app_1/depot_2");
  Tree expected = depot();
  constexpr std::uintmax_t kBig = 128 << 20;
  // Larger than any other file of the depot, so that a size between the two is the big one's.
  constexpr std::uintmax_t kSmallest = 4 << 20;
  std::string install;
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    install = volumes.here.str("WarframeCorvane-" + std::to_string(attempt));
    fs::remove_all(native(content));
    put_tree(content, expected);
    // One big file (sparse, so instant to make) to be caught in the middle of.
    const std::string big = join(content, "Cache.Windows/B.Cache.bin");
    test::write_file(native(big), "");
    fs::resize_file(native(big), kBig);
    test::age_tree(native(content));

    test::Child mover = test::invoke_in_background(
        "install_downloaded_depot", Json{{"contentDir", content}, {"installDir", install}}.dump());
    bool seen = false;
    while (!seen && mover.running()) {
      seen = partial_file_in(install, kBig) > kSmallest;
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Seen, then ended by the kill: the copy may have finished in between, which is no catch.
    caught = mover.kill() && seen;
  }
  ASSERT_TRUE(caught) << "no move was ever killed in the middle of its copy";

  // Whatever stands under a real name is whole; the folder does not pass for the game.
  expected["Cache.Windows/B.Cache.bin"] = std::string(kBig, '\0');
  bool big_placed = false;
  for (const auto& [relative, bytes] : tree_of(install)) {
    if (bytes == "<dir>" || relative.ends_with(".corvane-part") ||
        relative == std::string(kUnfinishedMoveMarker))
      continue;
    ASSERT_EQ(expected.count(relative), 1u) << relative << " is no file of the depot";
    EXPECT_TRUE(bytes == expected.at(relative)) << relative << " is not whole";
    big_placed = big_placed || relative == "Cache.Windows/B.Cache.bin";
  }
  EXPECT_FALSE(is_valid_warframe_install_cmd(install));

  const Status finished = install_downloaded_depot(events, content, install);
  ASSERT_TRUE(finished.ok()) << finished.error();
  const std::vector<MoveProgress> progress = move_progress(events);
  if (!big_placed) {
    ASSERT_FALSE(progress.empty()) << "the rest is copied, with progress";
    EXPECT_EQ(progress.back().done, progress.back().total);
    EXPECT_GE(progress.back().done, kBig);
  }
  // Names first: a failed comparison of the whole trees would print every byte.
  std::vector<std::string> names_after, names_expected;
  const Tree after = tree_of(install);
  for (const auto& [relative, bytes] : after) names_after.push_back(relative);
  for (const auto& [relative, bytes] : expected) names_expected.push_back(relative);
  EXPECT_EQ(names_after, names_expected) << "no marker and no pending file left";
  EXPECT_TRUE(after == expected) << "a file differs";
  EXPECT_TRUE(is_valid_warframe_install_cmd(install));
  EXPECT_FALSE(fs::exists(native(content)));
}

// The most likely mistake: pressing the button while the Steam console still downloads. A
// writer process keeps a file open and growing and adds files, from the move's first copied
// byte on; nothing it wrote may be lost, and the move must say it is not finished.
TEST(InstallDownloadedDepot, WhatADownloadWritesDuringTheMoveStaysAndTheMoveSaysSo) {
  const Volumes volumes;
  ASSERT_TRUE(volumes.other) << "no second file system to move across";
  struct Case {
    const char* name;
    std::string content;
    bool merge;  // a non-empty folder in the way: copied within the volume, not renamed
  };
  const Case cases[] = {
      {"same volume", volumes.here.str("same/depot"), true},
      {"across volumes", join(volumes.other->str(), "across/depot"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string install = volumes.here.str("install-" + std::to_string(n++));
    Tree tree = depot();
    tree["Cache.Windows/growing.bin"] = random_bytes(1000);
    tree["Cache.Windows/B.Cache.bin"] = random_bytes(16 << 20);
    put_tree(c.content, tree);
    if (c.merge) put_tree(install, {{"Cache.Windows/mine", "mine"}});

    const TempDir signals;
    const std::string ready = signals.str("ready"), stop = signals.str("stop");
    std::optional<test::Child> writer;
    // At the move's first progress event, before its first copied byte, the move waits while
    // the writer starts: what it writes "during the move" does, whatever the timing.
    const RecordingEmitter hook([&](std::string_view, const OrderedJson&) {
      if (writer) return;
      writer.emplace(test::helper_program("depot_writer"),
                     std::vector<std::string>{c.content, ready, stop});
      while (!fs::exists(native(ready)) && writer->running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const Status moved = move_depot(hook, c.content, install, {.progress_interval = {}});
    ASSERT_TRUE(writer) << "the move copied nothing";
    test::write_file(native(stop), "");
    while (writer->running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int rounds = std::stoi(test::read_file(native(ready)));
    ASSERT_GE(rounds, 1);

    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), kDownloadUnfinished);
    EXPECT_TRUE(fs::exists(native(marker_of(install)))) << "the folder passes for a game";
    EXPECT_FALSE(is_valid_warframe_install_cmd(install));

    // Every byte written, before or during the move, is whole in one folder or the other.
    Tree written = tree;
    for (int round = 0; round < rounds; ++round) {
      written["Cache.Windows/growing.bin"] += std::string(64 << 10, static_cast<char>(round % 251));
      const std::string name = "new-" + std::to_string(round) + ".bin";
      written[name] = written["Cache.Windows/" + name] = "round " + std::to_string(round);
    }
    if (c.merge) written["Cache.Windows/mine"] = "mine";
    for (const auto& [relative, bytes] : written) {
      if (bytes == "<dir>") continue;
      EXPECT_TRUE(file_in(c.content, relative) == bytes || file_in(install, relative) == bytes)
          << relative << " lost";
    }

    // Once the download is over, pressing again finishes the move.
    test::age_tree(native(c.content));
    const Status finished = install_downloaded_depot(hook, c.content, install);
    ASSERT_TRUE(finished.ok()) << finished.error();
    EXPECT_EQ(tree_of(install), written);
    EXPECT_FALSE(fs::exists(native(c.content)));
    EXPECT_TRUE(is_valid_warframe_install_cmd(install));
  }
}

// The player presses "Annuler" half-way through a copy across volumes.
TEST(InstallDownloadedDepot, ACancelledMoveLeavesEverySourceAndTheMarkerAndCanBeFinished) {
  const Volumes volumes;
  ASSERT_TRUE(volumes.other) << "no second file system to move across";
  const std::string content = join(volumes.other->str(), "content/app_1/depot_2");
  const std::string install = volumes.here.str("WarframeCorvane");
  Tree tree = depot();
  put_tree(content, tree);
  // Sparse, so instant to make; copied in several pieces.
  tree["Cache.Windows/B.Cache.bin"] = std::string(256 << 20, '\0');
  test::write_file(native(join(content, "Cache.Windows/B.Cache.bin")), "");
  fs::resize_file(native(join(content, "Cache.Windows/B.Cache.bin")), 256 << 20);
  test::age_tree(native(content));
  // A cancel before the move belongs to earlier work: this move is not stopped by it.
  ASSERT_TRUE(cancel_long_work().ok());

  std::atomic<bool> asked{false};
  const RecordingEmitter events([&](std::string_view, const OrderedJson& p) {
    if (!asked && p.at("done").get<std::uint64_t>() * 2 >= p.at("total").get<std::uint64_t>())
      asked = cancel_long_work().ok();
  });
  const Status moved = move_depot(events, content, install, {.progress_interval = {}});
  ASSERT_TRUE(asked) << "the move ended before half-way";
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), kCancelled);
  EXPECT_EQ(tree_of(content), tree) << "every source stays, whole";
  EXPECT_TRUE(fs::exists(native(marker_of(install))));
  EXPECT_FALSE(is_valid_warframe_install_cmd(install));
  for (const auto& [relative, bytes] : tree_of(install)) {
    EXPECT_FALSE(relative.ends_with(".corvane-part")) << relative;
    if (bytes != "<dir>" && relative != std::string(kUnfinishedMoveMarker)) {
      EXPECT_EQ(bytes, tree.at(relative)) << relative << " is not whole";
    }
  }

  const Status finished = install_downloaded_depot(events, content, install);
  ASSERT_TRUE(finished.ok()) << finished.error();
  EXPECT_TRUE(tree_of(install) == tree);
  EXPECT_FALSE(fs::exists(native(content)));
}

TEST(InstallDownloadedDepot, ADepotChangedMomentsAgoIsNotMoved) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string content = dir.str("depot");
  const std::string install = dir.str("install");
  put_tree(content, depot());
  test::write_file(native(join(content, "Cache.Windows/B.Cache.toc")), "still arriving");

  const Status moved = install_downloaded_depot(events, content, install);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), kDownloadUnfinished);
  EXPECT_TRUE(listing_of(install).empty()) << "no marker, nothing moved";
  EXPECT_EQ(tree_of(content).size(), depot().size());

  // The same depot once quiet for long enough moves.
  const Status later = move_depot(events, content, install, {.settle = {}});
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(test::read_file(native(join(install, "Cache.Windows/B.Cache.toc"))), "still arriving");
}

// Back then forward during a move offered the button again: two movers of one folder.
TEST(InstallDownloadedDepot, ASecondMoverIsRefusedAtOnceAndTheFirstCompletes) {
  const RecordingEmitter events;
  const Volumes volumes;
  ASSERT_TRUE(volumes.other) << "no second file system to move across";
  const std::string content = join(volumes.other->str(), "content/app_1/depot_2");
  const std::string install = volumes.here.str("WarframeCorvane");
  const std::string args = Json{{"contentDir", content}, {"installDir", install}}.dump();
  put_tree(content, depot());

  // Held by this process: a mover in another one is refused, and nothing is touched.
  {
    fs::create_directories(native(install));
    auto held = platform::ExclusiveFile::open(marker_of(install));
    ASSERT_TRUE(held.ok() && held.value()) << (held ? "held elsewhere" : held.error());
    const test::ProcessResult refused = test::invoke("install_downloaded_depot", args);
    EXPECT_NE(refused.out.find(std::string(kMoveUnderWayRefusal)), std::string::npos)
        << refused.out;
    EXPECT_EQ(tree_of(content), depot());
    ASSERT_TRUE(held.value()->remove().ok());
  }

  // Two real movers: the first is held in the middle of its copy while the second tries, as a
  // slow disk would hold it; then it goes on.
  const std::string big = join(content, "Cache.Windows/B.Cache.bin");
  test::write_file(native(big), "");
  fs::resize_file(native(big), 256 << 20);
  test::age_tree(native(content));
  const std::string pending = join(install, "Cache.Windows/B.Cache.bin.corvane-part");
  test::Child first = test::invoke_in_background("install_downloaded_depot", args);
  while (!fs::exists(native(pending)) && first.running())
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_TRUE(first.pause()) << "the first move ended before a second could start";
  const test::ProcessResult second = test::invoke("install_downloaded_depot", args);
  first.resume();
  EXPECT_NE(second.out.find(std::string(kMoveUnderWayRefusal)), std::string::npos) << second.out;
  while (first.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  Tree expected = depot();
  expected["Cache.Windows/B.Cache.bin"] = std::string(256 << 20, '\0');
  EXPECT_EQ(tree_of(install), expected) << "no marker and no pending file left";
  EXPECT_TRUE(is_valid_warframe_install_cmd(install));
  EXPECT_FALSE(fs::exists(native(content)));
}

// A move that died after every copy was on disk, while removing the sources (even the last
// of them): the game is whole, and the next call says so instead of failing for ever.
TEST(InstallDownloadedDepot, AMoveThatDiedRemovingItsSourcesIsFinishedByTheNextCall) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string content = dir.str("gone/depot_2");
  const std::string install = dir.str("install");
  put_tree(install, {{"Warframe.x64.exe", "exe"}});
  test::write_file(native(marker_of(install)), content + "\ncopied\n");
  ASSERT_FALSE(is_valid_warframe_install_cmd(install));
  ASSERT_TRUE(install_downloaded_depot(events, content, install).ok());
  EXPECT_TRUE(is_valid_warframe_install_cmd(install));

  // A marker from before the copies were whole stays: the missing folder is an error.
  test::write_file(native(marker_of(install)), content + "\n");
  EXPECT_FALSE(install_downloaded_depot(events, content, install).ok());
  EXPECT_FALSE(is_valid_warframe_install_cmd(install));
}

TEST(CopyRecursive, ReplacesFilesMergesFoldersAndReportsClashes) {
  const TempDir dir;
  put_tree(dir.str("from"), depot());
  put_tree(dir.str("to"), {{"readme.txt", "old"}, {"Cache.Windows/mine", "mine"}});
  const Status copied = copy_recursive(dir.str("from"), dir.str("to"));
  ASSERT_TRUE(copied.ok()) << copied.error();
  Tree expected = depot();
  expected["Cache.Windows/mine"] = "mine";
  EXPECT_EQ(tree_of(dir.str("to")), expected);
  EXPECT_EQ(tree_of(dir.str("from")), depot()) << "nothing removed";

  put_file(dir.str("file"), "x");
  EXPECT_FALSE(copy_recursive(dir.str("from"), dir.str("file")).ok()) << "folder onto a file";
  EXPECT_FALSE(copy_recursive(dir.str("missing"), dir.str("to/missing")).ok());
}

}  // namespace
}  // namespace corvane
