/*
 * Windows side of the platform file layer. Most queries open the entry and read its handle
 * information, so links are followed to their target. stamp_of turns that information into a
 * FileStamp of identity, size and write time, which remove_file_if_unchanged and
 * copy_file_replacing rely on. PendingFile writes to the destination name plus kPendingSuffix and
 * renames it over the destination only on commit; a PendingFile dropped before commit deletes that
 * temporary file. ExclusiveFile holds a handle that shares nothing, so only one opener can have
 * the file at a time.
 */
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/wide.hpp"
#include "platform/windows_handle.hpp"

namespace corvane::platform {

namespace {

// Both separators count, because Windows paths accept either.
bool is_separator(char c) { return c == '\\' || c == '/'; }

// Opening the file itself (not asking for its attributes by name) follows links to their target.
bool target_info(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& type) {
  // Access 0 asks only for metadata, full sharing keeps this open from disturbing other openers,
  // and FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well as files.
  Handle h(CreateFileW(widen(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return false;
  // The type tells disk files apart from pipes and devices; callers test it against
  // FILE_TYPE_DISK.
  type = GetFileType(h.get());
  return GetFileInformationByHandle(h.get(), &info) != 0;
}

// Length of the leading root of `path`, which is never created: "C:", "C:\", "\",
// "\\server\share\", "\\?\C:\".
std::size_t root_length(const std::string& path) {
  // Example "\\srv\sh\d": i starts at 2, the first part stops at the separator at 5 and steps past
  // it to 6, the second part stops at 8, and the trailing loop skips it, giving 9, so the root is
  // "\\srv\sh\".
  std::size_t i = 0;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // Example "\\?\C:\x": i becomes 4, the colon at 5 moves it to 6, and the trailing separator
    // makes it 7.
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
    // "C:dir" has a root of 2 and "C:\dir" a root of 3 once the separator loop runs.
    i = 2;
  }
  while (i < path.size() && is_separator(path[i])) ++i;
  return i;
}

// The identity pairs the volume serial with the 64-bit file index. The time is turned from 100 ns
// steps into nanoseconds after the constant moves its origin.
FileStamp stamp_of(const BY_HANDLE_FILE_INFORMATION& info) {
  // FILETIME counts 100 ns steps since 1601.
  const std::int64_t ticks = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
      info.ftLastWriteTime.dwLowDateTime);
  return FileStamp{
      FileIdentity{info.dwVolumeSerialNumber,
                   static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow},
      static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
      (ticks - 116444736000000000LL) * 100};
}

// The file goes away only when its last handle closes, and the handle needs DELETE access for this
// call to succeed.
Status mark_for_deletion(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition))
    return system_error();
  return ok();
}

}  // namespace

Result<EntryInfo> entry_info(const std::string& path) {
  // Attributes asked for by name describe the entry itself, so the link flag belongs to the link,
  // while target_info below describes what the link points to.
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return system_error();
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  if (!target_info(path, info, type)) return system_error();
  EntryInfo entry;
  entry.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // Anything that is not on disk is Other, even if it also carries the directory attribute.
  entry.kind = type != FILE_TYPE_DISK                               ? EntryKind::Other
               : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder
                                                                    : EntryKind::File;
  entry.stamp = stamp_of(info);
  return entry;
}

bool is_directory(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  // A path that cannot be opened counts as not a directory.
  return target_info(path, info, type) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_regular_file(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  return target_info(path, info, type) && type == FILE_TYPE_DISK &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Status create_directories(const std::string& path) {
  if (path.empty()) return system_error(ERROR_PATH_NOT_FOUND);
  std::vector<std::string> prefixes;
  const std::size_t root = root_length(path);
  // Each prefix ends just before a run of separators. Because root is 0 only when path[0] is not a
  // separator, path[i - 1] is never read at index -1. Example "C:\a\b": root 3, then the prefix
  // "C:\a", then the whole path at 109.
  for (std::size_t i = root; i < path.size(); ++i) {
    if (is_separator(path[i]) && !is_separator(path[i - 1])) prefixes.push_back(path.substr(0, i));
  }
  // The whole path is added only when something follows the root; "C:\a\" is added with its
  // trailing separator and fails harmlessly at 114.
  if (root < path.size()) prefixes.push_back(path);
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const std::string& prefix = prefixes[i];
    if (CreateDirectoryW(widen(prefix).c_str(), nullptr)) continue;
    // The error is captured first because is_directory makes more system calls that overwrite it.
    const DWORD code = GetLastError();
    // An existing folder counts as created, which also covers another process creating it at the
    // same moment.
    if (is_directory(prefix)) continue;
    // A file in the way of a parent: the next step names the real fault (path not found).
    if (code == ERROR_ALREADY_EXISTS && i + 1 < prefixes.size()) continue;
    return system_error(code);
  }
  // A path that is nothing but a root succeeds only if it already exists as a folder.
  if (prefixes.empty() && !is_directory(path)) return system_error(ERROR_PATH_NOT_FOUND);
  return ok();
}

Status create_private_folder(const std::string& path) { return create_directories(path); }

Status create_private_file(const std::string& path) {
  // OPEN_ALWAYS creates the file or keeps an existing one untouched. Append-only access never
  // truncates, and the handle closes on return.
  Handle file(CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return system_error();
  return ok();
}

Result<std::string> read_file(const std::string& path) {
  Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return system_error();
  // Only a file on disk: a pipe or a device could block or never end.
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return system_error(ERROR_BAD_FILE_TYPE);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.get(), &size)) return system_error();
  // The size is checked before any byte is read; kMaxReadBytes bounds both the reported size and
  // the bytes actually read.
  if (static_cast<std::uint64_t>(size.QuadPart) > kMaxReadBytes)
    return system_error(ERROR_FILE_TOO_LARGE);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) return system_error();
    if (n == 0) break;
    bytes.append(buffer, n);
    // Checked again inside the loop because the file can grow while it is being read.
    if (bytes.size() > kMaxReadBytes) return system_error(ERROR_FILE_TOO_LARGE);
  }
  return bytes;
}

struct PendingFile::State {
  Handle handle;
  std::wstring temp;
  std::wstring destination;
  bool committed = false;
  // The temporary handle shares nothing, so it is closed first; otherwise DeleteFileW could not
  // remove the file.
  ~State() {
    if (committed) return;
    if (handle.valid()) handle.close();
    DeleteFileW(temp.c_str());
  }
};

PendingFile::PendingFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() = default;

Result<PendingFile> PendingFile::open(const std::string& destination) {
  auto state = std::make_unique<State>();
  state->destination = widen(destination);
  // The temporary file sits beside the destination, so commit's rename stays within one folder.
  state->temp = widen(destination + std::string(kPendingSuffix));
  // No sharing: a second writer of the same destination fails with a sharing violation.
  const HANDLE h = CreateFileW(state->temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // On a sharing violation the temporary file belongs to another writer, so the destructor must
    // not delete it.
    state->committed = true;  // nothing of ours to remove
    return system_error(code);
  }
  state->handle = Handle(h);
  return PendingFile(std::move(state));
}

Status PendingFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD length, so writes go in pieces of at most 1 << 20 = 1,048,576 bytes,
    // and each write advances by what was actually written.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD n = 0;
    if (!WriteFile(state_->handle.get(), bytes.data(), chunk, &n, nullptr)) return system_error();
    bytes.remove_prefix(n);
  }
  return ok();
}

ReadAt native_reader(std::intptr_t file) {
  const auto h = reinterpret_cast<HANDLE>(file);
  // Every read names its own offset through OVERLAPPED. The result can be shorter than count only
  // when the end of the file comes first.
  return [h](std::uint64_t offset, std::size_t count) -> Result<std::string> {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      OVERLAPPED at{};
      // The 64-bit offset is split into the low and high halves that OVERLAPPED takes.
      at.Offset = static_cast<DWORD>((offset + got) & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
      DWORD n = 0;
      if (!ReadFile(h, bytes.data() + got, static_cast<DWORD>(count - got), &n, &at)) {
        // A read at or past the end reports ERROR_HANDLE_EOF, which is taken as the end rather
        // than a failure.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return system_error();
      }
      if (n == 0) break;
      got += n;
    }
    // Trimmed to the bytes received, so a short read at the end is not padded with zeros.
    bytes.resize(got);
    return bytes;
  };
}

ReadAt PendingFile::reader() const {
  // The reader borrows the pending handle, which commit closes, so it may only be used before
  // commit.
  return native_reader(reinterpret_cast<std::intptr_t>(state_->handle.get()));
}

// Windows has no mode bits to set here, so the mode is accepted and ignored.
Status PendingFile::set_mode(unsigned) { return ok(); }

// The order is flush, close, then rename: the temporary handle shares nothing, so the move would
// fail while it is open. If any step fails, committed stays false and the destructor removes the
// temporary file.
Status PendingFile::commit(Flush flush) {
  if (flush == Flush::Now && !FlushFileBuffers(state_->handle.get())) return system_error();
  if (!state_->handle.close()) return system_error();
  if (!MoveFileExW(state_->temp.c_str(), state_->destination.c_str(),
                   MOVEFILE_REPLACE_EXISTING | (flush == Flush::Now ? MOVEFILE_WRITE_THROUGH : 0)))
    return system_error();
  state_->committed = true;
  return ok();
}

// If any step fails, the PendingFile is dropped uncommitted, so `path` keeps its old content.
Status write_file_atomic(const std::string& path, std::string_view bytes) {
  auto file = PendingFile::open(path);
  if (!file) return file.failure();
  if (Status s = file.value().write(bytes); !s) return s;
  return file.value().commit();
}

namespace {

// told is the total already reported, so on_copied only ever receives increments.
struct CopyCount {
  const OnCopied* on_copied;
  std::uint64_t told = 0;
};

DWORD CALLBACK copy_progress(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                             DWORD, DWORD, HANDLE, HANDLE, LPVOID data) {
  auto& count = *static_cast<CopyCount*>(data);
  const auto now = static_cast<std::uint64_t>(transferred.QuadPart);
  // Example: told 100 and transferred 150 give on_copied(50). A report that does not grow the
  // total continues without calling on_copied.
  const bool go_on = now <= count.told || (*count.on_copied)(now - count.told);
  count.told = now;
  // PROGRESS_CANCEL makes CopyFileExW fail, and the temporary copy is then deleted below.
  return go_on ? PROGRESS_CONTINUE : PROGRESS_CANCEL;
}

}  // namespace

Result<FileStamp> copy_file_replacing(const std::string& from, const std::string& to,
                                      const OnCopied& on_copied) {
  // The system's copy (attributes, sparse files, server-side copies) into the pending name.
  const std::wstring temp = widen(to + std::string(kPendingSuffix));
  CopyCount count{&on_copied};
  // Flags of 0 let a leftover temporary file be overwritten. The progress routine is passed only
  // when on_copied holds a function.
  if (!CopyFileExW(widen(from).c_str(), temp.c_str(), on_copied ? copy_progress : nullptr, &count,
                   nullptr, 0)) {
    const DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    return system_error(code);
  }
  // Whatever the progress routine was not told of (some copies never call it) is told now.
  WIN32_FILE_ATTRIBUTE_DATA copied{};
  if (on_copied && GetFileAttributesExW(temp.c_str(), GetFileExInfoStandard, &copied)) {
    const std::uint64_t size =
        static_cast<std::uint64_t>(copied.nFileSizeHigh) << 32 | copied.nFileSizeLow;
    // The copy is already finished, so the callback's answer is ignored.
    if (size > count.told) static_cast<void>(on_copied(size - count.told));  // the copy is whole
  }
  BY_HANDLE_FILE_INFORMATION source{};
  DWORD type = 0;
  const bool stamped = target_info(from, source, type);
  // The error is captured at once because MoveFileExW would overwrite it. A failed stamp still
  // lets the copy replace `to`, but the call then reports that error.
  const DWORD stamp_error = GetLastError();
  if (!MoveFileExW(temp.c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    return system_error(code);
  }
  if (!stamped) return system_error(stamp_error);
  return stamp_of(source);
}

Result<bool> remove_file_if_unchanged(const std::string& path, const FileStamp& stamp) {
  // Without write sharing the open fails while anybody has the file open for writing, and nobody
  // can open it for writing while we hold it: the check and the removal see a file nobody writes.
  // The deletion goes through this very handle, so it removes what was checked.
  Handle h(CreateFileW(widen(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    const DWORD code = GetLastError();
    // A busy or missing file is not an error, just not removed.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_FILE_NOT_FOUND ||
        code == ERROR_PATH_NOT_FOUND)
      return false;
    return system_error(code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) return system_error();
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  if (!(stamp_of(info) == stamp)) return false;
  // The file disappears when h closes at the end of this function.
  if (Status marked = mark_for_deletion(h.get()); !marked) return marked.failure();
  return true;
}

Result<std::uint64_t> free_space(const std::string& folder) {
  ULARGE_INTEGER available{};
  // The first output is the space available to the caller, so quotas shrink it.
  if (!GetDiskFreeSpaceExW(widen(folder).c_str(), &available, nullptr, nullptr))
    return system_error();
  return static_cast<std::uint64_t>(available.QuadPart);
}

struct ExclusiveFile::State {
  Handle handle;
  bool created = false;
};

ExclusiveFile::ExclusiveFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
ExclusiveFile::ExclusiveFile(ExclusiveFile&&) noexcept = default;
ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&&) noexcept = default;
ExclusiveFile::~ExclusiveFile() = default;

Result<std::optional<ExclusiveFile>> ExclusiveFile::open(const std::string& path) {
  // No sharing at all: any other opener, in this process or another, fails at once.
  const HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A holder elsewhere yields an empty optional rather than an error.
    if (code == ERROR_SHARING_VIOLATION) return std::optional<ExclusiveFile>();
    return system_error(code);
  }
  auto state = std::make_unique<State>();
  // On success OPEN_ALWAYS still sets ERROR_ALREADY_EXISTS when the file was there, so the error
  // is read before any other call.
  state->created = GetLastError() != ERROR_ALREADY_EXISTS;
  state->handle = Handle(h);
  return std::optional<ExclusiveFile>(ExclusiveFile(std::move(state)));
}

bool ExclusiveFile::created() const { return state_->created; }

Status ExclusiveFile::replace_content(std::string_view bytes) {
  const HANDLE h = state_->handle.get();
  LARGE_INTEGER start{};
  // Moving to the start and cutting the file there empties it before the new bytes are written.
  if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return system_error();
  DWORD written = 0;
  if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return system_error();
  // Flushed before returning, so success means the content has reached the disk.
  if (!FlushFileBuffers(h)) return system_error();
  return ok();
}

Status ExclusiveFile::remove() {
  // Deletion goes through the held handle, and the close that follows makes it take effect.
  if (Status marked = mark_for_deletion(state_->handle.get()); !marked) return marked;
  if (!state_->handle.close()) return system_error();
  return ok();
}

// Flushing a whole volume takes administrator rights on Windows; the system's lazy writer puts
// the copies on disk within seconds, which is all that can be had here.
Status flush_file_system(const std::string&) { return ok(); }

Status remove_file(const std::string& path) {
  // Fails when the file is missing as well as when it cannot be removed.
  if (!DeleteFileW(widen(path).c_str())) return system_error();
  return ok();
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  // The identity is that of the link's target, or nullopt when the path cannot be opened.
  if (!target_info(path, info, type)) return std::nullopt;
  return stamp_of(info).identity;
}

namespace {

// The final path of an existing file or folder, links and junctions resolved, in its DOS form.
std::optional<std::wstring> final_path(const std::wstring& path) {
  Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  // When the buffer is too small the call returns the size it needs, terminator included, and the
  // loop retries with n + 1. On success n excludes the terminator, so n < size.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), buffer.data(),
                                              static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      std::wstring final(buffer.data(), n);
      // "\\?\UNC\srv\sh" becomes "\\srv\sh" by dropping the eight characters of its prefix.
      if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + final.substr(8);
      // "\\?\C:\x" becomes "C:\x".
      if (final.rfind(L"\\\\?\\", 0) == 0) return final.substr(4);
      return final;
    }
    buffer.resize(n + 1);
  }
}

}  // namespace

// Returns the resolved full path followed by each of its parents up to the root. Example: with
// C:\a a junction to D:\b and "new" not yet existing, "C:\a\new" gives "D:\b\new", "D:\b", "D:\".
// An empty path stands for the current folder.
std::vector<std::string> resolved_ancestry(const std::string& path) {
  namespace fs = std::filesystem;
  std::vector<wchar_t> buffer(MAX_PATH);
  const std::wstring wide = widen(path.empty() ? "." : path);
  fs::path full(wide);
  for (;;) {
    // This makes the path absolute against the current folder. If it fails, full keeps the path as
    // given.
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) break;
    if (n < buffer.size()) {
      full = fs::path(std::wstring(buffer.data(), n));
      break;
    }
    buffer.resize(n);
  }
  // The longest existing part is resolved by the system; what does not exist yet is appended.
  full = full.lexically_normal();
  std::vector<fs::path> missing;
  fs::path existing = full;
  for (;;) {
    // "C:\a\" has no filename but a relative path, so it steps to "C:\a". A bare root has no
    // relative path and is not stepped.
    if (!existing.has_filename() && existing.has_relative_path()) {
      existing = existing.parent_path();  // a trailing separator
      continue;
    }
    if (const auto final = final_path(existing.wstring())) {
      existing = fs::path(*final);
      break;
    }
    const fs::path parent = existing.parent_path();
    // At the root, or with no parent, the search stops and the path is kept unresolved.
    if (parent == existing || parent.empty()) break;
    missing.push_back(existing.filename());
    existing = parent;
  }
  fs::path resolved = existing;
  // The missing names were collected leaf first, so they are appended in reverse.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) resolved /= *it;
  resolved = resolved.lexically_normal();

  std::vector<std::string> chain;
  for (;;) {
    chain.push_back(narrow(resolved.wstring()));
    fs::path parent = resolved.parent_path();
    // The root is its own parent, which ends the chain. The chain always holds at least the full
    // path.
    if (parent.empty() || parent == resolved) return chain;
    resolved = std::move(parent);
  }
}

// Junctions and links are resolved by the system; Windows has no bind mounts to see through.
Location resolved_location(const std::string& path) {
  // The first field is empty, and the second is the fully resolved path, the chain's first
  // element.
  return Location{"", resolved_ancestry(path).front()};
}

}  // namespace corvane::platform
