// Depot move benchmark, not a test: prints figures, asserts nothing.
//   cmake --build BUILD --target corvane_depot_move_bench
//   BUILD/tests/bench/corvane_depot_move_bench [--size-mib N] [--files N] [--runs N]
//                                              [--disk DIR] [--other DIR]
// Builds a synthetic depot (nested folders, N files, N MiB in all) and moves it with
// install_downloaded_depot and with the shell's tools, in the same run:
//   same file system:    ours (DIR/depot -> DIR/install)      against  mv DIR/depot/* DIR/install/
//   across file systems: ours (OTHER/depot -> DIR/install), with its progress events counted,
//                        against  cp -a ... && rm -rf ...
//                        and against the same move without progress (below), which prices the
//                        events: the size walk, the per-piece callbacks and the emits.
// Each measure is the best of --runs, the sides taking turns at going first. Everything is
// synced to disk before each timed move, so one run's write-back does not slow the next. Our
// move flushes every file it copies; cp does not, so the tool's own write-back (a sync right
// after it) is shown beside its figure. Last, the size walk that progress adds is timed alone:
// the flushes make whole moves vary by more than the progress costs.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "depot_move.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/tree.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::uint64_t size_mib = 2048;
  int files = 20000;
  int runs = 2;
  std::string disk = fs::temp_directory_path().string();
  std::string other = "/dev/shm";
};

std::uint64_t free_bytes(const std::string& dir) {
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

bool same_file_system(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// 20 top folders, each with 10 subfolders, files spread evenly; sizes vary around the mean
// (a few large files and many small ones, as in a game's depot).
void build_depot(const std::string& root, const Options& o) {
  static std::string noise = [] {
    std::string bytes(8 << 20, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(&bytes[i], &v, 8);
    }
    return bytes;
  }();
  const std::uint64_t total = o.size_mib << 20;
  const std::uint64_t mean = total / static_cast<std::uint64_t>(o.files);
  std::uint64_t written = 0;
  std::mt19937 random(7);
  for (int i = 0; i < o.files; ++i) {
    const fs::path folder = fs::path(root) / ("Folder" + std::to_string(i % 20)) /
                            ("Sub" + std::to_string((i / 20) % 10));
    if (i < 200) fs::create_directories(folder);
    // Every 100th file is 50 times the mean; the others share what is left.
    std::uint64_t size = i % 100 == 0 ? mean * 50 : mean * 50 / 99;
    if (i == o.files - 1 || written + size > total) size = total > written ? total - written : 0;
    FILE* f = std::fopen((folder / ("file" + std::to_string(i) + ".bin")).c_str(), "wb");
    if (f == nullptr) {
      std::perror("fopen");
      std::exit(1);
    }
    std::uint64_t left = size;
    std::size_t offset = random() % (1 << 20);
    while (left > 0) {
      const std::size_t n = std::min<std::uint64_t>(left, noise.size() - offset);
      std::fwrite(noise.data() + offset, 1, n, f);
      left -= n;
      offset = 0;
    }
    std::fclose(f);
    written += size;
  }
}

void shell(const std::string& command) {
  const auto r = corvane::test::run_process("/bin/sh", {"-c", command});
  if (r.exit_code != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double timed(const std::function<void()>& action) {
  sync();
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double sync_seconds() {
  const auto start = std::chrono::steady_clock::now();
  sync();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the progress events; they go nowhere.
class CountingEmitter : public corvane::Emitter {
 public:
  CountingEmitter() : Emitter([this](corvane::Event) { ++count_; }) {}
  std::uint64_t count() const { return count_; }
  void reset() { count_ = 0; }

 private:
  mutable std::atomic<std::uint64_t> count_{0};
};

CountingEmitter events;

void fail(const char* what, const corvane::Status& status) {
  if (!status) {
    std::fprintf(stderr, "%s failed: %s\n", what, status.error().c_str());
    std::exit(1);
  }
}

void ours(const std::string& from, const std::string& to) {
  // The depot was written just now: no wait for it to settle.
  fail("move_depot", corvane::move_depot(events, from, to, {.settle = {}}));
}

// The move as it was before it surveyed the depot and removed exactly what it copied: marker,
// rename or else copy each entry (copy_recursive given no callback: no progress, no event), then
// the whole source folder at once. Prices the survey, the progress and the checked removals.
void without_progress(const std::string& from, const std::string& to) {
  using corvane::platform::join_path;
  fail("create_directories", corvane::platform::create_directories(to));
  const std::string marker = join_path(to, corvane::kUnfinishedMoveMarker);
  fail("marker", corvane::platform::write_file_atomic(marker, from + "\n"));
  auto listing = corvane::platform::DirectoryListing::open(from);
  if (!listing) fail("listing", corvane::Error{listing.error()});
  for (;;) {
    auto name = listing.value().next();
    if (!name) fail("listing", corvane::Error{name.error()});
    if (!name.value()) break;
    const std::string source = join_path(from, *name.value());
    const std::string destination = join_path(to, *name.value());
    if (corvane::platform::rename_replacing(source, destination)) continue;
    fail("copy_recursive", corvane::copy_recursive(source, destination));
  }
  fail("flush", corvane::platform::flush_file_system(to));
  fail("marker", corvane::platform::remove_file(marker));
  static_cast<void>(corvane::platform::remove_tree(from));
}

void mv_tool(const std::string& from, const std::string& to) {
  shell("mkdir -p '" + to + "' && mv '" + from + "'/* '" + to + "'/ && rmdir '" + from + "'");
}

void cp_tool(const std::string& from, const std::string& to) {
  shell("cp -a '" + from + "'/. '" + to + "'/ && rm -rf '" + from + "'");
}

struct Side {
  const char* name;
  std::function<void(const std::string&, const std::string&)> move;
  double best = 1e300;
  double worst = 0;
  double sync_after = 0;  // the write-back left behind by the best run
};

// Best seconds of each side; each run starts with the next side, so none always goes first.
void compare(const Options& o, const std::string& source_root, const std::string& target_root,
             std::vector<Side>& sides) {
  const std::string depot = source_root + "/corvane-bench-depot";
  const std::string install = target_root + "/corvane-bench-install";
  for (int run = 0; run < o.runs; ++run) {
    for (std::size_t turn = 0; turn < sides.size(); ++turn) {
      Side& side = sides[(turn + static_cast<std::size_t>(run)) % sides.size()];
      fs::remove_all(install);
      fs::remove_all(depot);
      build_depot(depot, o);
      const double s = timed([&] { side.move(depot, install); });
      const double flush = sync_seconds();  // what the move left unwritten
      if (s < side.best) {
        side.best = s;
        side.sync_after = flush;
      }
      side.worst = std::max(side.worst, s);
      std::printf("  run %d %-17s %.3f s (then sync %.3f s)\n", run + 1, side.name, s, flush);
      std::fflush(stdout);
    }
  }
  fs::remove_all(install);
  fs::remove_all(depot);
}

// The move puts its copies on disk before it removes their sources; the tools leave that to
// the system. Each side is timed until its data is on disk: its run plus the sync after it.
void report(const char* name, const Side& ours_side, const Side& tool, double goal) {
  const double ours_on_disk = ours_side.best + ours_side.sync_after;
  const double tool_on_disk = tool.best + tool.sync_after;
  const double ratio = ours_on_disk / tool_on_disk;
  std::printf(
      "%s: ours %.3f s (+ sync %.3f s), %s %.3f s (+ sync %.3f s), ratio on disk %.3f "
      "(goal <= %.2f: %s)\n",
      name, ours_side.best, ours_side.sync_after, tool.name, tool.best, tool.sync_after, ratio,
      goal, ratio <= goal ? "met" : "missed");
}

// The spread between one side's runs: differences below it are noise.
void spread(const std::vector<Side>& sides) {
  std::printf("spread between runs:");
  for (const Side& side : sides)
    std::printf(" %s %+.1f %%;", side.name, (side.worst / side.best - 1) * 100);
  std::printf("\n");
}

// What the survey costs besides its few emits: a walk that sizes the depot (links followed,
// regular files' sizes summed), as move_depot's survey does before anything moves.
double size_walk_seconds(const std::string& root) {
  std::uint64_t bytes = 0;
  const double s = timed([&] {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      std::error_code size_ec;
      if (it->is_regular_file(size_ec)) bytes += it->file_size(size_ec);
    }
  });
  if (bytes == 0) std::printf("(the size walk found nothing)\n");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--help" || key == "-h" || i + 1 == argc) {
      std::printf(
          "usage: %s [--size-mib N (2048)] [--files N (20000)] [--runs N (2)]\n"
          "          [--disk DIR (temporary folder)] [--other DIR (/dev/shm)]\n"
          "Moves a generated depot within DIR and from OTHER (another file system) into DIR.\n",
          argv[0]);
      return key == "--help" || key == "-h" ? 0 : 2;
    }
    const std::string value = argv[i + 1];
    if (key == "--size-mib")
      o.size_mib = std::stoull(value);
    else if (key == "--files")
      o.files = std::stoi(value);
    else if (key == "--runs")
      o.runs = std::stoi(value);
    else if (key == "--disk")
      o.disk = value;
    else if (key == "--other")
      o.other = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  const std::uint64_t need = (o.size_mib << 20) + (o.size_mib << 20) / 10;
  std::printf("depot: %d files, %llu MiB; disk %s, other %s\n", o.files,
              static_cast<unsigned long long>(o.size_mib), o.disk.c_str(), o.other.c_str());

  if (free_bytes(o.disk) < need) {
    std::printf("not enough free space in %s (need %llu MiB)\n", o.disk.c_str(),
                static_cast<unsigned long long>(need >> 20));
    return 1;
  }
  std::printf("same file system (mv):\n");
  std::vector<Side> same{{"ours", ours}, {"mv", mv_tool}};
  compare(o, o.disk, o.disk, same);
  report("same file system", same[0], same[1], 1.10);

  if (same_file_system(o.disk, o.other) || free_bytes(o.other) < need) {
    std::printf("across file systems: skipped (%s is on the same file system or too small)\n",
                o.other.c_str());
    return 0;
  }
  std::printf("across file systems (cp -a && rm -rf; the move without progress):\n");
  std::uint64_t events_per_move = 0;
  std::vector<Side> across{{"ours (events)",
                            [&](const std::string& from, const std::string& to) {
                              events.reset();
                              ours(from, to);
                              events_per_move = events.count();
                            }},
                           {"cp -a && rm -rf", cp_tool},
                           {"without progress", without_progress}};
  compare(o, o.other, o.disk, across);
  report("across file systems", across[0], across[1], 1.00);
  spread(across);
  const double overhead = (across[0].best / across[2].best - 1) * 100;
  const double noise =
      std::max(across[0].worst / across[0].best, across[2].worst / across[2].best) * 100 - 100;
  std::printf(
      "progress events: %llu per move (250 ms apart at most); ours %.3f s against %.3f s for the "
      "same move without progress (copy_recursive with no callback, no size walk): overhead "
      "%+.2f %% (goal <= 2 %%: %s%s)\n",
      static_cast<unsigned long long>(events_per_move), across[0].best, across[2].best, overhead,
      overhead <= 2.0 ? "met" : "missed",
      o.runs > 1 && std::abs(overhead) < noise ? ", but within the spread between runs" : "");
  // The copy's flushes make the moves' times vary more than the goal; timed alone, the work
  // progress adds gives the overhead without that noise.
  const std::string depot = o.other + "/corvane-bench-depot";
  fs::remove_all(depot);
  build_depot(depot, o);
  double walk = 1e300;
  for (int i = 0; i < 3; ++i) walk = std::min(walk, size_walk_seconds(depot));
  fs::remove_all(depot);
  std::printf(
      "size walk alone (the work progress adds besides %llu emits): %.1f ms, %.2f %% of "
      "ours (goal <= 2 %%: %s)\n",
      static_cast<unsigned long long>(events_per_move), walk * 1000, walk / across[0].best * 100,
      walk / across[0].best <= 0.02 ? "met" : "missed");
  return 0;
}
