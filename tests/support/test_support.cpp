/*
 * Portable halves of the shared test helpers: scratch folders with random names, whole-file reads
 * and writes, ageing a tree's timestamps, and invoke, which runs CORVANE_INVOKE through the
 * platform's run_process.
 */
#include "support/test_support.hpp"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace corvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  // create_directory returns false when the name is taken, so another number is drawn until one is
  // new.
  for (;;) {
    path_ = fs::temp_directory_path() / ("corvane-test-" + std::to_string(rd()));
    if (fs::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::str(const std::string& relative) const {
  fs::path p = relative.empty() ? path_ : path_ / fs::u8path(relative);
  // Turns '/' in relative into the platform separator: str("a/b") gives ...\a\b on Windows.
  p.make_preferred();
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void age_tree(const fs::path& root) {
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && !e.is_symlink()) fs::last_write_time(e.path(), then);
  }
}

ProcessResult invoke(const std::string& name, const std::string& args_json) {
  return run_process(CORVANE_INVOKE, {name, args_json});
}

}  // namespace corvane::test
