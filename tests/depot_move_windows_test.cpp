// A move's system-specific helpers under Wine: another drive, and folder links made as Wine
// users meet them.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "depot_move_test.hpp"
#include "support/test_support.hpp"

namespace corvane::test::move {

// Under Wine, drive Z: maps the Unix root, so Z:\dev\shm is a tmpfs while the prefix's temporary
// folder is not.
std::optional<std::string> other_volume_root() {
  const std::string shm = "Z:\\dev\\shm";
  std::error_code ec;
  if (!fs::is_directory(native(shm), ec)) return std::nullopt;
  return shm;
}

namespace {

// Runs a Unix command line under Wine, which starts it without our handles: its end is seen by
// `done` becoming true (given up after ten seconds).
bool run_unix(const std::string& command, const std::function<bool()>& done) {
  std::wstring line = native(command).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return false;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  for (int i = 0; i < 200 && !done(); ++i) Sleep(50);
  return done();
}

}  // namespace

FolderLink::FolderLink(const std::string& target, const std::string& link) : link_(link) {
  const auto exists = [&] { return fs::is_directory(native(link)); };
  // Wine does not make its own folder links on disk; a Unix link is what Wine users meet.
  unix_link_ = unix_path(native(link)).value_or("");
  const auto unix_target = unix_path(native(target));
  if (unix_target && !unix_link_.empty()) {
    made = run_unix("/bin/ln -s \"" + *unix_target + "\" \"" + unix_link_ + "\"", exists);
  } else {
    made = CreateSymbolicLinkW(native(link).c_str(), native(target).c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY) &&
           exists();
  }
}

FolderLink::~FolderLink() {
  if (!unix_link_.empty()) {
    run_unix("/bin/rm -f \"" + unix_link_ + "\"", [&] { return !fs::exists(native(link_)); });
    return;
  }
  std::error_code ec;
  fs::remove(native(link_), ec);
}

SystemOnlyNames::SystemOnlyNames(const std::string&, const std::string&, const std::string&) {}
SystemOnlyNames::~SystemOnlyNames() = default;

}  // namespace corvane::test::move
