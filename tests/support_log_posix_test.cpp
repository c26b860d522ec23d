// The log is the player's own: nobody else on the machine reads it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.hpp"
#include "support_log.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SupportLog, TheFileAndItsFolderAreTheOwnersAloneWhateverTheUmask) {
  const test::TempDir dir;
  const mode_t old_umask = ::umask(022);
  // A new log, and one that an earlier build left readable by all.
  const fs::path fresh = dir.path() / "state" / "app" / "corvane-installer.log";
  const fs::path earlier = dir.path() / "old" / "corvane-installer.log";
  fs::create_directories(earlier.parent_path());
  test::write_file(earlier, "an earlier run\n");
  fs::permissions(earlier, fs::perms(0644));
  fs::permissions(earlier.parent_path(), fs::perms(0755));
  for (const fs::path& log : {fresh, earlier}) {
    support_log::start(log.string());
    support_log::note("a line");
    EXPECT_EQ(mode_of(log), 0600u) << log;
    EXPECT_EQ(mode_of(log.parent_path()), 0700u) << log;
  }
  EXPECT_EQ(mode_of(dir.path() / "state"), 0755u) << "only the log's own folder is narrowed";
  ::umask(old_umask);
}

}  // namespace
}  // namespace corvane
