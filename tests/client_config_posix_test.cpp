// What only POSIX systems have: links and FIFOs at the files' names, devices behind them, and a
// full file system of its own (a tmpfs, mounted as root).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client_config_test.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::ConfigWrite;
using test::read_file;
using test::record;
using test::TempDir;
using test::write_file;

// A link at either name (to a file outside the install folder, a FIFO or a device), or a FIFO
// itself, is refused before anything is read or written: neither name, nor what a link leads
// to, changes.
TEST_F(ConfigWrite, NeitherNameIsWrittenWhenItIsALinkOrNotARegularFile) {
  const fs::path fifo = dir.path() / "pipe";
  const fs::path outside = dir.path() / "elsewhere.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto mode_of = [](const fs::path& p) { return fs::status(p).type(); };
  struct Case {
    const char* name;
    fs::path at;
    fs::path target;  // the link's; none: a FIFO at the name itself
    const char* refusal;
  };
  const Case cases[] = {
      {"configuration links outside", config(), outside, " » est un lien : rien n'a été modifié."},
      {"backup links outside", backup(), outside, " » est un lien : rien n'a été modifié."},
      {"configuration links to a FIFO", config(), fifo, " » est un lien : rien n'a été modifié."},
      {"configuration links to /dev/zero", config(), "/dev/zero",
       " » est un lien : rien n'a été modifié."},
      {"configuration is a FIFO",
       config(),
       {},
       " » n'est pas un fichier ordinaire : rien n'a été modifié."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config().parent_path());
    fs::create_directories(config().parent_path());
    put(outside, "{\"mine\": true}");
    if (c.at == backup()) put(config(), "{\"old\": 1}");
    if (c.target.empty()) {
      ASSERT_EQ(mkfifo(c.at.c_str(), 0600), 0);
    } else {
      fs::create_symlink(c.target, c.at);
    }
    const auto written = write_client_config(install(), record());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "« " + c.at.string() + c.refusal);
    EXPECT_EQ(fs::symlink_status(c.at).type(),
              c.target.empty() ? fs::file_type::fifo : fs::file_type::symlink);
    EXPECT_EQ(read_file(outside), "{\"mine\": true}");
    EXPECT_EQ(mode_of(fifo), fs::file_type::fifo);
    EXPECT_EQ(mode_of("/dev/zero"), fs::file_type::character);
    if (c.at == backup()) {
      EXPECT_EQ(read_file(config()), "{\"old\": 1}");
    }
  }
}

// A small file system of its own, filled up, shows that a full disk never truncates a file.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "LOUD SKIP: mounting a tmpfs needs root";
    // As root (the test command's user on these machines) the mount must work.
    ASSERT_EQ(::mount("tmpfs", dir.str().c_str(), "tmpfs", 0, "size=64k"), 0)
        << "cannot mount a tmpfs: " << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount(dir.str().c_str());
  }
  // Fills the file system with one-page files, then frees `pages` of them.
  void fill_leaving(int pages) {
    std::vector<fs::path> fillers;
    for (int i = 0;; ++i) {
      const fs::path p = dir.path() / ("filler" + std::to_string(i));
      std::FILE* f = std::fopen(p.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      const std::string page(4096, 'x');
      const bool full = std::fwrite(page.data(), 1, page.size(), f) != page.size();
      if (std::fclose(f) != 0 || full) {
        fs::remove(p);
        break;
      }
      fillers.push_back(p);
    }
    ASSERT_GE(static_cast<int>(fillers.size()), pages);
    for (int i = 0; i < pages; ++i) fs::remove(fillers[i]);
    struct statvfs st {};
    ASSERT_EQ(::statvfs(dir.str().c_str(), &st), 0);
    ASSERT_EQ(st.f_bavail * st.f_frsize, 4096u * pages);
  }
  std::string install() const { return dir.str("game"); }
  fs::path config() const { return dir.path() / "game" / "OpenWF" / "Client Config.json"; }
  fs::path backup() const { return dir.path() / "game" / "OpenWF" / "Client Config.json.bak"; }

  TempDir dir;
  bool mounted = false;
};

TEST_F(FullDisk, NoSpaceForTheBackupLeavesBothFilesIntact) {
  ASSERT_TRUE(write_client_config(install(), record("first")).ok());
  ASSERT_TRUE(write_client_config(install(), record("second")).ok());
  const std::string file_before = read_file(config());
  const std::string backup_before = read_file(backup());
  fill_leaving(0);
  const auto written = write_client_config(install(), record("third"));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "No space left on device (os error 28)");
  EXPECT_EQ(read_file(config()), file_before);
  EXPECT_EQ(read_file(backup()), backup_before);
  EXPECT_EQ(std::distance(fs::directory_iterator(config().parent_path()), {}), 2);
}

TEST_F(FullDisk, NoSpaceForTheNewFileLeavesTheOldOneWholeBesideItsBackup) {
  fs::create_directories(config().parent_path());
  const std::string old_text = "{\"mine\": \"" + std::string(3000, 'm') + "\"}";
  write_file(config(), old_text);
  fill_leaving(1);  // room for the backup only
  // The new text needs two pages: written in place it would have been cut short.
  const auto written = write_client_config(install(), record(std::string(2000, 'h')));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "No space left on device (os error 28)");
  EXPECT_EQ(read_file(config()), old_text);
  EXPECT_EQ(read_file(backup()), old_text);
}

}  // namespace
}  // namespace corvane
