#pragma once
// Starting other programs. No command shell is ever involved: arguments reach the program as
// they are. Failures to start carry the system error text (message, then " (os error N)").
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "result.hpp"

namespace corvane::platform {

// A program file that start_detached holds open while it is vetted.
struct HeldFile {
  const std::string& path;
  std::intptr_t native;  // the system's handle on it: a file descriptor, a HANDLE
  ReadAt read_at;
};

// Starts `program` (a path) with no arguments, in `working_dir`, with this program's
// environment, and keeps nothing of it: it lives on by itself and may outlive this program.
// On POSIX it runs in a session of its own and is never left as a zombie. On Windows it is
// handed to the shell as Explorer opens a program (ShellExecuteExW, "open"): one whose manifest
// asks for administrator rights gets the system's consent prompt, and one carrying a download
// mark the system's own checks; a refused prompt fails with the system's text.
// The file is opened first (a missing file fails here) and `vet` looks at it; an error from
// `vet` is answered as it is and nothing starts. On Windows the file stays open, with writes
// refused, until the program has started, so what was looked at is what runs.
Status start_detached(const std::string& program, const std::string& working_dir,
                      const std::function<Status(const HeldFile&)>& vet);

// How a waited-for program ended.
struct ExitStatus {
  bool signaled = false;  // POSIX only: ended by a signal
  int code = 0;           // the exit code, or the signal number when `signaled`
};

struct StderrRun {
  ExitStatus status;
  std::string stderr_bytes;  // exactly as written
};
// Runs `program` with `args` and waits for it, with no input and its standard output
// discarded; its standard error is kept. On POSIX a program named without a folder is looked up
// in PATH (as execvp does). On Windows `program` is a full path and is never searched for: the
// system's search looks in this program's own folder and the current one first, where a
// download folder may hold a program of that name; any other name is refused (error 161).
Result<StderrRun> run_capturing_stderr(const std::string& program,
                                       const std::vector<std::string>& args);

// Runs `program` with `args` in `working_dir` with no input, its standard output and error
// merged into one stream in the order written, and hands over each line as it arrives, without
// its line end ("\n" or "\r\n") and with its bytes as the program wrote them; a last line
// without a line end is handed over too. `program` is found as by run_capturing_stderr; on
// POSIX that happens before the change into `working_dir`, whose files are never taken for it.
// Returns once the program has ended and its output has all been read. On Windows no console
// window is made for the program.
Result<ExitStatus> run_streaming_lines(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& working_dir,
                                       const std::function<void(std::string_view)>& on_line);

// Where a program named without a folder would be found in PATH (on Windows with ".exe" added),
// as an absolute path, or nothing when it is not there. Only PATH is searched (on Windows, not
// this program's own folder nor the current one unless PATH names them).
std::optional<std::string> find_program(const std::string& name);

// Cuts a byte stream into lines as run_streaming_lines hands them over: `feed` the bytes as they
// arrive, then `finish` hands over a last line that had no line end.
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(std::string_view)> on_line)
      : on_line_(std::move(on_line)) {}

  void feed(std::string_view bytes) {
    // What was kept from before holds no line end: only the new bytes are searched.
    std::size_t nl = pending_.size();
    pending_.append(bytes);
    std::size_t start = 0;
    while ((nl = pending_.find('\n', nl)) != std::string::npos) {
      hand_over(std::string_view(pending_).substr(start, nl - start));
      start = ++nl;
    }
    pending_.erase(0, start);
  }

  void finish() {
    if (!pending_.empty()) hand_over(pending_);
    pending_.clear();
  }

 private:
  void hand_over(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    on_line_(line);
  }

  std::function<void(std::string_view)> on_line_;
  std::string pending_;
};

// One argument quoted for a Windows command line so that CommandLineToArgvW and the C
// runtime read it back unchanged: left bare when it has no blank, tab, line feed, vertical
// tab or double quote (and is not empty), otherwise enclosed in double quotes, with the
// backslashes before a quote or before the closing quote doubled and each quote escaped.
inline std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

// A whole command line: each argument quoted as above, separated by single blanks.
inline std::string windows_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    line += quote_windows_argument(a);
  }
  return line;
}

}  // namespace corvane::platform
