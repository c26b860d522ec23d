/*
 * Turns submitted calls into jobs on two queues that share one mutex and one condition variable:
 * one thread drains the serial queue, and pool_threads threads drain the task queue. Each job runs
 * its command with an Emitter bound to the call's page, then sends the answer. Events and answers
 * both pass through send, whose own mutex keeps the sink to one message at a time. Destruction
 * sets stopping_, lets the queues drain and joins every thread.
 */
#include "executor.hpp"

#include <cstdio>
#include <exception>

namespace corvane {

OrderedJson answer_message(std::uint64_t id, const Result<Json>& result) {
  return {{"answer", id},
          {"ok", result.ok()},
          {"value", result ? OrderedJson(result.value()) : OrderedJson(result.error())}};
}

OrderedJson event_message(Event event) {
  return {{"event", std::move(event.name)}, {"payload", std::move(event.payload)}};
}

Executor::Executor(Sink sink, std::size_t pool_threads) : sink_(std::move(sink)) {
  threads_.emplace_back([this] { worker_loop(serial_jobs_); });
  for (std::size_t i = 0; i < pool_threads; ++i)
    threads_.emplace_back([this] { worker_loop(pool_jobs_); });
}

Executor::~Executor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Executor::send(const std::string& page, OrderedJson message) {
  std::lock_guard lock(sink_mutex_);
  sink_(page, std::move(message));
}

void Executor::run(const CallRef& call, const Command& command, const Json& args) {
  const Emitter app([this, page = call.page](Event e) { send(page, event_message(std::move(e))); });
  // A command that throws fails its own call only; the program and the other calls go on.
  Result<Json> r = Error{"command " + std::string(command.name) + " failed"};
  try {
    r = command.call(args, app);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane: command %.*s threw: %s\n", static_cast<int>(command.name.size()),
                 command.name.data(), e.what());
    r = Error{e.what()};
  } catch (...) {
    std::fprintf(stderr, "corvane: command %.*s threw\n", static_cast<int>(command.name.size()),
                 command.name.data());
  }
  send(call.page, answer_message(call.id, r));
}

void Executor::submit(CallRef call, const Command& command, Json args) {
  // The command is captured by reference, which is why it must outlive the job, while call and
  // args are moved in; any Runs value other than Task, UiThread included, goes to the serial
  // queue.
  Job job = [this, call = std::move(call), &command, args = std::move(args)] {
    run(call, command, args);
  };
  {
    std::lock_guard lock(mutex_);
    (command.runs == Runs::Task ? pool_jobs_ : serial_jobs_).push_back(std::move(job));
  }
  wake_.notify_all();
}

void Executor::worker_loop(std::deque<Job>& jobs) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs.empty(); });
    // Reached empty only once stopping_ is set, so jobs queued before destruction still run.
    if (jobs.empty()) return;
    Job job = std::move(jobs.front());
    jobs.pop_front();
    // Unlocked while the job runs, so that submit and the other workers are not blocked by it.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace corvane
