#pragma once
// Starting other programs. No command shell is ever involved: arguments reach the program as
// they are. Failures to start carry the system error text (message, then " (os error N)").
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "result.hpp"

namespace corvane::platform {

// Starts `program` (a path) with no arguments, in `working_dir`, with this program's
// environment, and keeps nothing of it: it lives on by itself and may outlive this program.
// On POSIX it runs in a session of its own and is never left as a zombie.
// The file is opened first (a missing file fails here) and `vet` looks at its bytes; an error
// from `vet` is answered as it is and nothing starts. On Windows the file stays open, with
// writes refused, until the program has started, so what was looked at is what runs.
Status start_detached(const std::string& program, const std::string& working_dir,
                      const std::function<Status(const ReadAt&)>& vet);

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
// discarded; its standard error is kept. A program named without a folder is looked up the
// system's usual way (on Windows: the calling program's folder first, then the system folders
// and PATH).
Result<StderrRun> run_capturing_stderr(const std::string& program,
                                       const std::vector<std::string>& args);

#ifndef _WIN32
// Runs `program` with `args` in `working_dir` with no input, its standard output and error
// merged into one stream in the order written, and hands over each line as it arrives,
// without its line end ("\n" or "\r\n"); a last line without a line end is handed over too.
Result<ExitStatus> run_streaming_lines(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& working_dir,
                                       const std::function<void(std::string_view)>& on_line);
#endif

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
