#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/error_text.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace corvane::platform {

namespace {

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// `path` from the current folder, so that it names the same file after a change of folder;
// nothing when the current folder cannot be read.
std::optional<std::string> absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return (here / path).string();
}

ExitStatus decode(int wait_status) {
  if (WIFSIGNALED(wait_status)) return {true, WTERMSIG(wait_status)};
  return {false, WEXITSTATUS(wait_status)};
}

Result<ExitStatus> wait_for(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return system_error();
  }
  return decode(st);
}

// The pieces of a posix_spawn call, released on every path.
class Spawn {
 public:
  Spawn() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    // The child starts with default signal handling and nothing blocked, whatever this
    // program (or a library in it) did to its own threads.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~Spawn() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }

  // Starts the program; `search` looks a bare name up in PATH.
  Result<pid_t> start(const std::string& program, const std::vector<std::string>& args,
                      bool search) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc =
        search ? posix_spawnp(&pid, program.c_str(), &actions_, &attr_, argv.data(), environ)
               : posix_spawn(&pid, program.c_str(), &actions_, &attr_, argv.data(), environ);
    if (rc != 0) return system_error(rc);
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// A pipe whose two ends close with this object; both are close-on-exec, so other programs
// started meanwhile by other threads never inherit them (dup2 in the child clears the flag).
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_quietly(read);
    close_quietly(write);
  }
  Status open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return system_error();
    read = fds[0];
    write = fds[1];
    return ok();
  }
  void close_write() {
    close_quietly(write);
    write = -1;
  }
};

// Reads until end of file; false when the read fails.
template <class F>
bool read_all(int fd, F&& on_bytes) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    on_bytes(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

}  // namespace

Status start_detached(const std::string& program, const std::string& working_dir,
                      const std::function<Status(const HeldFile&)>& vet) {
  {
    // Non-blocking so that a FIFO in place of the program cannot hang the caller.
    const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return system_error();
    Status vetted = vet ? vet(HeldFile{program, fd, native_reader(fd)}) : ok();
    ::close(fd);
    if (!vetted) return vetted;
  }

  // A double fork: the middle process puts itself in a new session, starts the program and
  // exits at once, so we reap it now and the program is adopted by init (no zombie, nothing to
  // wait for later). Everything the children use is prepared before the fork, since only
  // async-signal-safe calls are allowed after it in a threaded program.
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const char* dir = working_dir.c_str();
  // The program's start failure travels back through a close-on-exec pipe: an errno value, or
  // end of file once exec has succeeded.
  Pipe report;
  if (Status s = report.open(); !s) return s;

  const pid_t middle = ::fork();
  if (middle < 0) return system_error();
  if (middle == 0) {
    ::close(report.read);
    int code = 0;
    if (::setsid() < 0) {
      code = errno;
    } else {
      const pid_t child = ::fork();
      if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        // Descriptors this program opened without close-on-exec stay with it.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (::chdir(dir) == 0) ::execve(argv[0], argv, environ);
        code = errno;
        [[maybe_unused]] auto w = ::write(report.write, &code, sizeof code);
        ::_exit(127);
      }
      if (child > 0) ::_exit(0);
      code = errno;
    }
    [[maybe_unused]] auto w = ::write(report.write, &code, sizeof code);
    ::_exit(127);
  }

  report.close_write();
  int code = 0;
  std::size_t got = 0;
  read_all(report.read, [&](std::string_view bytes) {
    for (char c : bytes)
      if (got < sizeof code) reinterpret_cast<char*>(&code)[got++] = c;
  });
  if (auto waited = wait_for(middle); !waited) return waited.failure();
  if (got == sizeof code) return system_error(code);
  return ok();
}

Result<StderrRun> run_capturing_stderr(const std::string& program,
                                       const std::vector<std::string>& args) {
  Pipe err;
  if (Status s = err.open(); !s) return s.failure();
  Spawn spawn;
  posix_spawn_file_actions_addopen(spawn.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(spawn.actions(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(spawn.actions(), err.write, 2);
  auto pid = spawn.start(program, args, true);
  if (!pid) return pid.failure();
  err.close_write();

  StderrRun run;
  const bool read_ok =
      read_all(err.read, [&](std::string_view bytes) { run.stderr_bytes.append(bytes); });
  const int read_errno = errno;
  auto status = wait_for(pid.value());
  if (!status) return status.failure();
  if (!read_ok) return system_error(read_errno);
  run.status = status.value();
  return run;
}

Result<ExitStatus> run_streaming_lines(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& working_dir,
                                       const std::function<void(std::string_view)>& on_line) {
  Pipe out;
  if (Status s = out.open(); !s) return s.failure();
  Spawn spawn;
  posix_spawn_file_actions_addopen(spawn.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(spawn.actions(), out.write, 1);
  posix_spawn_file_actions_adddup2(spawn.actions(), out.write, 2);
  // Found here, before the change of folder: a search or a relative name would otherwise be
  // resolved in `working_dir`, and a file of that name there would run instead.
  const std::optional<std::string> found =
      program.find('/') == std::string::npos ? find_program(program) : absolute(program);
  if (!found) return system_error(ENOENT);
  posix_spawn_file_actions_addchdir_np(spawn.actions(), working_dir.c_str());
  auto pid = spawn.start(*found, args, false);
  if (!pid) return pid.failure();
  out.close_write();

  LineSplitter lines(on_line);
  const bool read_ok = read_all(out.read, [&](std::string_view bytes) { lines.feed(bytes); });
  const int read_errno = errno;
  lines.finish();
  auto status = wait_for(pid.value());
  if (!status) return status;
  if (!read_ok) return system_error(read_errno);
  return status;
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  for (;;) {
    const std::size_t colon = rest.find(':');
    // An empty element is the current folder, as for execvp.
    const std::string folder(rest.substr(0, colon));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      if (auto found = absolute(candidate)) return found;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace corvane::platform
