// Download benchmark, not a test: prints figures, asserts nothing.
//   cmake --build BUILD --target corvane_download_bench && BUILD/tests/bench/corvane_download_bench
// Starts the fixture server, then for a 16 MiB and a 512 MiB body downloads the installer
// address with the program's own download (progress events included, counted and dropped) and
// with `curl -o`, each in a child process, and prints the best throughput of a few runs and
// the child's peak resident memory.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bootstrapper_download.hpp"
#include "fixtures/fixture_server.hpp"

namespace {

struct Run {
  double seconds;
  long peak_rss_kib;
};

class CountingEmitter : public corvane::Emitter {
 public:
  CountingEmitter()
      : Emitter([this](corvane::Event e) {
          events_.fetch_add(1);
          bytes_.fetch_add(static_cast<long>(corvane::to_json_text(e.payload).size()));
        }) {}
  mutable std::atomic<long> events_{0};
  mutable std::atomic<long> bytes_{0};
};

// Runs argv in a child and reports its wall time and peak RSS.
Run run_child(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child %s failed\n", args[0].c_str());
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

int download_once(const std::string& url, const std::string& dest) {
  CountingEmitter app;
  const corvane::Status s = corvane::download_with_progress(app, url, dest);
  if (!s) {
    std::fprintf(stderr, "download failed: %s\n", s.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "  (%ld events)\n", app.events_.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--one") == 0) return download_once(argv[2], argv[3]);

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string dest = (folder / "Bootstrapper Setup.exe").string();

  corvane::test::FixtureServer server;
  const int rounds = 5;
  std::vector<Run> ours_by_size;
  std::printf("%-8s %-6s %10s %10s %12s\n", "body", "client", "MB/s", "ratio", "peak RSS");
  for (const long mib : {16L, 512L}) {
    const std::string url = server.url(std::string(corvane::kBootstrapperDownloadPath) +
                                       "?chunk=1048576&size=" + std::to_string(mib << 20));
    Run ours{1e9, 0};
    Run curl{1e9, 0};
    for (int i = 0; i < rounds; ++i) {
      const Run o = run_child({self, "--one", url, dest});
      std::filesystem::remove(dest);
      const Run c = run_child({"curl", "-s", "-o", dest, url});
      std::filesystem::remove(dest);
      ours = {std::min(ours.seconds, o.seconds), std::max(ours.peak_rss_kib, o.peak_rss_kib)};
      curl = {std::min(curl.seconds, c.seconds), std::max(curl.peak_rss_kib, c.peak_rss_kib)};
    }
    const double ours_rate = static_cast<double>(mib) * 1.048576 / ours.seconds;
    const double curl_rate = static_cast<double>(mib) * 1.048576 / curl.seconds;
    std::printf("%4ld MiB  %-6s %10.1f %10.2f %9ld KiB\n", mib, "ours", ours_rate,
                ours_rate / curl_rate, ours.peak_rss_kib);
    std::printf("%4ld MiB  %-6s %10.1f %10s %9ld KiB\n", mib, "curl", curl_rate, "",
                curl.peak_rss_kib);
    ours_by_size.push_back(ours);
  }
  std::printf("peak RSS growth 16 MiB -> 512 MiB (ours): %ld KiB\n",
              ours_by_size[1].peak_rss_kib - ours_by_size[0].peak_rss_kib);
  std::filesystem::remove_all(folder);
  return 0;
}
