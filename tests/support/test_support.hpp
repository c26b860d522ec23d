#pragma once
// Small helpers shared by the tests: temporary folders, whole files, and running a program.
#include <filesystem>
#include <string>
#include <vector>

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
// Runs `program` with `args` (no shell involved) and waits for it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args);

#ifdef _WIN32
// A path as Windows names it. Paths from the build system are the build machine's: under Wine a
// Unix path (`/work/...`) becomes its DOS name (`Z:\work\...`); other paths are kept.
std::wstring windows_path(const std::string& path);
#endif

// corvane-invoke NAME ARGS-JSON, as a separate process.
ProcessResult invoke(const std::string& name, const std::string& args_json = "{}");

}  // namespace corvane::test
