/*
 * Tests the platform file helpers inside a temporary folder: path kinds, folder creation, atomic
 * whole-file writes, reads with a size limit and error text, and PendingFile, which writes beside
 * a destination and replaces it only on commit. Several paths use non-ASCII UTF-8 names, so the
 * helpers are checked on such names too.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include "platform/path.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::join_path;
using test::TempDir;

TEST(Files, KindsOfPathFollowLinks) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  test::write_file(dir.path() / "file", "x");
  struct Case {
    std::string name;
    bool directory;
    bool regular;
  };
  std::vector<Case> cases = {{"folder", true, false},
                             {"file", false, true},
                             {"missing", false, false},
                             {"file/below", false, false},
                             {"", true, false}};
#ifndef _WIN32
  // Links are made only outside Windows; each link reports its target's kind, and a dangling one
  // reports neither.
  fs::create_directory_symlink(dir.path() / "folder", dir.path() / "to-folder");
  fs::create_symlink(dir.path() / "file", dir.path() / "to-file");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
  cases.push_back({"to-folder", true, false});
  cases.push_back({"to-file", false, true});
  cases.push_back({"dangling", false, false});
#endif
  for (const Case& c : cases) {
    const std::string path = c.name.empty() ? dir.str() : join_path(dir.str(), c.name);
    EXPECT_EQ(platform::is_directory(path), c.directory) << c.name;
    EXPECT_EQ(platform::is_regular_file(path), c.regular) << c.name;
  }
}

TEST(Files, CreateDirectoriesMakesEveryMissingParent) {
  TempDir dir;
  // Three missing levels, the first with a non-ASCII UTF-8 name, are created by one call.
  const std::string deep = join_path(join_path(dir.str("Jeux \xC3\xA9t\xC3\xA9"), "a"), "b");
  ASSERT_TRUE(platform::create_directories(deep).ok());
  EXPECT_TRUE(platform::is_directory(deep));
  EXPECT_TRUE(platform::create_directories(deep).ok()) << "an existing folder is fine";
  // A trailing separator is accepted too.
  EXPECT_TRUE(platform::create_directories(deep + platform::kSeparator).ok());

  test::write_file(dir.path() / "file", "x");
  // An existing regular file, or a path that runs through one, cannot become a folder.
  EXPECT_FALSE(platform::create_directories(dir.str("file")).ok());
  EXPECT_FALSE(platform::create_directories(join_path(dir.str("file"), "sub")).ok());
}

TEST(Files, WriteAtomicReplacesTheWholeContent) {
  TempDir dir;
  const std::string path = join_path(dir.str("\xC3\xA9t\xC3\xA9"), "f.json");
  ASSERT_TRUE(platform::create_directories(dir.str("\xC3\xA9t\xC3\xA9")).ok());
  // Built with an explicit length of 6 so the embedded NUL is kept; it also holds CR LF and a 0xFF
  // byte, which is not UTF-8.
  const std::string bytes("a\0b\r\n\xFF", 6);
  // Writing 100000 bytes first means the shorter write must leave none of them behind.
  ASSERT_TRUE(platform::write_file_atomic(path, std::string(100000, 'x')).ok());
  ASSERT_TRUE(platform::write_file_atomic(path, bytes).ok());
  const auto read = platform::read_file(path);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), bytes);
  ASSERT_TRUE(platform::write_file_atomic(path, "").ok());
  EXPECT_EQ(platform::read_file(path).value(), "");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::u8path(dir.str("\xC3\xA9t\xC3\xA9"))), {}), 1);
}

TEST(Files, FailuresCarryTheSystemText) {
  TempDir dir;
  const std::string missing = join_path(dir.str("missing"), "f");
  const auto read = platform::read_file(missing);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("(os error "), std::string::npos) << read.error();
  const auto written = platform::write_file_atomic(missing, "x");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
  EXPECT_FALSE(platform::read_file(dir.str()).ok()) << "a folder is not read as a file";
  // Replacing a folder fails and leaves nothing behind.
  fs::create_directory(dir.path() / "folder");
  EXPECT_FALSE(platform::write_file_atomic(dir.str("folder"), "x").ok());
  // Only "folder" remains; no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
  EXPECT_TRUE(test::is_system_error(read.error(), "No such file or directory (os error 2)", 3))
      << read.error();
}

TEST(Files, ReadRefusesFilesTooLargeToBeOurs) {
  TempDir dir;
  const std::string path = dir.str("big");
  // A file of exactly kMaxReadBytes is read; resize_file then adds one zero byte, and the read is
  // refused.
  test::write_file(path, std::string(platform::kMaxReadBytes, 'x'));
  EXPECT_EQ(platform::read_file(path).value().size(), platform::kMaxReadBytes);
  fs::resize_file(path, platform::kMaxReadBytes + 1);
  EXPECT_FALSE(platform::read_file(path).ok());
}

TEST(PendingFile, ReplacesTheDestinationOnlyWhenCommitted) {
  TempDir dir;
  const std::string dest = dir.str("setup.exe");
  const std::string temp = dest + std::string(platform::kPendingSuffix);
  test::write_file(dest, "old");
  // The leftover is longer than "new", so reading back exactly "new" shows that open replaced it.
  test::write_file(temp, "what a killed attempt left, longer than what comes next");
  {
    auto file = platform::PendingFile::open(dest);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file.value().write("new").ok());
    EXPECT_EQ(file.value().reader()(0, 100).value(), "new") << "the leftover is replaced";
    // A second open of the same destination fails while the first is still alive.
    EXPECT_FALSE(platform::PendingFile::open(dest).ok()) << "a second writer at once";
    EXPECT_EQ(test::read_file(dest), "old");
  }
  // Dropping the file without commit keeps the old destination and removes the pending file.
  EXPECT_EQ(test::read_file(dest), "old") << "dropped without commit";
  EXPECT_FALSE(fs::exists(temp));

  auto file = platform::PendingFile::open(dest);
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_TRUE(file.value().write("new").ok());
  // Commit puts the written bytes at the destination and leaves no pending file.
  ASSERT_TRUE(file.value().commit().ok());
  EXPECT_EQ(test::read_file(dest), "new");
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace corvane
