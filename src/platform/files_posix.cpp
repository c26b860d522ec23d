#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/posix_fd.hpp"

namespace corvane::platform {

namespace {

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
      static_cast<std::uint64_t>(st.st_size),
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Opens `path` (creating it if missing) and takes its lock without waiting. A holder that has just
// finished may have renamed or removed what was opened: then the name is opened again. EBUSY when
// somebody else holds it.
Result<Fd> open_locked(const std::string& path, bool* created = nullptr) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool made = true;
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0 && errno == EEXIST) {
      made = false;
      fd = Fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
      if (fd.get() < 0 && errno == ENOENT) continue;
    }
    if (fd.get() < 0) return system_error();
    // The lock marks the name as in use by a live holder; a dead one's lock is gone with it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
      return system_error(errno == EWOULDBLOCK ? EBUSY : errno);
    struct stat opened {
    }, named{};
    if (::fstat(fd.get(), &opened) != 0) return system_error();
    if (::lstat(path.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev)
      continue;
    if (!S_ISREG(opened.st_mode)) return system_error(EINVAL);
    if (created) *created = made;
    return fd;
  }
  return system_error(EBUSY);
}

}  // namespace

Result<EntryInfo> entry_info(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return system_error();
  EntryInfo info;
  info.link = S_ISLNK(st.st_mode);
  if (info.link && ::stat(path.c_str(), &st) != 0) return system_error();
  info.kind = S_ISREG(st.st_mode)   ? EntryKind::File
              : S_ISDIR(st.st_mode) ? EntryKind::Folder
                                    : EntryKind::Other;
  info.stamp = stamp_of(st);
  return info;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status create_directories(const std::string& path) {
  if (path.empty()) return system_error(ENOENT);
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
    return system_error(code);
  }
  return ok();
}

Status create_private_folder(const std::string& path) {
  if (Status made = create_directories(path); !made) return made;
  if (::chmod(path.c_str(), 0700) != 0) return system_error();
  return ok();
}

Status create_private_file(const std::string& path) {
  // A link at the name is not followed: the log is never written elsewhere.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return system_error();
  // A file left by an earlier run may have been made under a looser umask.
  if (::fchmod(fd.get(), 0600) != 0) return system_error();
  return ok();
}

Result<std::string> read_file(const std::string& path) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return system_error();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return system_error();
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return system_error(EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) return system_error(EFBIG);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (bytes.size() > kMaxReadBytes) return system_error(EFBIG);
  }
  return bytes;
}

struct PendingFile::State {
  Fd fd{-1};
  std::string temp;
  std::string destination;
  bool committed = false;
  ~State() {
    // Removed while still locked, so no other writer can have taken the name meanwhile.
    if (!committed && fd.get() >= 0) ::unlink(temp.c_str());
  }
};

PendingFile::PendingFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() = default;

Result<PendingFile> PendingFile::open(const std::string& destination) {
  auto state = std::make_unique<State>();
  state->destination = destination;
  state->temp = destination + std::string(kPendingSuffix);
  auto fd = open_locked(state->temp);
  if (!fd) return fd.failure();
  if (::ftruncate(fd.value().get(), 0) != 0) return system_error();
  state->fd = std::move(fd.value());
  return PendingFile(std::move(state));
}

struct ExclusiveFile::State {
  Fd fd{-1};
  std::string path;
  bool created = false;
};

ExclusiveFile::ExclusiveFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
ExclusiveFile::ExclusiveFile(ExclusiveFile&&) noexcept = default;
ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&&) noexcept = default;
ExclusiveFile::~ExclusiveFile() = default;

Result<std::optional<ExclusiveFile>> ExclusiveFile::open(const std::string& path) {
  auto state = std::make_unique<State>();
  state->path = path;
  auto fd = open_locked(path, &state->created);
  if (!fd) {
    if (fd.error() == system_error_text(EBUSY)) return std::optional<ExclusiveFile>();
    return fd.failure();
  }
  state->fd = std::move(fd.value());
  return std::optional<ExclusiveFile>(ExclusiveFile(std::move(state)));
}

bool ExclusiveFile::created() const { return state_->created; }

Status ExclusiveFile::replace_content(std::string_view bytes) {
  const int fd = state_->fd.get();
  if (::ftruncate(fd, 0) != 0) return system_error();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return system_error();
  // The name itself must survive a crash too.
  Fd dir(::open(parent_folder(state_->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return ok();
}

Status ExclusiveFile::remove() {
  // Unlinked while still locked: nobody can have taken the name over meanwhile.
  if (::unlink(state_->path.c_str()) != 0) return system_error();
  if (state_->fd.close() != 0) return system_error();
  return ok();
}

Status PendingFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(state_->fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

ReadAt native_reader(std::intptr_t file) {
  const int fd = static_cast<int>(file);
  return [fd](std::uint64_t offset, std::size_t count) -> Result<std::string> {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n =
          ::pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return system_error();
      }
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  };
}

ReadAt PendingFile::reader() const { return native_reader(state_->fd.get()); }

Status PendingFile::set_mode(unsigned mode) {
  if (::fchmod(state_->fd.get(), static_cast<mode_t>(mode)) != 0) return system_error();
  return ok();
}

Status PendingFile::commit(Flush flush) {
  if (flush == Flush::Now && ::fsync(state_->fd.get()) != 0) return system_error();
  if (::rename(state_->temp.c_str(), state_->destination.c_str()) != 0) return system_error();
  state_->committed = true;
  if (flush == Flush::Now) {
    // Make the rename itself durable; a failure here leaves the new content in place anyway.
    Fd dir(::open(parent_folder(state_->destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
  }
  if (state_->fd.close() != 0) return system_error();
  return ok();
}

Status write_file_atomic(const std::string& link_or_path, std::string_view bytes) {
  std::string path = link_or_path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (real) path = real.get();
  }
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  // A FIFO or a device is somebody else's, never replaced by a file (a folder fails below).
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode))
    return system_error(EINVAL);
  auto file = PendingFile::open(path);
  if (!file) return file.failure();
  if (exists) {
    if (Status s = file.value().set_mode(existing.st_mode & 07777); !s) return s;
  }
  if (Status s = file.value().write(bytes); !s) return s;
  return file.value().commit();
}

namespace {

// Errors that mean "this way of copying is not offered here", not "the copy failed".
bool not_offered(int code) {
  return code == ENOSYS || code == EXDEV || code == EINVAL || code == EOPNOTSUPP ||
         code == ENOTSUP || code == EPERM;
}

enum class Way { Failed, Done, NotOffered };

// Pieces small enough for a progress bar to move every second or so on a slow disk, large enough
// to cost nothing against the copy itself.
constexpr std::size_t kCopyPiece = 64 << 20;

// Repeats a kernel-side copy call until the end of the file.
template <class Copy>
Way copy_in_kernel(Copy copy, const OnCopied& on_copied, int& code) {
  bool first = true;
  for (;;) {
    const ssize_t n = copy();
    if (n > 0) {
      first = false;
      if (on_copied && !on_copied(static_cast<std::uint64_t>(n))) {
        code = ECANCELED;
        return Way::Failed;
      }
      continue;
    }
    if (n == 0) return Way::Done;
    if (errno == EINTR) continue;
    code = errno;
    return first && not_offered(code) ? Way::NotOffered : Way::Failed;
  }
}

// Within a file system (reflinks where offered).
Way copy_with_copy_file_range(int in, int out, const OnCopied& on_copied, int& code) {
  return copy_in_kernel([&] { return ::copy_file_range(in, nullptr, out, nullptr, kCopyPiece, 0); },
                        on_copied, code);
}

// Across file systems.
Way copy_with_sendfile(int in, int out, const OnCopied& on_copied, int& code) {
  return copy_in_kernel([&] { return ::sendfile(out, in, nullptr, kCopyPiece); }, on_copied, code);
}

Way copy_with_read_write(int in, int out, const OnCopied& on_copied, int& code) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      code = errno;
      return Way::Failed;
    }
    if (n == 0) return Way::Done;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        code = errno;
        return Way::Failed;
      }
      done += w;
    }
    if (on_copied && !on_copied(static_cast<std::uint64_t>(n))) {
      code = ECANCELED;
      return Way::Failed;
    }
  }
}

}  // namespace

Result<FileStamp> copy_file_replacing(const std::string& from, const std::string& to,
                                      const OnCopied& on_copied) {
  // Non-blocking, and only a regular file: a FIFO would wait for a writer, a device never end.
  Fd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return system_error();
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return system_error();
  if (!S_ISREG(st.st_mode)) return system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // A folder standing where the file goes is named as the fault, as an in-place copy would.
  if (is_directory(to)) return system_error(EISDIR);
  auto pending = PendingFile::open(to);
  if (!pending) return pending.failure();
  PendingFile& file = pending.value();
  if (Status s = file.set_mode(st.st_mode & 07777); !s) return s.failure();
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const int out = file.state_->fd.get();
  int code = 0;
  Way way = copy_with_copy_file_range(in.get(), out, on_copied, code);
  if (way == Way::NotOffered) way = copy_with_sendfile(in.get(), out, on_copied, code);
  if (way == Way::NotOffered) way = copy_with_read_write(in.get(), out, on_copied, code);
  if (way == Way::Failed) return system_error(code);
  if (::fstat(in.get(), &st) != 0) return system_error();
  if (Status committed = file.commit(PendingFile::Flush::Later); !committed)
    return committed.failure();
  return stamp_of(st);
}

Result<bool> remove_file_if_unchanged(const std::string& path, const FileStamp& stamp) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    // Gone, or a link now stands there: nothing of what was copied to remove.
    if (errno == ENOENT || errno == ELOOP) return false;
    return system_error();
  }
  // A read lease is refused while anybody has the file open for writing, and while it is held a
  // writer's open waits: the check and the removal below see a file nobody writes. The lease's
  // break notice goes to a signal whose default is to be ignored (SIGIO's would end us).
  // File systems without leases (EINVAL) or files of another owner (EACCES) fall back to the
  // stamp alone.
  ::fcntl(fd.get(), F_SETSIG, SIGURG);
  if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN) return false;
  struct stat opened {
  }, named{};
  if (::fstat(fd.get(), &opened) != 0) return system_error();
  if (!S_ISREG(opened.st_mode) || !(stamp_of(opened) == stamp)) return false;
  if (::lstat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
      named.st_dev != opened.st_dev)
    return false;
  if (::unlink(path.c_str()) != 0) return system_error();
  return true;
}

Result<std::uint64_t> free_space(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return system_error();
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

Status flush_file_system(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_error();
  if (::syncfs(fd.get()) != 0) return system_error();
  return ok();
}

Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return system_error();
  return ok();
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st).identity;
}

std::vector<std::string> resolved_ancestry(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
  std::vector<std::string> chain;
  for (;;) {
    chain.push_back(resolved.string());
    fs::path parent = resolved.parent_path();
    if (parent.empty() || parent == resolved) return chain;
    resolved = std::move(parent);
  }
}

namespace {

// A field of /proc/self/mountinfo, whose blanks, tabs, line feeds and backslashes are octal
// escapes.
std::string unescape_mount_field(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

// A bind mount shows a folder under a second path with no link to resolve; the mount table says
// which folder of which file system each mount point shows.
Location resolved_location(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path resolved(resolved_ancestry(path).front());
  Location best{"", resolved.string()};
  std::size_t best_depth = 0;
  bool found = false;
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    if (!(fields >> id >> parent >> device >> root >> mount_point)) continue;
    const fs::path point(unescape_mount_field(mount_point));
    // The mount point must be `resolved` or one of its parents, component by component.
    auto p = point.begin();
    auto r = resolved.begin();
    std::size_t depth = 0;
    for (; p != point.end() && r != resolved.end() && *p == *r; ++p, ++r) ++depth;
    if (p != point.end() && !p->empty()) continue;
    // Later lines mount over earlier ones at the same point.
    if (found && depth < best_depth) continue;
    fs::path within(unescape_mount_field(root));
    for (; r != resolved.end(); ++r) within /= *r;
    best = Location{device, within.lexically_normal().string()};
    best_depth = depth;
    found = true;
  }
  return best;
}

}  // namespace corvane::platform
