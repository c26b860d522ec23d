#pragma once
// What depot_move_test.cpp shares with the tests of one system only.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/tree.hpp"
#include "support/test_support.hpp"

namespace corvane::test::move {

namespace fs = std::filesystem;

inline fs::path native(const std::string& utf8) { return fs::u8path(utf8); }
inline std::string utf8(const fs::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}
inline std::string join(const std::string& base, const std::string& relative) {
  return utf8(native(base) / native(relative).make_preferred());
}

inline void put_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(native(path).parent_path());
  test::write_file(native(path), bytes);
}

// Every file (with its bytes) and folder (as "<dir>") below `root`, by relative path.
using Tree = std::map<std::string, std::string>;
inline Tree tree_of(const std::string& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(native(root))) {
    const std::string relative = fs::relative(e.path(), native(root)).generic_string();
    tree[relative] = e.is_directory() ? "<dir>" : test::read_file(e.path());
  }
  return tree;
}

// Dated an hour back: a depot written just now is taken for a download still under way.
inline void put_tree(const std::string& root, const Tree& tree) {
  fs::create_directories(native(root));
  for (const auto& [relative, bytes] : tree) {
    if (bytes == "<dir>") {
      fs::create_directories(native(join(root, relative)));
    } else {
      put_file(join(root, relative), bytes);
    }
  }
  test::age_tree(native(root));
}

inline std::string random_bytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A depot as the Steam console leaves it, with nested folders, an empty one and a file big
// enough to take several rounds of any copy loop.
inline const Tree& depot() {
  static const Tree tree = {
      {"Warframe.x64.exe", random_bytes(3 << 20)},
      {"Cache.Windows", "<dir>"},
      {"Cache.Windows/B.Cache.toc", "toc"},
      {"Cache.Windows/sub", "<dir>"},
      {"Cache.Windows/sub/deep.bin", "deep"},
      {"Tools", "<dir>"},
      {"Tools/Launcher.exe", "launcher"},
      {"Empty", "<dir>"},
      {"readme.txt", "new readme"},
  };
  return tree;
}

inline std::vector<std::string> listing_of(const std::string& folder) {
  std::vector<std::string> names;
  auto listing = platform::DirectoryListing::open(folder);
  EXPECT_TRUE(listing.ok());
  if (!listing) return names;
  for (;;) {
    auto name = listing.value().next();
    EXPECT_TRUE(name.ok());
    if (!name || !name.value()) return names;
    names.push_back(*name.value());
  }
}

// A folder on a file system other than the temporary folder's, or nothing.
std::optional<std::string> other_volume_root();

// A second name for a folder, removed (not followed) at the end; `made` is false when this
// system cannot make one here.
class FolderLink {
 public:
  FolderLink(const std::string& target, const std::string& link);
  ~FolderLink();
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;
  bool made = false;

 private:
  std::string link_;
  std::string unix_link_;  // under Wine, the link is a Unix one
};

// Second names of the content folder that only this system gives, as {content, install} moves
// to refuse: on Linux ".." after a link, and a bind mount at `mount_point` (needs root), undone
// at the end. Windows resolves ".." in the text, and has no bind mounts.
class SystemOnlyNames {
 public:
  SystemOnlyNames(const std::string& content, const std::string& content_link,
                  const std::string& mount_point);
  ~SystemOnlyNames();
  SystemOnlyNames(const SystemOnlyNames&) = delete;
  SystemOnlyNames& operator=(const SystemOnlyNames&) = delete;
  std::vector<std::pair<std::string, std::string>> moves;

 private:
  std::string mount_point_;
  bool bound_ = false;
};

}  // namespace corvane::test::move
