#include "executor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <new>

namespace corvane {
namespace {

TEST(Executor, AnswersDispatchCallsInArrivalOrder) {
  std::mutex m;
  std::vector<std::uint64_t> order;
  std::promise<void> all;
  {
    Executor executor([&](Delivery d) {
      std::lock_guard lock(m);
      order.push_back(std::get<Answer>(d).call_id);
      if (order.size() == 4) all.set_value();
    });
    executor.submit(1, "is_windows", Json::object());
    executor.submit(2, "no_such_command", Json::object());
    executor.submit(3, "is_valid_steam_install_cmd", Json::object());
    executor.submit(4, "check_webview2_installed", Json::object());
    all.get_future().wait();
  }
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST(Executor, ACommandThatThrowsFailsItsOwnCallOnly) {
  std::mutex m;
  std::vector<Answer> answers;
  std::promise<void> all;
  {
    Executor executor(
        [&](Delivery d) {
          std::lock_guard lock(m);
          answers.push_back(std::get<Answer>(d));
          if (answers.size() == 3) all.set_value();
        },
        [](std::string_view name, const Json& args, const Emitter& app) -> Result<Json> {
          if (name == "is_valid_steam_install_cmd") throw std::bad_alloc();
          if (name == "is_windows") throw 42;
          return run_command(name, args, app);
        });
    executor.submit(1, "is_valid_steam_install_cmd", Json{{"path", "/"}});
    executor.submit(2, "is_windows", Json::object());
    executor.submit(3, "check_webview2_installed", Json::object());
    all.get_future().wait();
  }
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].value, std::bad_alloc().what());
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[1].value, "command is_windows failed");
  EXPECT_TRUE(answers[2].ok) << "the calls after it are answered as usual";
}

// A download or a move runs for minutes; the page's other calls go on being answered meanwhile.
// The task below holds its pool thread until the ten dispatch calls sent after it have been
// answered: run where they run, it would hold them all and the wait would time out.
TEST(Executor, ATaskThatBlocksLeavesDispatchCallsAnswered) {
  std::mutex m;
  std::vector<std::uint64_t> order;
  std::promise<void> ten_answered, all_answered, release;
  const std::shared_future<void> released = release.get_future().share();
  {
    Executor executor(
        [&](Delivery d) {
          std::lock_guard lock(m);
          order.push_back(std::get<Answer>(d).call_id);
          if (order.size() == 10) ten_answered.set_value();
          if (order.size() == 11) all_answered.set_value();
        },
        [&](std::string_view name, const Json&, const Emitter&) -> Result<Json> {
          if (name == "install_downloaded_depot") released.wait();
          return Json(nullptr);
        });
    executor.submit(1, "install_downloaded_depot", Json::object());
    for (std::uint64_t id = 2; id <= 11; ++id) executor.submit(id, "is_windows", Json::object());
    EXPECT_EQ(ten_answered.get_future().wait_for(std::chrono::seconds(20)),
              std::future_status::ready)
        << "the dispatch calls waited behind the task";
    release.set_value();
    EXPECT_EQ(all_answered.get_future().wait_for(std::chrono::seconds(20)),
              std::future_status::ready);
  }
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1}));
}

}  // namespace
}  // namespace corvane
