#pragma once
// Small helpers shared by the tests: temporary folders, whole files, and running a program.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "events.hpp"

namespace corvane::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The folder's path as UTF-8 text, joined with `relative` when given.
  std::string str(const std::string& relative = {}) const;

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

struct ProcessResult {
  int exit_code;
  std::string out;  // standard output
};
// Runs `program` with `args` (no shell involved) and waits for it, in `working_dir` when given.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_dir = {});

#ifdef _WIN32
// A path as Windows names it. Paths from the build system are the build machine's: under Wine a
// Unix path (`/work/...`) becomes its DOS name (`Z:\work\...`); other paths are kept.
std::wstring windows_path(const std::string& path);
// The Unix path of a path under Wine; nothing on Windows itself.
std::optional<std::string> unix_path(const std::filesystem::path& path);
#endif

// A helper program built beside the test program ("line_writer" names line_writer.exe on Windows).
std::string helper_program(const std::string& name);

// The system's error code for a path whose folder is missing: ENOENT, or ERROR_PATH_NOT_FOUND.
extern const int kMissingFolder;
// Whether `text` is the system's error for a fault: `posix_text` itself on POSIX; on Windows,
// whose words differ between versions (and Wine), any message ending in `windows_code`.
bool is_system_error(const std::string& text, std::string_view posix_text, int windows_code);

// Sets the modification time of every file below `root` an hour back, as a depot that Steam
// finished writing a while ago.
void age_tree(const std::filesystem::path& root);

// The threads this process has now.
std::size_t thread_count();

// corvane-invoke NAME ARGS-JSON, as a separate process.
ProcessResult invoke(const std::string& name, const std::string& args_json = "{}");

// A program left running (its output discarded) until the test kills it, as a crash would.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args);
  ~Child();  // kills it if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running();
  // Ends it at once, with no chance to clean up, and waits for it; false when it had already
  // ended by itself.
  bool kill();
  // Stops it where it is, holding all it holds, until resume(): a slow process, at will.
  // False when it had already ended by itself.
  bool pause();
  void resume();

 private:
  std::intptr_t handle_ = 0;  // process id, or the process handle on Windows
  bool done_ = false;
};

// corvane-invoke NAME ARGS-JSON, left running.
inline Child invoke_in_background(const std::string& name, const std::string& args_json) {
  return Child(CORVANE_INVOKE, {name, args_json});
}

// Keeps every event emitted, from any thread, in order; `delay` stands for a slow event system.
// `before_each` (when set) runs on the emitting thread before the event is kept: a test acts
// there at a chosen moment of the work, which waits for it.
class RecordingEmitter : public Emitter {
 public:
  using Hook = std::function<void(std::string_view event, const OrderedJson& payload)>;
  explicit RecordingEmitter(std::chrono::microseconds delay = {}, Hook before_each = {})
      : Emitter([this](Event e) { keep(std::move(e)); }),
        delay_(delay),
        before_each_(std::move(before_each)) {}
  explicit RecordingEmitter(Hook before_each) : RecordingEmitter({}, std::move(before_each)) {}
  RecordingEmitter(const RecordingEmitter&) = delete;
  RecordingEmitter& operator=(const RecordingEmitter&) = delete;
  std::vector<std::pair<std::string, OrderedJson>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void keep(Event e) const {
    std::this_thread::sleep_for(delay_);
    if (before_each_) before_each_(e.name, e.payload);
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::move(e.name), std::move(e.payload));
  }

  std::chrono::microseconds delay_;
  Hook before_each_;
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, OrderedJson>> events_;
};

}  // namespace corvane::test
