#pragma once
// Runs page calls: dispatch commands one at a time in arrival order on one thread, task commands
// on a worker pool. Every answer and event goes to one delivery callback, one at a time, in the
// order in which they were produced; the host hands them on to its main loop from there.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "commands.hpp"
#include "events.hpp"
#include "json_read.hpp"

namespace corvane {

struct Answer {
  std::uint64_t call_id;
  bool ok;
  std::string value;  // compact JSON text when ok, else the bare error text
};
struct Event {
  std::string name;
  std::string payload;  // compact JSON text
};
using Delivery = std::variant<Answer, Event>;

class Executor {
 public:
  using Deliver = std::function<void(Delivery)>;
  // What runs one call: the command table, or a stand-in in tests.
  using Runner =
      std::function<Result<Json>(std::string_view name, const Json& args, const Emitter& app)>;
  explicit Executor(Deliver deliver, Runner runner = run_command);
  ~Executor();  // waits for the work under way
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  void submit(std::uint64_t call_id, std::string name, Json args);
  const Emitter& emitter() const { return emitter_; }

 private:
  using Job = std::function<void()>;
  class QueueEmitter : public Emitter {
   public:
    explicit QueueEmitter(Executor& owner) : owner_(owner) {}
    void emit(std::string_view event, std::string payload_json) const override;

   private:
    Executor& owner_;
  };

  void deliver(Delivery d);
  void run(std::uint64_t call_id, const std::string& name, const Json& args);
  void serial_loop();
  void pool_loop();

  Deliver deliver_;
  Runner runner_;
  std::mutex deliver_mutex_;
  QueueEmitter emitter_{*this};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<Job> serial_jobs_;
  std::deque<Job> pool_jobs_;
  std::size_t idle_workers_ = 0;
  std::thread serial_thread_;
  std::vector<std::thread> workers_;
};

}  // namespace corvane
