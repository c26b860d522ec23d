// What only Linux gives a move: ".." after a link, bind mounts, FIFOs and devices, and small
// file systems of its own (tmpfs, mounted as root).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "depot_move.hpp"
#include "depot_move_test.hpp"
#include "platform/path.hpp"
#include "size_text.hpp"
#include "support/test_support.hpp"

namespace corvane {

namespace test::move {

std::optional<std::string> other_volume_root() {
  const std::string shm = "/dev/shm";
  std::error_code ec;
  if (!fs::is_directory(native(shm), ec)) return std::nullopt;
  struct stat a {
  }, b{};
  if (stat(shm.c_str(), &a) != 0 || stat(fs::temp_directory_path().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    return std::nullopt;
  }
  return shm;
}

FolderLink::FolderLink(const std::string& target, const std::string& link) : link_(link) {
  std::error_code ec;
  fs::create_directory_symlink(native(target), native(link), ec);
  made = !ec && fs::is_directory(native(link));
}

FolderLink::~FolderLink() {
  std::error_code ec;
  fs::remove(native(link_), ec);
}

SystemOnlyNames::SystemOnlyNames(const std::string& content, const std::string& content_link,
                                 const std::string& mount_point)
    : mount_point_(mount_point) {
  // ".." after a link leads out of its target.
  moves.emplace_back(content, join(content_link, "sub/../../" + utf8(native(content).filename())));
  // A bind mount: the same folder under another path, no link to resolve.
  fs::create_directory(native(mount_point));
  bound_ = run_process("/bin/mount", {"--bind", content, mount_point}).exit_code == 0;
  if (!bound_) {
    ADD_FAILURE() << "bind mounts need root: the mount cases did not run";
    return;
  }
  moves.emplace_back(content, mount_point);
  moves.emplace_back(content, join(mount_point, "Jeu"));
  moves.emplace_back(mount_point, content);
  // The mount names the depot; the install folder is its real parent.
  moves.emplace_back(mount_point, platform::parent_folder(content));
}

SystemOnlyNames::~SystemOnlyNames() {
  if (bound_) run_process("/bin/umount", {mount_point_});
}

}  // namespace test::move

namespace {

using namespace test::move;
using test::RecordingEmitter;
using test::TempDir;

// A FIFO would hold the copy for ever, a device would fill the disk, a loop never ends: each is
// refused, named, before anything moves.
TEST(InstallDownloadedDepot, RefusesWhatACopyCannotTakeBeforeMovingAnything) {
  const RecordingEmitter events;
  const TempDir dir;
  const std::string content = dir.str("depot");
  struct Case {
    const char* name;
    std::string relative;
    std::function<int(const std::string&)> make;
  };
  const Case cases[] = {
      {"FIFO", "Cache.Windows/sub/pipe",
       [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
      {"link to a device", "Tools/zero",
       [](const std::string& p) { return symlink("/dev/zero", p.c_str()); }},
      {"link loop", "Cache.Windows/sub/up",
       [&](const std::string& p) { return symlink(content.c_str(), p.c_str()); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(native(content));
    put_tree(content, depot());
    const std::string entry = join(content, c.relative);
    ASSERT_EQ(c.make(entry), 0);
    const std::vector<std::string> before = listing_of(content);
    const std::string install = dir.str("install-" + std::to_string(n++));

    const Status moved = install_downloaded_depot(events, content, install);
    ASSERT_FALSE(moved.ok());
    EXPECT_NE(moved.error().find("« " + entry + " »"), std::string::npos) << moved.error();
    EXPECT_TRUE(listing_of(install).empty());
    EXPECT_EQ(listing_of(content), before);
  }
}

// Mounts a small tmpfs for the test: root only, and where the tests run as root it must work.
class SmallVolume {
 public:
  explicit SmallVolume(const std::string& at) : at_(at) {
    if (geteuid() != 0) return;
    fs::create_directories(native(at));
    mounted =
        test::run_process("/bin/mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", at}).exit_code ==
        0;
    EXPECT_TRUE(mounted) << "mount -t tmpfs failed as root";
  }
  ~SmallVolume() {
    if (mounted) test::run_process("/bin/umount", {at_});
  }
  bool mounted = false;

 private:
  std::string at_;
};

TEST(InstallDownloadedDepot, AcrossVolumesRefusesADepotThatDoesNotFitBeforeCopying) {
  const RecordingEmitter events;
  const TempDir dir;
  const SmallVolume small(dir.str("small"));
  if (geteuid() != 0) GTEST_SKIP() << "LOUD SKIP: mounting a tmpfs needs root";
  ASSERT_TRUE(small.mounted);
  const std::string content = dir.str("depot");
  Tree tree = depot();
  tree["Cache.Windows/B.Cache.bin"] = random_bytes(8 << 20);
  put_tree(content, tree);
  std::uint64_t bytes = 0;
  for (const auto& [relative, data] : tree) bytes += data == "<dir>" ? 0 : data.size();
  const std::string install = join(dir.str("small"), "WarframeCorvane");

  const Status moved = install_downloaded_depot(events, content, install);
  ASSERT_FALSE(moved.ok());
  EXPECT_NE(moved.error().find("il faut " + french_size(bytes, bytes) + " et il reste "),
            std::string::npos)
      << moved.error();
  EXPECT_NE(moved.error().find("\u00a0Mo."), std::string::npos) << moved.error();
  EXPECT_TRUE(events.events().empty());
  EXPECT_TRUE(listing_of(install).empty());
  EXPECT_EQ(tree_of(content), tree);
}

}  // namespace
}  // namespace corvane
