// Quoting for other programs: Windows command lines, and the Linux launcher's Exec key (the
// launchers themselves are tested in shortcut_posix_test.cpp and shortcut_windows_test.cpp).
#include "shortcut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/launcher_text.hpp"
#include "platform/process.hpp"

namespace corvane {
namespace {

// Each pair is an argument and the exact text quote_windows_argument must give for it.
TEST(WindowsCommandLine, QuotesSoThatCommandLineToArgvWReadsEachArgumentBack) {
  // Plain arguments stay bare, and empty ones or ones with a space or tab get quotes. Backslashes
  // double only before a quote or the closing quote: in a\\"b c, two backslashes before a quote
  // become four, and a fifth escapes the quote.
  const std::pair<std::string, std::string> cases[] = {
      {"-NoProfile", "-NoProfile"},
      {"", "\"\""},
      {R"(C:\Jeux\Warframe)", R"(C:\Jeux\Warframe)"},
      {R"(C:\Jeux\Warframe Corvane)", R"("C:\Jeux\Warframe Corvane")"},
      {R"(C:\Jeux\Warframe Corvane\)", R"("C:\Jeux\Warframe Corvane\\")"},
      {"a\tb", "\"a\tb\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\\"b c)", R"("a\\\\\"b c")"},
      {R"(a\b"c)", R"("a\b\"c")"},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(platform::quote_windows_argument(arg), quoted);
  // Only the argument holding a space is quoted, and the arguments are joined by single spaces.
  EXPECT_EQ(platform::windows_command_line({"C:\\Jeux\\setup.exe", "-Command", "a b"}),
            R"(C:\Jeux\setup.exe -Command "a b")");
}

TEST(DesktopExecArgument, QuotesByTheDesktopEntryRules) {
  // Even a path with no special character comes back inside double quotes.
  EXPECT_EQ(platform::desktop_exec_argument("/jeux/Warframe.x64.exe"),
            R"("/jeux/Warframe.x64.exe")");
  // Inside the quotes, double quote, dollar, backtick and backslash each take a backslash and
  // percent doubles, while single quote and semicolon stay as they are.
  EXPECT_EQ(platform::desktop_exec_argument(R"(/a "b" $(c) `d` \e %f 'g';h)"),
            R"("/a \"b\" \$(c) \`d\` \\e %%f 'g';h")");
}

}  // namespace
}  // namespace corvane
