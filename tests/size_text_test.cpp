/*
 * Checks french_size against a table: the second argument, not the size, picks a decimal unit,
 * followed by one decimal after a comma and a no-break space, so 500'000'000 against 2'000'000'000
 * reads 0,5 Go.
 */
#include "size_text.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(FrenchSize, WritesSizesAsThePageDoes) {
  struct Case {
    std::uint64_t bytes, unit_from;
    const char* text;
  };
  const Case cases[] = {
      {12'345'678'901, 48'000'000'000, "12,3\u00a0Go"},
      {48'000'000'000, 48'000'000'000, "48,0\u00a0Go"},
      {2'097'152, 8'500'000, "2,1\u00a0Mo"},
      {999, 999, "1,0\u00a0ko"},
      {0, 0, "0,0\u00a0ko"},
      {500'000'000, 2'000'000'000, "0,5\u00a0Go"},
  };
  for (const Case& c : cases) EXPECT_EQ(french_size(c.bytes, c.unit_from), c.text);
}

}  // namespace
}  // namespace corvane
