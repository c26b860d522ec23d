#include "executor.hpp"

#include <cstdio>
#include <exception>

namespace corvane {

Executor::Executor(Deliver deliver, Runner runner)
    : deliver_(std::move(deliver)), runner_(std::move(runner)) {
  serial_thread_ = std::thread([this] { serial_loop(); });
}

Executor::~Executor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  serial_thread_.join();
  for (std::thread& t : workers_) t.join();
}

void Executor::QueueEmitter::emit(std::string_view event, std::string payload_json) const {
  owner_.deliver(Event{std::string(event), std::move(payload_json)});
}

void Executor::deliver(Delivery d) {
  std::lock_guard lock(deliver_mutex_);
  deliver_(std::move(d));
}

void Executor::run(std::uint64_t call_id, const std::string& name, const Json& args) {
  // A command that throws fails its own call only; the program and the other calls go on.
  Result<Json> r = Error{"command " + name + " failed"};
  try {
    r = runner_(name, args, emitter_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane: command %s threw: %s\n", name.c_str(), e.what());
    r = Error{e.what()};
  } catch (...) {
    std::fprintf(stderr, "corvane: command %s threw\n", name.c_str());
  }
  deliver(r ? Answer{call_id, true, to_json_text(r.value())} : Answer{call_id, false, r.error()});
}

void Executor::submit(std::uint64_t call_id, std::string name, Json args) {
  const Command* c = find_command(name);
  Job job = [this, call_id, name = std::move(name), args = std::move(args)] {
    run(call_id, name, args);
  };
  std::lock_guard lock(mutex_);
  if (c && c->runs == Runs::Task) {
    pool_jobs_.push_back(std::move(job));
    // Tasks may wait on each other (a download waits for its progress forwarder), so the pool
    // grows instead of queueing behind busy workers.
    if (idle_workers_ < pool_jobs_.size()) workers_.emplace_back([this] { pool_loop(); });
  } else {
    serial_jobs_.push_back(std::move(job));  // unknown names are refused in arrival order too
  }
  wake_.notify_all();
}

void Executor::serial_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !serial_jobs_.empty(); });
    if (serial_jobs_.empty()) return;
    Job job = std::move(serial_jobs_.front());
    serial_jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

void Executor::pool_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_workers_;
    wake_.wait(lock, [this] { return stopping_ || !pool_jobs_.empty(); });
    --idle_workers_;
    if (pool_jobs_.empty()) return;
    Job job = std::move(pool_jobs_.front());
    pool_jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace corvane
