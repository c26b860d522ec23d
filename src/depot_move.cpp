#include "depot_move.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "long_work.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/tree.hpp"
#include "size_text.hpp"
#include "support_log.hpp"

namespace corvane {

using platform::EntryKind;
using platform::join_path;

namespace {

// Whether one folder is the other or lies inside it, judged where both lead, not by their text:
// one file system, and one path within it at or below the other. Links, junctions, bind mounts
// and ".." are resolved first; what does not exist yet, or cannot be resolved, is compared by
// its text.
bool nested(const std::string& a, const std::string& b) {
  const platform::Location la = platform::resolved_location(a);
  const platform::Location lb = platform::resolved_location(b);
  return la.volume == lb.volume && (platform::is_same_or_inside(la.path, lb.path) ||
                                    platform::is_same_or_inside(lb.path, la.path));
}

// One name of the depot as the look before the move found it, links followed as the copy
// follows them.
struct Entry {
  std::string name;
  platform::EntryInfo info;
  std::uint64_t bytes = 0;      // of the files at or below it
  std::vector<Entry> children;  // of a folder
  bool copied = false;          // whole, from the source the look saw
};

// Looks at every name below the content folder before anything moves: the sizes for the
// progress bar and the space check, the latest change for the still-downloading check, and the
// refusal of what a copy cannot take (a FIFO blocks it, a device never ends, nor does a loop).
class Survey {
 public:
  explicit Survey(bool count_missing) : count_missing_(count_missing) {}

  Result<std::vector<Entry>> list(const std::string& folder, const std::string& destination) {
    auto listing = platform::DirectoryListing::open(folder);
    if (!listing) return listing.failure();
    ancestors_.push_back(platform::file_identity(folder).value_or(platform::FileIdentity{}));
    std::vector<Entry> entries;
    for (;;) {
      auto name = listing.value().next();
      if (!name) return name.failure();
      if (!name.value()) break;
      auto entry = look(join_path(folder, *name.value()), join_path(destination, *name.value()));
      if (!entry) return entry.failure();
      entry.value().name = *name.value();
      entries.push_back(std::move(entry.value()));
    }
    ancestors_.pop_back();
    return entries;
  }

  std::int64_t newest_ns = std::numeric_limits<std::int64_t>::min();
  // What the destination does not hold yet: a file already there in part needs only the rest.
  std::uint64_t missing_bytes = 0;

 private:
  Result<Entry> look(const std::string& path, const std::string& destination) {
    auto info = platform::entry_info(path);
    if (!info) return info.failure();
    Entry entry;
    entry.info = info.value();
    switch (entry.info.kind) {
      case EntryKind::Other:
        return Error{"Le dossier téléchargé contient « " + path +
                     " », qui n'est ni un fichier ni un dossier : rien n'a été déplacé."};
      case EntryKind::File:
        // Only files: folders change whenever a move takes something out of them.
        newest_ns = std::max(newest_ns, entry.info.stamp.modified_ns);
        entry.bytes = entry.info.stamp.size;
        missing_bytes += count_missing_ ? still_missing(entry.bytes, destination) : entry.bytes;
        return entry;
      case EntryKind::Folder:
        break;
    }
    if (std::find(ancestors_.begin(), ancestors_.end(), entry.info.stamp.identity) !=
        ancestors_.end()) {
      return Error{"Le dossier téléchargé contient « " + path +
                   " », un lien vers un de ses propres dossiers parents : rien n'a été déplacé."};
    }
    auto children = list(path, destination);
    if (!children) return children.failure();
    entry.children = std::move(children.value());
    for (const Entry& child : entry.children) entry.bytes += child.bytes;
    return entry;
  }

  static std::uint64_t still_missing(std::uint64_t bytes, const std::string& destination) {
    const auto there = platform::entry_info(destination);
    if (!there || there.value().kind != EntryKind::File) return bytes;
    return bytes - std::min(bytes, there.value().stamp.size);
  }

  bool count_missing_;
  std::vector<platform::FileIdentity> ancestors_;
};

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
  std::uint64_t done() const { return done_; }
  // Files that grew or shrank meanwhile must not leave the bar short of, or past, its end.
  void finish() {
    total_ = done_;
    emit();
  }

 private:
  void emit() {
    last_ = std::chrono::steady_clock::now();
    app_.emit(DepotMoveProgress{done_, std::max(done_, total_)});
  }

  const Emitter& app_;
  std::uint64_t done_ = 0;
  std::uint64_t total_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_;
};

// Copies what the look found at `entry`; marks what was copied from the very source it saw.
Status copy_entry(Entry& entry, const std::string& source, const std::string& destination,
                  const OnCopied& on_copied) {
  // Told before each file, so that a stop is heard between small files too.
  if (on_copied && !on_copied(0)) return Error{std::string(kCancelled)};
  if (entry.info.kind == EntryKind::File) {
    auto stamp = platform::copy_file_replacing(source, destination, on_copied);
    if (!stamp) return stamp.failure();
    entry.copied = stamp.value() == entry.info.stamp;
    return ok();
  }
  if (Status made = platform::create_directories(destination); !made) return made;
  entry.copied = true;
  for (Entry& child : entry.children) {
    if (Status copied = copy_entry(child, join_path(source, child.name),
                                   join_path(destination, child.name), on_copied);
        !copied) {
      return copied;
    }
    entry.copied = entry.copied && child.copied;
  }
  return ok();
}

// Removes from the content folder what was copied out of it, each file only if nobody changed it
// since the look (a file Steam writes or creates meanwhile stays), a folder only once empty, and
// a link itself, never what it leads to. Answers false when a removal failed outright.
bool remove_copied(const Entry& entry, const std::string& path) {
  if (!entry.copied) return true;
  if (entry.info.link) {
    const auto now = platform::entry_info(path);
    if (!now || !now.value().link || !(now.value().stamp == entry.info.stamp)) return true;
    return platform::remove_link(path).ok();
  }
  if (entry.info.kind == EntryKind::File)
    return platform::remove_file_if_unchanged(path, entry.info.stamp).ok();
  bool removals_ok = true;
  for (const Entry& child : entry.children)
    removals_ok = remove_copied(child, join_path(path, child.name)) && removals_ok;
  return platform::remove_empty_folder(path).ok() && removals_ok;
}

// The marker's text once every copy is on disk: a move that dies while removing the sources,
// even the last of them, has left a whole game.
std::string copied_marker(const std::string& content_dir) { return content_dir + "\ncopied\n"; }

}  // namespace

Status copy_recursive(const std::string& source, const std::string& destination,
                      const OnCopied& on_copied) {
  auto info = platform::entry_info(source);
  if (!info) return info.failure();
  Entry entry;
  entry.info = info.value();
  Survey survey(false);
  if (entry.info.kind == EntryKind::Folder) {
    auto children = survey.list(source, destination);
    if (!children) return children.failure();
    entry.children = std::move(children.value());
  }
  return copy_entry(entry, source, destination, on_copied);
}

Status move_depot(const Emitter& app, const std::string& content_dir,
                  const std::string& install_dir, const MoveSettings& settings) {
  const LongWork work;
  if (nested(install_dir, content_dir)) return Error{std::string(kNestedFoldersRefusal)};
  if (Status made = platform::create_directories(install_dir); !made) return made;

  // The marker is the lock: a second mover of this folder, here or in another process, is
  // refused before it looks at anything.
  const std::string marker_path = join_path(install_dir, kUnfinishedMoveMarker);
  const auto earlier_marker = platform::read_file(marker_path);
  auto held = platform::ExclusiveFile::open(marker_path);
  if (!held) return held.failure();
  if (!held.value()) return Error{std::string(kMoveUnderWayRefusal)};
  platform::ExclusiveFile& marker = *held.value();
  // Until something moves, a failure leaves the install folder as it was.
  const auto give_up = [&](Error error) -> Status {
    if (marker.created()) static_cast<void>(marker.remove());  // a leftover marker loses nothing
    return error;
  };

  const bool across_volumes =
      platform::file_identity(content_dir).value_or(platform::FileIdentity{}).volume !=
      platform::file_identity(install_dir).value_or(platform::FileIdentity{}).volume;
  Survey survey(across_volumes);
  auto surveyed = survey.list(content_dir, install_dir);
  if (!surveyed) {
    // An earlier move died while removing sources it had copied: the game is whole.
    if (!marker.created() && earlier_marker &&
        earlier_marker.value() == copied_marker(content_dir) &&
        !platform::is_directory(content_dir)) {
      return marker.remove();
    }
    return give_up(surveyed.failure());
  }
  std::vector<Entry>& entries = surveyed.value();

  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::int64_t settle_ns = std::chrono::nanoseconds(settings.settle).count();
  // A clock set wrong puts files in the future; only a change close to now is a download.
  if (survey.newest_ns > now - settle_ns && survey.newest_ns < now + settle_ns)
    return give_up(Error{std::string(kDownloadUnfinished)});

  if (across_volumes) {
    const auto free = platform::free_space(install_dir);
    if (free && free.value() < survey.missing_bytes) {
      return give_up(Error{"Pas assez d'espace libre dans le dossier d'installation : il faut " +
                           french_size(survey.missing_bytes, survey.missing_bytes) +
                           " et il reste " + french_size(free.value(), survey.missing_bytes) +
                           ". Rien n'a été copié."});
    }
  }

  if (work.cancelled()) return give_up(Error{std::string(kCancelled)});
  // From here on the folder is not a game until every entry is in place.
  if (Status marked = marker.replace_content(content_dir + "\n"); !marked)
    return give_up(marked.failure());

  // Renames are instant; only once bytes must be copied is there progress worth showing.
  std::optional<MoveProgress> progress;
  const OnCopied on_copied = [&](std::uint64_t bytes) {
    progress->add(bytes);
    return !work.cancelled();
  };
  // A stop leaves every source not yet renamed where it is, and the marker: pressing again
  // finishes the move.
  const Error stopped{std::string(kCancelled)};
  std::size_t renamed = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (work.cancelled()) return stopped;
    Entry& entry = entries[i];
    const std::string source = join_path(content_dir, entry.name);
    const std::string destination = join_path(install_dir, entry.name);
    // A failed rename (another volume, a non-empty folder in the way...) falls back to a copy.
    if (platform::rename_replacing(source, destination)) {
      ++renamed;
      if (progress) progress->add(entry.bytes);
      continue;
    }
    if (!progress) {
      std::uint64_t remaining = 0;
      for (std::size_t j = i; j < entries.size(); ++j) remaining += entries[j].bytes;
      progress.emplace(app, remaining, settings.progress_interval);
    }
    if (Status copied = copy_entry(entry, source, destination, on_copied); !copied)
      return work.cancelled() ? stopped : copied;
  }

  if (work.cancelled()) return stopped;
  if (progress) {
    // The copies reach the disk before any source goes.
    if (Status flushed = platform::flush_file_system(install_dir); !flushed) return flushed;
    if (Status marked = marker.replace_content(copied_marker(content_dir)); !marked) return marked;
  }
  bool removals_ok = true;
  for (const Entry& entry : entries) {
    if (entry.copied)
      removals_ok = remove_copied(entry, join_path(content_dir, entry.name)) && removals_ok;
  }
  const auto emptied = platform::remove_empty_folder(content_dir);
  if (progress) progress->finish();
  support_log::note("move: " + std::to_string(renamed) + " of " + std::to_string(entries.size()) +
                    " entries renamed, " + std::to_string(progress ? progress->done() : 0) +
                    " bytes copied" + (emptied && !emptied.value() ? ", some left in place" : ""));
  // What is left was written or created during the move, unless a removal failed (then the
  // leftovers are only copies, already in place).
  if (emptied && !emptied.value() && removals_ok) return Error{std::string(kDownloadUnfinished)};
  return marker.remove();
}

}  // namespace corvane
