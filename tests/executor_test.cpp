#include "executor.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane
