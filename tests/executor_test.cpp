#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "executor.hpp"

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

}  // namespace
}  // namespace corvane
