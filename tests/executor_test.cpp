#include "executor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <set>

#include "command_args.hpp"

namespace corvane {
namespace {

// Stand-in commands: what a test needs a call to do, on the executor's threads.
std::shared_future<void> g_release;
// echo requires the key "text"; a call without it is refused before echo runs, with the refusal
// text that the first test expects for id 3.
std::string echo(std::string text) { return text; }
bool throws_bad_alloc() { throw std::bad_alloc(); }
// A thrown value that is not a std::exception has no text of its own, so its answer is "command
// throws_int failed".
bool throws_int() { throw 42; }
std::mutex g_started_mutex;
std::condition_variable g_task_started;
std::set<std::uint32_t> g_started;
// Holds a pool thread until g_release is ready, so g_release must already hold the test's future
// when a waits call is submitted.
Status waits(std::uint32_t n) {
  {
    std::lock_guard lock(g_started_mutex);
    g_started.insert(n);
  }
  g_task_started.notify_all();
  g_release.wait();
  return ok();
}
// Each emit goes to the calling page before the command's answer.
Status emits_twice(const Emitter& app) {
  app.emit(LinuxBootstrapperOutput{"one"});
  app.emit(LinuxBootstrapperOutput{"two"});
  return ok();
}

const std::vector<Command>& test_table() {
  using enum Runs;
  static const std::vector<Command> table = {
      command<echo>("echo", Serial, "text"),
      command<throws_bad_alloc>("throws_bad_alloc", Serial),
      command<throws_int>("throws_int", Task),
      command<waits>("waits", Task, "n"),
      command<emits_twice>("emits_twice", Task),
  };
  return table;
}
// Dereferences the lookup result, so the name must be in test_table.
const Command& cmd(std::string_view name) { return *find_entry(test_table(), name); }

// Every message the executor sends, in order; `until` is how many to wait for.
struct Sent {
  std::mutex m;
  std::vector<std::pair<std::string, Json>> messages;
  std::promise<void> enough;
  std::size_t until = 0;
  // The lambda captures this and runs on executor threads, so Sent must outlive the executor; each
  // test destroys its executor in an inner scope first.
  Executor::Sink sink() {
    return [this](const std::string& page, OrderedJson message) {
      std::lock_guard lock(m);
      messages.emplace_back(page, std::move(message));
      // Fires exactly when the count reaches until; a second set_value on the same promise would
      // throw, so the third test swaps in a new promise before raising until.
      if (messages.size() == until) enough.set_value();
    };
  }
  void wait() {
    ASSERT_EQ(enough.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
};

Json answer(std::uint64_t id, bool ok, Json value) {
  return Json{{"answer", id}, {"ok", ok}, {"value", std::move(value)}};
}

// Only four messages are awaited, yet five are expected afterwards, so the executor's destruction
// must let call 5 finish and send its answer.
TEST(Executor, AnswersSerialCallsInArrivalOrderAndATaskThatThrowsFailsItsOwnCallOnly) {
  Sent sent;
  sent.until = 4;
  {
    Executor executor(sent.sink());
    executor.submit({"p", 1}, cmd("echo"), Json{{"text", "a"}});
    executor.submit({"p", 2}, cmd("throws_bad_alloc"), Json::object());
    executor.submit({"p", 3}, cmd("echo"), Json::object());
    executor.submit({"q", 4}, cmd("echo"), Json{{"text", "b"}});
    sent.wait();
    executor.submit({"q", 5}, cmd("throws_int"), Json::object());
  }
  const std::vector<std::pair<std::string, Json>> expected = {
      {"p", answer(1, true, "a")},
      {"p", answer(2, false, std::bad_alloc().what())},
      {"p", answer(3, false,
                   "invalid args `text` for command `echo`: command echo missing required key "
                   "text")},
      {"q", answer(4, true, "b")},
      {"q", answer(5, false, "command throws_int failed")},
  };
  EXPECT_EQ(sent.messages, expected);
}

TEST(Executor, ATaskSendsItsEventsBeforeItsAnswerToItsOwnPage) {
  Sent sent;
  sent.until = 3;
  {
    Executor executor(sent.sink());
    executor.submit({"p", 7}, cmd("emits_twice"), Json::object());
    sent.wait();
  }
  const std::vector<std::pair<std::string, Json>> expected = {
      {"p", Json{{"event", "linux-bootstrapper-output"}, {"payload", {{"line", "one"}}}}},
      {"p", Json{{"event", "linux-bootstrapper-output"}, {"payload", {{"line", "two"}}}}},
      {"p", answer(7, true, nullptr)},
  };
  EXPECT_EQ(sent.messages, expected);
}

// A download or a move runs for minutes; the page's other calls go on being answered meanwhile,
// and tasks beyond the pool's threads wait in its queue, taken in order.
TEST(Executor, WaitingTasksDoNotHoldSerialCallsAndStartInOrder) {
  std::promise<void> release;
  g_release = release.get_future().share();
  g_started.clear();
  // kTasks is three times the pool size, so two thirds of the tasks must wait in the queue.
  constexpr std::uint64_t kTasks = 3 * Executor::kPoolThreads, kSerial = 10;
  Sent sent;
  sent.until = kSerial;
  {
    Executor executor(sent.sink());
    for (std::uint64_t id = 1; id <= kTasks; ++id)
      executor.submit({"p", id}, cmd("waits"), Json{{"n", id}});
    for (std::uint64_t id = kTasks + 1; id <= kTasks + kSerial; ++id)
      executor.submit({"p", id}, cmd("echo"), Json{{"text", "x"}});
    sent.wait();  // every serial call, while every task still waits
    {
      // Once the pool's threads all wait, no other task can start.
      std::unique_lock lock(g_started_mutex);
      // Returns once every pool thread has started a waits call and blocked.
      g_task_started.wait(lock, [] { return g_started.size() >= Executor::kPoolThreads; });
      EXPECT_EQ(g_started, (std::set<std::uint32_t>{1, 2, 3, 4}))
          << "the pool's threads took the first tasks, and the others wait";
    }
    {
      // Taken under sent.m because a sink call may be running on another thread.
      std::lock_guard lock(sent.m);
      sent.until = kTasks + kSerial;
      sent.enough = std::promise<void>();
    }
    release.set_value();
    sent.wait();
  }
  ASSERT_EQ(sent.messages.size(), kTasks + kSerial);
  // The first kSerial messages must be the echo answers in submission order; with four pool
  // threads, ids 13 to 22, sent while all tasks still block.
  for (std::uint64_t i = 0; i < kSerial; ++i)
    EXPECT_EQ(sent.messages[i].second["answer"], kTasks + 1 + i);
}

}  // namespace
}  // namespace corvane
