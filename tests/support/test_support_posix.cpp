// The POSIX side of the tests' helpers: processes through posix_spawn, threads from /proc.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/test_support.hpp"

// The environment handed to every spawned child, so it inherits this process's variables.
extern char** environ;

namespace corvane::test {

namespace fs = std::filesystem;

std::string helper_program(const std::string& name) {
  // Resolves the running test binary through /proc, so helpers are found beside it whatever the
  // current folder.
  const auto u8 = (fs::read_symlink("/proc/self/exe").parent_path() / name).u8string();
  return std::string(u8.begin(), u8.end());
}

const int kMissingFolder = ENOENT;

// POSIX messages are compared whole; the Windows code is ignored here.
bool is_system_error(const std::string& text, std::string_view posix_text, int) {
  return text == posix_text;
}

std::size_t thread_count() {
  // Each thread of this process is one entry under /proc/self/task.
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

namespace {

// Starts `program` with `args` and the file actions given, which it then frees; 0 or an errno.
int spawn(const std::string& program, const std::vector<std::string>& args,
          posix_spawn_file_actions_t& actions, pid_t& pid) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The actions are destroyed here on success and failure alike, so callers never free them.
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_dir) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, and the child gets no copy of the read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  pid_t pid;
  const int rc = spawn(program, args, actions, pid);
  // The parent's write end must be closed before reading, or read would never see end-of-file
  // while this copy stays open.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1 rather than an exit code.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

Child::Child(const std::string& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both outputs go to /dev/null, so an unread pipe can never block the child.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = spawn(program, args, actions, pid);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  handle_ = pid;
}

Child::~Child() { kill(); }

bool Child::running() {
  if (done_) return false;
  int status = 0;
  // WNOHANG gives 0 while the child runs. Once it has ended it is reaped here, and done_ keeps
  // later calls from waiting on a reaped pid.
  done_ = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG) != 0;
  return !done_;
}

bool Child::kill() {
  if (done_) return false;
  ::kill(static_cast<pid_t>(handle_), SIGKILL);
  int status = 0;
  waitpid(static_cast<pid_t>(handle_), &status, 0);
  done_ = true;
  // True only when the child died of SIGKILL. A child that had already exited, but was not yet
  // reaped, gives false.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool Child::pause() {
  if (done_) return false;
  ::kill(static_cast<pid_t>(handle_), SIGSTOP);
  // Stopped once waitpid says so, and from then on it runs no further; or it had ended.
  int status = 0;
  // WUNTRACED makes waitpid report a stop as well as an exit. If it reports an exit instead, the
  // child is reaped and marked done.
  if (waitpid(static_cast<pid_t>(handle_), &status, WUNTRACED) < 0) return false;
  done_ = !WIFSTOPPED(status);
  return !done_;
}

void Child::resume() { ::kill(static_cast<pid_t>(handle_), SIGCONT); }

}  // namespace corvane::test
