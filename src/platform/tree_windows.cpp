/*
 * The same directory and path operations written directly on the Win32 API. DirectoryListing keeps
 * a find handle together with the last find record; pending marks a record that FindFirstFileW has
 * filled but that has not yet been handed out. remove_tree walks the folder through that listing
 * and never descends into reparse points. is_same_or_inside compares full paths, ignoring case,
 * and checks the separator that follows the shared part.
 */
#include <windows.h>

#include <vector>

#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "platform/tree.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {

bool is_dot_or_dot_dot(const wchar_t* name) {
  return (name[0] == L'.' && name[1] == L'\0') ||
         (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// The full path with "." and ".." resolved and trailing separators dropped (a root keeps its).
std::wstring full_path(const std::string& path) {
  // An empty path is treated as "." so that GetFullPathNameW resolves it to the current folder.
  const std::wstring wide = widen(path.empty() ? "." : path);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // If GetFullPathNameW fails, the widened input is returned as it was given.
    if (n == 0) return wide;
    if (n < buffer.size()) {
      std::wstring full(buffer.data(), n);
      while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
      return full;
    }
    // When the buffer is too small, the returned count is the size needed, terminator included, so
    // the buffer is resized and the call repeated.
    buffer.resize(n);
  }
}

bool equal_ignoring_case(const wchar_t* a, const wchar_t* b, std::size_t length) {
  return CompareStringOrdinal(a, static_cast<int>(length), b, static_cast<int>(length), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

// Hand-written rather than std::filesystem: mingw's reports C runtime errno values, not the
// system's own error codes and texts.
struct DirectoryListing::State {
  FindHandle handle;
  WIN32_FIND_DATAW data;
  bool pending;  // `data` holds an entry not yet handed out
};

DirectoryListing::DirectoryListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

Result<DirectoryListing> DirectoryListing::open(const std::string& path) {
  auto state = std::make_unique<State>();
  // The pattern "path\*" matches every entry in the folder, including "." and "..".
  const HANDLE h = FindFirstFileW(widen(join_path(path, "*")).c_str(), &state->data);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder with no entry at all (a drive's empty root): an empty listing, not a failure.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return system_error();
    state->pending = false;
  } else {
    state->handle.reset(h);
    state->pending = true;
  }
  return DirectoryListing(std::move(state));
}

Result<std::optional<std::string>> DirectoryListing::next() {
  for (;;) {
    // A null handle means the listing has already ended or the folder had no entry at all.
    if (!state_->handle) return std::optional<std::string>();
    if (!state_->pending && !FindNextFileW(state_->handle.get(), &state_->data)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) {
        state_->handle.reset();
        return std::optional<std::string>();
      }
      return system_error();
    }
    state_->pending = false;
    // The "." and ".." entries are skipped by looping back for the following entry.
    if (is_dot_or_dot_dot(state_->data.cFileName)) continue;
    return std::optional<std::string>(narrow(state_->data.cFileName));
  }
}

Status rename_replacing(const std::string& from, const std::string& to) {
  // MOVEFILE_REPLACE_EXISTING lets an existing target file be overwritten.
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return system_error();
  }
  return ok();
}

// Hand-written: mingw's std::filesystem does not see reparse points, so its remove_all would
// descend into a junction and empty the folder it points to.
Status remove_tree(const std::string& path) {
  // Holds the first error. Removal goes on past failures, so as much as possible is removed.
  Status first = ok();
  auto listing = DirectoryListing::open(path);
  if (listing) {
    for (;;) {
      auto name = listing.value().next();
      if (!name || !name.value()) break;
      const std::string entry = join_path(path, *name.value());
      const std::wstring wide = widen(entry);
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      const bool folder =
          attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link =
          attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      Status removed = ok();
      // A folder that is also a reparse point is removed as a link with RemoveDirectoryW, so the
      // folder it points to is left untouched.
      if (folder && !link) {
        removed = remove_tree(entry);
      } else if (folder ? !RemoveDirectoryW(wide.c_str()) : !DeleteFileW(wide.c_str())) {
        removed = system_error();
      }
      if (!removed && first) first = removed;
    }
  }
  // The folder itself is removed last. Its failure is recorded only if no earlier error was kept.
  if (!RemoveDirectoryW(widen(path).c_str()) && first) first = system_error();
  return first;
}

Result<bool> remove_empty_folder(const std::string& path) {
  if (RemoveDirectoryW(widen(path).c_str())) return true;
  // Not empty, or open in another program: left as it is either way.
  if (GetLastError() == ERROR_DIR_NOT_EMPTY || GetLastError() == ERROR_SHARING_VIOLATION)
    return false;
  return system_error();
}

Status remove_link(const std::string& path) {
  const std::wstring wide = widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A folder link is removed with RemoveDirectoryW and anything else with DeleteFileW. A path
  // whose attributes cannot be read is treated as a file.
  if (folder ? !RemoveDirectoryW(wide.c_str()) : !DeleteFileW(wide.c_str())) return system_error();
  return ok();
}

bool is_same_or_inside(const std::string& inner, const std::string& outer) {
  const std::wstring in = full_path(inner);
  const std::wstring out = full_path(outer);
  if (in.size() < out.size() || !equal_ignoring_case(in.data(), out.data(), out.size())) {
    return false;
  }
  // This prevents partial name matches. "C:\ab" is not inside "C:\a" because the next character is
  // 'b'. Every path on a drive is inside the outer path "C:\" because that path ends with a
  // separator.
  return in.size() == out.size() || out.back() == L'\\' || in[out.size()] == L'\\';
}

}  // namespace corvane::platform
