/*
 * Directory listing, replacing rename, tree and link removal, and path containment, built on
 * std::filesystem and POSIX calls. DirectoryListing keeps a directory_iterator in its State: open
 * creates it, and each next call hands out one file name until an empty optional marks the end.
 * Every failure becomes a system_error built from the error code or errno. is_same_or_inside
 * compares paths only by their text, after resolving ".", ".." and empty components, so symbolic
 * links are never followed.
 */
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/tree.hpp"

namespace corvane::platform {

namespace {

// The absolute path's components with ".", ".." and empty ones resolved lexically.
std::vector<std::string> lexical_components(const std::string& path) {
  std::string absolute = path;
  // A relative path is joined to the current folder. If current_path fails, it gives an empty
  // path, so the input is resolved as if it started at the root.
  if (absolute.empty() || absolute.front() != '/') {
    std::error_code ec;
    absolute = std::filesystem::current_path(ec).string() + "/" + absolute;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test is <= so that the text after the last slash still counts as a component. For example,
  // "/a/../b" splits into "", "a", "..", "b", which leaves [b].
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root is dropped, so "/.." resolves to the same empty list as "/".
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
  std::filesystem::directory_iterator it;
};

DirectoryListing::DirectoryListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

Result<DirectoryListing> DirectoryListing::open(const std::string& path) {
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  if (ec) return system_error(ec.value());
  return DirectoryListing(std::make_unique<State>(State{std::move(it)}));
}

Result<std::optional<std::string>> DirectoryListing::next() {
  auto& it = state_->it;
  if (it == std::filesystem::directory_iterator()) return std::optional<std::string>();
  // The name is copied before increment, which moves the iterator off this entry.
  std::string name = it->path().filename().string();
  std::error_code ec;
  it.increment(ec);
  if (ec) return system_error(ec.value());
  return std::optional<std::string>(std::move(name));
}

Status rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return system_error();
  return ok();
}

Status remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return system_error(ec.value());
  return ok();
}

Result<bool> remove_empty_folder(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return true;
  // POSIX lets rmdir report a non-empty folder as either ENOTEMPTY or EEXIST, so both mean the
  // folder is left in place.
  if (errno == ENOTEMPTY || errno == EEXIST) return false;
  return system_error();
}

Status remove_link(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return system_error();
  return ok();
}

bool is_same_or_inside(const std::string& inner, const std::string& outer) {
  const auto in = lexical_components(inner);
  const auto out = lexical_components(outer);
  // Whole components are compared, so "/a/bc" is not inside "/a/b", while "/a/b/c" and "/a/b"
  // itself are.
  if (in.size() < out.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (in[i] != out[i]) return false;
  }
  return true;
}

}  // namespace corvane::platform
