/*
 * Checks two helpers on both systems: join_path against a per-system table of base and component
 * pairs, and system_error_text, whose result must be a message followed by " (os error N)". On
 * POSIX "C:" is an ordinary name and gets a separator, while on Windows a bare drive gets none.
 */
#include <gtest/gtest.h>

#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

TEST(JoinPath, AddsOneNativeSeparatorOnlyWhereNeeded) {
  struct Case {
    const char* base;
    const char* component;
    const char* joined;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:\\Steam", "steamapps", "C:\\Steam\\steamapps"},
      {"C:\\Steam\\", "steamapps", "C:\\Steam\\steamapps"},
      {"c:/steam/", "steamapps", "c:/steam/steamapps"},
      {"C:", "Steam", "C:Steam"},
      {"", "steamapps", "steamapps"},
      {"D:\\Jeux\\..\\x", "a", "D:\\Jeux\\..\\x\\a"},
  };
#else
  const Case cases[] = {
      {"/home/u/.steam/steam", "steamapps", "/home/u/.steam/steam/steamapps"},
      {"/home/u/", "steamapps", "/home/u/steamapps"},
      {"", "steamapps", "steamapps"},
      {"/a/../b", "c", "/a/../b/c"},
      {"C:", "Steam", "C:/Steam"},
  };
#endif
  for (const Case& c : cases)
    EXPECT_EQ(platform::join_path(c.base, c.component), c.joined) << c.base << " + " << c.component;
}

TEST(SystemErrorText, IsTheMessageThenTheCode) {
  for (int code : {2, 5, 13}) {
    const std::string text = platform::system_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The character just before the suffix must not be a line feed, so a message ending in one has
    // had it trimmed before the code was appended.
    EXPECT_NE(text[text.size() - tail.size() - 1], '\n');
  }
  const std::string missing = platform::system_error_text(2);
  EXPECT_TRUE(test::is_system_error(missing, "No such file or directory (os error 2)", 2))
      << missing;
}

}  // namespace
}  // namespace corvane
