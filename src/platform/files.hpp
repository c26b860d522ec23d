#pragma once
// Files as the backend uses them. Paths are UTF-8 text in the platform's native form; failures
// carry the system error text (message, then " (os error N)").
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace corvane::platform {

// Links are followed; any failure to read the file system's information counts as false.
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);

// Creates the folder and every missing parent; an existing folder is fine.
Status create_directories(const std::string& path);

// For what only this user may read (the log): the folder made as create_directories does and
// kept to its owner (0700), the file made if missing and kept to its owner (0600). On Windows
// both stay as made: the per-user profile folders they live in already shut others out.
Status create_private_folder(const std::string& path);
Status create_private_file(const std::string& path);

// The files the backend reads (Steam's library file, the desktop settings, a configuration) are
// small: anything larger is refused rather than read into memory.
inline constexpr std::uint64_t kMaxReadBytes = 4 << 20;

// The whole file, as bytes. Only a regular file of at most kMaxReadBytes is read: a FIFO, a
// device or a folder fails at once instead of blocking or growing without end.
Result<std::string> read_file(const std::string& path);

// Replaces the file's content so that a reader never sees a partial file (see PendingFile). A
// link is written through: its target gets the new content. The replaced file's permissions
// are kept.
Status write_file_atomic(const std::string& path, std::string_view bytes);

// Told the bytes of each piece copied, as a copy goes; answering false stops the copy, which
// then fails and leaves nothing under the destination's name.
using OnCopied = std::function<bool(std::uint64_t bytes)>;

// What a path names on its file system, links followed: device and inode on POSIX, volume
// serial and file index on Windows. Two names of one folder (through a link, a junction or a
// bind mount) have the same identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::string& path);

// A file as it was at one moment: enough to tell later whether it changed since.
struct FileStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970-01-01 UTC
  bool operator==(const FileStamp&) const = default;
};

enum class EntryKind { File, Folder, Other };
struct EntryInfo {
  EntryKind kind =
      EntryKind::Other;  // of what the name leads to: a FIFO, socket or device is Other
  bool link = false;     // the name itself is a link (symbolic link or junction)
  FileStamp stamp;       // of what the name leads to
};
// Never opens the entry for reading, so a FIFO or a device costs nothing to look at.
Result<EntryInfo> entry_info(const std::string& path);

// Copies one file's bytes and permissions over whatever file stands at `to`, through a
// PendingFile: an interrupted copy never leaves a partial file under the real name. The copy is
// not flushed to disk one file at a time (thousands of flushes would make a tree copy several
// times slower): a caller that needs it on disk calls flush_file_system once after its copies.
// Answers the source's stamp as it was once its last byte had been read.
Result<FileStamp> copy_file_replacing(const std::string& from, const std::string& to,
                                      const OnCopied& on_copied = {});

// Removes the file at `path` only if it is still what `stamp` describes and no other program
// has it open for writing; answers whether it was removed. A file being written is left alone.
Result<bool> remove_file_if_unchanged(const std::string& path, const FileStamp& stamp);

// The bytes this user may still write on the volume that holds `folder`.
Result<std::uint64_t> free_space(const std::string& folder);

// Writes to disk everything written so far on the file system that holds `path`.
Status flush_file_system(const std::string& path);

Status remove_file(const std::string& path);

// Reads up to `count` bytes of an open file from `offset`; fewer only at the end of the file.
using ReadAt = std::function<Result<std::string>(std::uint64_t offset, std::size_t count)>;
// A reader over a file the system has open: a file descriptor on POSIX, a HANDLE on Windows.
// The file must stay open while the reader is used.
ReadAt native_reader(std::intptr_t file);

// A file being written under the temporary name `<destination>.corvane-part`, which replaces
// the destination only at commit(), once whole and flushed to disk; until then the destination
// stays as it was. Dropped without commit, it removes its temporary file. The temporary name is
// the same at every attempt, so what an interrupted attempt (a killed process) left behind is
// replaced by the next one; a second writer of the same destination at once is refused.
class PendingFile {
 public:
  static Result<PendingFile> open(const std::string& destination);
  PendingFile(PendingFile&&) noexcept;
  PendingFile& operator=(PendingFile&&) noexcept;
  ~PendingFile();

  Status write(std::string_view bytes);
  // Reads back what has been written so far.
  ReadAt reader() const;
  // Gives the file these POSIX permission bits (ignored on Windows).
  Status set_mode(unsigned mode);
  // Flush::Later leaves the flush to one flush_file_system call after many files.
  enum class Flush { Now, Later };
  Status commit(Flush flush = Flush::Now);

  struct State;

 private:
  friend Result<FileStamp> copy_file_replacing(const std::string& from, const std::string& to,
                                               const OnCopied& on_copied);
  explicit PendingFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

inline constexpr std::string_view kPendingSuffix = ".corvane-part";

// A small file that one holder at a time may have, across processes and threads: another
// opener is told at once that it is held. The hold ends with the holder, however it ends; the
// file stays until remove().
class ExclusiveFile {
 public:
  // Nothing when somebody else holds it.
  static Result<std::optional<ExclusiveFile>> open(const std::string& path);
  ExclusiveFile(ExclusiveFile&&) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&&) noexcept;
  ~ExclusiveFile();

  // Whether this open created the file.
  bool created() const;
  // Replaces what the file holds, flushed to disk.
  Status replace_content(std::string_view bytes);
  // Removes the file, still held until then; the object is spent.
  Status remove();

  struct State;

 private:
  explicit ExclusiveFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Where a path leads, seen through links, junctions and bind mounts: the file system that holds
// it and the path within that file system. One folder under two names gets one location, and a
// folder's location lies inside its real parent's.
struct Location {
  std::string volume;
  std::string path;
};
Location resolved_location(const std::string& path);

// `path` made absolute, the links of its existing part resolved and the rest normalised
// lexically, followed by each of its parent folders up to the root.
std::vector<std::string> resolved_ancestry(const std::string& path);

}  // namespace corvane::platform
