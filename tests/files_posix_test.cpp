// What only POSIX file systems have: FIFOs, devices and permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/files.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A FIFO would block the reader until a writer comes; a device may never end.
TEST(Files, ReadRefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.str("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero");
  for (const char* name : {"fifo", "zero"})
    EXPECT_EQ(platform::read_file(dir.str(name)).error(), "Invalid argument (os error 22)") << name;
}

TEST(Files, WriteAtomicKeepsTheReplacedFilesMode) {
  TempDir dir;
  const std::string path = dir.str("f");
  test::write_file(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(platform::write_file_atomic(path, "new").ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace corvane
