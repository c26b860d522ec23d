#pragma once
// What steam_locate_test.cpp shares with the tests of one system only.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/path.hpp"
#include "support/test_support.hpp"

namespace corvane::test::steam {

using Paths = std::vector<std::string>;

inline std::filesystem::path native(const std::string& utf8) {
  return std::filesystem::u8path(utf8);
}

inline void make_dir(const std::string& path) { std::filesystem::create_directories(native(path)); }

inline void put_file(const std::string& path, const std::string& bytes = "x") {
  std::filesystem::create_directories(native(path).parent_path());
  write_file(native(path), bytes);
}

inline std::string join(std::string base, std::initializer_list<const char*> parts) {
  for (const char* part : parts) base = platform::join_path(base, part);
  return base;
}

// Decides what `detect_steam_path` finds for the test's duration: the Steam folder `folder` or
// nothing. Linux: a fake HOME whose ~/.local/share/Steam holds a steamapps folder (`folder` is
// then that path). Windows: the registry value SteamPath, in a redirected registry.
class SteamDetection {
 public:
  explicit SteamDetection(bool found);
  ~SteamDetection();
  SteamDetection(const SteamDetection&) = delete;
  SteamDetection& operator=(const SteamDetection&) = delete;

  const std::string& folder() const { return folder_; }
  const TempDir& home() const { return home_; }

 private:
  struct Redirect;  // what the system's side changes until the end: HOME, or the registry
  std::unique_ptr<Redirect> redirect_;
  TempDir home_;
  std::string folder_;
};

// corvane-invoke NAME ARGS-JSON. On Windows the Steam folder comes from a registry redirected in
// this process only: there the commands run in the test's own process, through the same table.
ProcessResult call_handler(const std::string& name, const std::string& args_json = "{}");

}  // namespace corvane::test::steam
