// Depot move benchmark, not a test: prints figures, asserts nothing.
//   cmake --build BUILD --target corvane_depot_move_bench
//   BUILD/tests/bench/corvane_depot_move_bench [--size-mib N] [--files N] [--runs N]
//                                              [--disk DIR] [--other DIR]
// Builds a synthetic depot (nested folders, N files, N MiB in all) and moves it with
// install_downloaded_depot and with the shell's tools, in the same run:
//   same file system:    ours (DIR/depot -> DIR/install)      against  mv DIR/depot/* DIR/install/
//   across file systems: ours (OTHER/depot -> DIR/install)    against  cp -a ... && rm -rf ...
// Each measure is the best of --runs, the two sides alternating. Everything is synced to disk
// before each timed move, so one run's write-back does not slow the next.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "steam_locate.hpp"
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

void ours(const std::string& from, const std::string& to) {
  const corvane::Status moved = corvane::install_downloaded_depot(from, to);
  if (!moved) {
    std::fprintf(stderr, "install_downloaded_depot failed: %s\n", moved.error().c_str());
    std::exit(1);
  }
}

// Best seconds of ours and of the tool, alternating which goes first.
std::pair<double, double> compare(const Options& o, const std::string& source_root,
                                  const std::string& target_root,
                                  const std::function<void(std::string, std::string)>& tool) {
  const std::string depot = source_root + "/corvane-bench-depot";
  const std::string install = target_root + "/corvane-bench-install";
  double best_ours = 1e300, best_tool = 1e300;
  for (int run = 0; run < o.runs; ++run) {
    for (int side = 0; side < 2; ++side) {
      const bool ours_now = (side == 0) == (run % 2 == 0);
      fs::remove_all(install);
      fs::remove_all(depot);
      build_depot(depot, o);
      const double s =
          ours_now ? timed([&] { ours(depot, install); }) : timed([&] { tool(depot, install); });
      (ours_now ? best_ours : best_tool) = std::min(ours_now ? best_ours : best_tool, s);
      std::printf("  run %d %-5s %.3f s\n", run + 1, ours_now ? "ours" : "tool", s);
      std::fflush(stdout);
    }
  }
  fs::remove_all(install);
  fs::remove_all(depot);
  return {best_ours, best_tool};
}

void report(const char* name, std::pair<double, double> t, double goal) {
  const double ratio = t.first / t.second;
  std::printf("%s: ours %.3f s, tool %.3f s, ratio %.3f (goal <= %.2f: %s)\n", name, t.first,
              t.second, ratio, goal, ratio <= goal ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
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
  const auto same = compare(o, o.disk, o.disk, [](const std::string& from, const std::string& to) {
    shell("mkdir -p '" + to + "' && mv '" + from + "'/* '" + to + "'/ && rmdir '" + from + "'");
  });
  report("same file system", same, 1.10);

  if (same_file_system(o.disk, o.other) || free_bytes(o.other) < need) {
    std::printf("across file systems: skipped (%s is on the same file system or too small)\n",
                o.other.c_str());
    return 0;
  }
  std::printf("across file systems (cp -a && rm -rf):\n");
  const auto across =
      compare(o, o.other, o.disk, [](const std::string& from, const std::string& to) {
        shell("cp -a '" + from + "'/. '" + to + "'/ && rm -rf '" + from + "'");
      });
  report("across file systems", across, 1.05);
  return 0;
}
