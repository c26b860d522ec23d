#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/posix_fd.hpp"

namespace corvane::platform {

namespace {

Error errno_error() { return Error{system_error_text(errno)}; }

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status create_directories(const std::string& path) {
  if (path.empty()) return Error{system_error_text(ENOENT)};
  // Every prefix ending just before a separator, then the whole path.
  std::vector<std::string> prefixes;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/' && path[i - 1] != '/') prefixes.push_back(path.substr(0, i));
  }
  prefixes.push_back(path);
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const std::string& prefix = prefixes[i];
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    const int code = errno;
    // A parent that exists but cannot be created again (e.g. a read-only mount point) is fine.
    if (is_directory(prefix)) continue;
    // A file in the way of a parent: the next step names the real fault (not a directory).
    if (code == EEXIST && i + 1 < prefixes.size()) continue;
    return Error{system_error_text(code)};
  }
  return ok();
}

Result<std::string> read_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno_error();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Status write_file_atomic(const std::string& link_or_path, std::string_view bytes) {
  // A link is written through, as an in-place write would: its target gets the new content.
  std::string path = link_or_path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (real) path = real.get();
  }
  // Created like any new file (0666 less the umask) under a name nobody else uses.
  std::string temp;
  int raw_fd = -1;
  std::random_device random;
  for (int attempt = 0; raw_fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "/.corvane-%08x.tmp", static_cast<unsigned>(random()));
    temp = parent_of(path) + suffix;
    raw_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw_fd < 0 && (errno != EEXIST || attempt == 100)) return errno_error();
  }
  Fd fd(raw_fd);

  auto fail = [&](int code) -> Status {
    ::unlink(temp.c_str());
    return Error{system_error_text(code)};
  };

  // Keep the replaced file's permissions.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd.get(), existing.st_mode & 07777) != 0)
    return fail(errno);

  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; a failure here leaves the new content in place anyway.
  Fd dir(::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return ok();
}

}  // namespace corvane::platform
