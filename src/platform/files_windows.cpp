#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {

Error error_from(DWORD code) { return Error{system_error_text(static_cast<int>(code))}; }

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Closes now so that a failing close is seen.
  bool close() {
    const BOOL closed = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return closed != 0;
  }

 private:
  HANDLE h_;
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Opening the file itself (not asking for its attributes by name) follows links to their target.
bool target_info(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& type) {
  Handle h(CreateFileW(widen(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return false;
  type = GetFileType(h.get());
  return GetFileInformationByHandle(h.get(), &info) != 0;
}

// Length of the leading root of `path`, which is never created: "C:", "C:\", "\",
// "\\server\share\", "\\?\C:\".
std::size_t root_length(const std::string& path) {
  std::size_t i = 0;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
      i = 4;  // \\?\C:\ or \\.\C:\ .
      if (path.size() >= i + 2 && path[i + 1] == ':') i += 2;
    } else {
      // \\server\share
      i = 2;
      for (int part = 0; part < 2; ++part) {
        while (i < path.size() && !is_separator(path[i])) ++i;
        if (part == 0 && i < path.size()) ++i;
      }
    }
  } else if (path.size() >= 2 && path[1] == ':') {
    i = 2;
  }
  while (i < path.size() && is_separator(path[i])) ++i;
  return i;
}

std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

}  // namespace

bool is_directory(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  return target_info(path, info, type) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_regular_file(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  return target_info(path, info, type) && type == FILE_TYPE_DISK &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Status create_directories(const std::string& path) {
  if (path.empty()) return error_from(ERROR_PATH_NOT_FOUND);
  std::vector<std::string> prefixes;
  const std::size_t root = root_length(path);
  for (std::size_t i = root; i < path.size(); ++i) {
    if (is_separator(path[i]) && !is_separator(path[i - 1])) prefixes.push_back(path.substr(0, i));
  }
  if (root < path.size()) prefixes.push_back(path);
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const std::string& prefix = prefixes[i];
    if (CreateDirectoryW(widen(prefix).c_str(), nullptr)) continue;
    const DWORD code = GetLastError();
    if (is_directory(prefix)) continue;
    // A file in the way of a parent: the next step names the real fault (path not found).
    if (code == ERROR_ALREADY_EXISTS && i + 1 < prefixes.size()) continue;
    return error_from(code);
  }
  if (prefixes.empty() && !is_directory(path)) return error_from(ERROR_PATH_NOT_FOUND);
  return ok();
}

Result<std::string> read_file(const std::string& path) {
  Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return error_from(GetLastError());
  std::string bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0)
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) return error_from(GetLastError());
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return bytes;
}

Status write_file_atomic(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = parent_of(path);
  std::wstring temp;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (int attempt = 0; raw == INVALID_HANDLE_VALUE; ++attempt) {
    temp = widen(folder + ".corvane-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(counter++) + ".tmp");
    raw = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (raw == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt >= 100))
      return error_from(GetLastError());
  }
  Handle h(raw);
  auto fail = [&](DWORD code) -> Status {
    if (h.valid()) h.close();
    DeleteFileW(temp.c_str());
    return error_from(code);
  };

  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    DWORD n = 0;
    if (!WriteFile(h.get(), bytes.data() + written, chunk, &n, nullptr))
      return fail(GetLastError());
    written += n;
  }
  if (!FlushFileBuffers(h.get())) return fail(GetLastError());
  if (!h.close()) return fail(GetLastError());
  if (!MoveFileExW(temp.c_str(), widen(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(GetLastError());
  return ok();
}

}  // namespace corvane::platform
