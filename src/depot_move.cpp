#include "depot_move.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/tree.hpp"

namespace corvane {

using platform::join_path;

namespace {

// Whether `inner` is `outer` or lies below it, judged by what the paths lead to (links,
// junctions, bind mounts, ".."), not only by their text.
bool same_or_inside(const std::string& inner, const std::string& outer) {
  if (platform::is_same_or_inside(inner, outer)) return true;
  const std::vector<std::string> chain = platform::resolved_ancestry(inner);
  if (platform::is_same_or_inside(chain.front(), platform::resolved_ancestry(outer).front()))
    return true;
  const auto outer_id = platform::file_identity(outer);
  if (!outer_id) return false;
  for (const std::string& folder : chain) {
    if (platform::file_identity(folder) == outer_id) return true;
  }
  return false;
}

// The bytes a copy of `path` would move: its regular files, links followed as the copy follows
// them. What cannot be read counts for nothing; the figure only sizes a progress bar.
std::uint64_t tree_bytes(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path root(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    const auto size = fs::file_size(root, ec);
    return ec ? 0 : size;
  }
  std::uint64_t bytes = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      const auto size = it->file_size(size_ec);
      if (!size_ec) bytes += size;
    }
  }
  return bytes;
}

class MoveProgress {
 public:
  MoveProgress(const Emitter& app, std::uint64_t total, std::chrono::milliseconds interval)
      : app_(app), total_(total), interval_(interval) {
    emit();
  }
  void add(std::uint64_t bytes) {
    done_ += bytes;
    if (std::chrono::steady_clock::now() - last_ >= interval_) emit();
  }
  // Files that grew or shrank meanwhile must not leave the bar short of, or past, its end.
  void finish() {
    total_ = done_;
    emit();
  }

 private:
  void emit() {
    last_ = std::chrono::steady_clock::now();
    app_.emit(kDepotMoveProgressEvent, depot_move_progress_payload(done_, std::max(done_, total_)));
  }

  const Emitter& app_;
  std::uint64_t done_ = 0;
  std::uint64_t total_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::string depot_move_progress_payload(std::uint64_t done, std::uint64_t total) {
  return "{\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}";
}

Status copy_recursive(const std::string& source, const std::string& destination,
                      const OnCopied& on_copied) {
  if (!platform::is_directory(source))
    return platform::copy_file_replacing(source, destination, on_copied);
  if (Status made = platform::create_directories(destination); !made) return made;
  auto listing = platform::DirectoryListing::open(source);
  if (!listing) return listing.failure();
  for (;;) {
    auto name = listing.value().next();
    if (!name) return name.failure();
    if (!name.value()) return ok();
    const std::string& entry = *name.value();
    if (Status copied =
            copy_recursive(join_path(source, entry), join_path(destination, entry), on_copied);
        !copied) {
      return copied;
    }
  }
}

Status move_depot(const Emitter& app, const std::string& content_dir,
                  const std::string& install_dir, std::chrono::milliseconds progress_interval) {
  if (same_or_inside(install_dir, content_dir) || same_or_inside(content_dir, install_dir))
    return Error{std::string(kNestedFoldersRefusal)};
  if (Status made = platform::create_directories(install_dir); !made) return made;
  auto listing = platform::DirectoryListing::open(content_dir);
  if (!listing) return listing.failure();
  // Until every entry is in place the folder is not a game, whatever it already holds.
  const std::string marker = join_path(install_dir, kUnfinishedMoveMarker);
  if (Status marked = platform::write_file_atomic(marker, content_dir + "\n"); !marked)
    return marked;
  // Renames are instant; only once bytes must be copied is there progress worth showing.
  std::optional<MoveProgress> progress;
  const OnCopied on_copied = [&](std::uint64_t bytes) { progress->add(bytes); };
  for (;;) {
    auto name = listing.value().next();
    if (!name) return name.failure();
    if (!name.value()) break;
    const std::string source = join_path(content_dir, *name.value());
    const std::string destination = join_path(install_dir, *name.value());
    // A failed rename (another volume, a non-empty folder in the way...) falls back to a copy.
    if (platform::rename_replacing(source, destination)) {
      if (progress) progress->add(tree_bytes(destination));
      continue;
    }
    // Everything still in the content folder is what remains to move, this entry included.
    if (!progress) progress.emplace(app, tree_bytes(content_dir), progress_interval);
    if (Status copied = copy_recursive(source, destination, on_copied); !copied) return copied;
  }
  // The copies reach the disk before the marker goes and before their sources do.
  if (progress) {
    if (Status flushed = platform::flush_file_system(install_dir); !flushed) return flushed;
  }
  if (Status unmarked = platform::remove_file(marker); !unmarked) return unmarked;
  // Leftover copied sources; a failure here loses nothing.
  static_cast<void>(platform::remove_tree(content_dir));
  if (progress) progress->finish();
  return ok();
}

}  // namespace corvane
