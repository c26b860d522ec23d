// The desktop shortcut: the quoting it relies on (the launchers themselves are tested in
// shortcut_posix_test.cpp and shortcut_windows_test.cpp).
#include "shortcut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/launcher_text.hpp"
#include "platform/process.hpp"

namespace corvane {
namespace {

TEST(PowershellLiteral, DoublesEveryKindOfSingleQuoteAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(D:\Jeux\Warframe Corvane)", R"('D:\Jeux\Warframe Corvane')"},
      {"", "''"},
      {"l'été", "'l''été'"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"},
      // Neighbours of the quotes in UTF-8 and other PowerShell specials pass unchanged.
      {"\u201C\u2017\u201D$(x);`\"", "'\u201C\u2017\u201D$(x);`\"'"},
      {"x\xE2\x80", "'x\xE2\x80'"},  // cut sequence at the end
  };
  for (const auto& [value, literal] : cases)
    EXPECT_EQ(platform::powershell_literal(value), literal);
}

TEST(WindowsCommandLine, QuotesSoThatCommandLineToArgvWReadsEachArgumentBack) {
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
  EXPECT_EQ(platform::windows_command_line({"powershell", "-Command", "a b"}),
            R"(powershell -Command "a b")");
}

TEST(DesktopExecArgument, QuotesByTheDesktopEntryRules) {
  EXPECT_EQ(platform::desktop_exec_argument("/jeux/Warframe.x64.exe"),
            R"("/jeux/Warframe.x64.exe")");
  EXPECT_EQ(platform::desktop_exec_argument(R"(/a "b" $(c) `d` \e %f 'g';h)"),
            R"("/a \"b\" \$(c) \`d\` \\e %%f 'g';h")");
}

}  // namespace
}  // namespace corvane
