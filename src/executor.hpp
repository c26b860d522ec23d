#pragma once
// Runs page calls off the host's event loop: serial commands one at a time in arrival order on
// the serial worker, task commands on a pool of a fixed number of threads (further tasks wait in
// its queue, in order). Every answer and event goes to one sink, one at a time, in the order in
// which they were produced, as the message the page receives.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"

namespace corvane {

// A call as the page numbered it: its page load, and its id within that load.
struct CallRef {
  std::string page;
  std::uint64_t id = 0;
};

// The messages the page receives: {"answer": id, "ok", "value"} and {"event", "payload"}.
OrderedJson answer_message(std::uint64_t id, const Result<Json>& result);
OrderedJson event_message(Event event);

class Executor {
 public:
  // Enough for the long work the page starts (one at a time) beside short tasks.
  static constexpr std::size_t kPoolThreads = 4;
  using Sink = std::function<void(const std::string& page, OrderedJson message)>;
  explicit Executor(Sink sink, std::size_t pool_threads = kPoolThreads);
  ~Executor();  // waits for the work under way
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // `command` must outlive the call (it is an entry of a table).
  void submit(CallRef call, const Command& command, Json args);

 private:
  using Job = std::function<void()>;
  void send(const std::string& page, OrderedJson message);
  void run(const CallRef& call, const Command& command, const Json& args);
  void worker_loop(std::deque<Job>& jobs);

  Sink sink_;
  std::mutex sink_mutex_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<Job> serial_jobs_;
  std::deque<Job> pool_jobs_;
  std::vector<std::thread> threads_;
};

}  // namespace corvane
