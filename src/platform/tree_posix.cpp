#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/posix_fd.hpp"
#include "platform/tree.hpp"

namespace corvane::platform {

namespace {

Error errno_error(int code = errno) { return Error{system_error_text(code)}; }

// Errors that mean "this way of copying is not offered here", not "the copy failed".
bool not_offered(int code) {
  return code == ENOSYS || code == EXDEV || code == EINVAL || code == EOPNOTSUPP ||
         code == ENOTSUP || code == EPERM;
}

enum class Way { Failed, Done, NotOffered };

// Repeats a kernel-side copy call until the end of the file.
template <class Copy>
Way copy_in_kernel(Copy copy, int& code) {
  bool first = true;
  for (;;) {
    const ssize_t n = copy();
    if (n > 0) {
      first = false;
      continue;
    }
    if (n == 0) return Way::Done;
    if (errno == EINTR) continue;
    code = errno;
    return first && not_offered(code) ? Way::NotOffered : Way::Failed;
  }
}

// Within a file system (reflinks where offered).
Way copy_with_copy_file_range(int in, int out, int& code) {
  return copy_in_kernel([&] { return ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0); },
                        code);
}

// Across file systems.
Way copy_with_sendfile(int in, int out, int& code) {
  return copy_in_kernel([&] { return ::sendfile(out, in, nullptr, 1 << 30); }, code);
}

Way copy_with_read_write(int in, int out, int& code) {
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
  }
}

// The absolute path's components with ".", ".." and empty ones resolved lexically.
std::vector<std::string> lexical_components(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute.front() != '/') {
    std::error_code ec;
    absolute = std::filesystem::current_path(ec).string() + "/" + absolute;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

struct DirectoryListing::State {
  explicit State(DIR* d) : dir(d) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { ::closedir(dir); }
  DIR* dir;
};

DirectoryListing::DirectoryListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

Result<DirectoryListing> DirectoryListing::open(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno_error();
  return DirectoryListing(std::make_unique<State>(dir));
}

Result<std::optional<std::string>> DirectoryListing::next() {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (entry == nullptr) {
      if (errno != 0) return errno_error();
      return std::optional<std::string>();
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    return std::optional<std::string>(std::string(name));
  }
}

Status rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno_error();
  return ok();
}

Status copy_file_replacing(const std::string& from, const std::string& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno_error();
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return errno_error();
  const mode_t mode = st.st_mode & 07777;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (out.get() < 0) return errno_error();
  // A replaced file keeps its old mode through open(); set the source's, as a copy should.
  if (::fchmod(out.get(), mode) != 0) return errno_error();
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  int code = 0;
  Way way = copy_with_copy_file_range(in.get(), out.get(), code);
  if (way == Way::NotOffered) way = copy_with_sendfile(in.get(), out.get(), code);
  if (way == Way::NotOffered) way = copy_with_read_write(in.get(), out.get(), code);
  if (way == Way::Failed) return errno_error(code);
  if (out.close() != 0) return errno_error();
  return ok();
}

Status remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return errno_error(ec.value());
  return ok();
}

bool is_same_or_inside(const std::string& inner, const std::string& outer) {
  const auto in = lexical_components(inner);
  const auto out = lexical_components(outer);
  if (in.size() < out.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (in[i] != out[i]) return false;
  }
  return true;
}

}  // namespace corvane::platform
