/*
 * Checks support_log's file: start opens it and writes a first line; call_started and
 * call_answered each add one record, and note adds free text. The tests cover escaping of control
 * characters, shortening of the home folder, the size cap with one rotated copy, and a log folder
 * that cannot be created. Each test points the log at a file in its own TempDir and reads it back
 * as lines, so start's own line comes first and the records follow.
 */
#include "support_log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Splits on '\n' with getline, so a record holding a raw newline would show up here as two lines.
std::vector<std::string> lines_of(const std::string& path) {
  std::istringstream text(test::read_file(fs::u8path(path)));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(SupportLog, OneLinePerCallWithItsOutcomeAfterTheProgramsOwn) {
  const TempDir dir;
  const std::string path = dir.str("state/app/corvane-installer.log");
  support_log::start(path);
  support_log::call_started(7, "is_windows", Json::object());
  support_log::call_started(8, "write_client_config", Json{{"installDir", "/jeux/été"}});
  support_log::call_answered(8, false, "Erreur\nsur deux lignes\r\t\x1b[31m\x7f \xc2\x9b fin");
  support_log::call_answered(7, true, "");
  support_log::call_answered(99, true, "");  // never started: nothing
  support_log::note("move: 3 of 3 entries renamed, 0 bytes copied");

  const auto lines = lines_of(path);
  // Six lines: start's line, two calls, two answers and the note. The answer for call 99 adds
  // nothing.
  ASSERT_EQ(lines.size(), 6u) << test::read_file(fs::u8path(path));
  EXPECT_NE(lines[0].find(" Installateur Warframe Corvane 0.1.0 started on "), std::string::npos)
      << lines[0];
  // Arguments are written as compact JSON: an empty object shows as {}, and non-ASCII text stays
  // UTF-8.
  EXPECT_TRUE(lines[1].ends_with(" call 7 is_windows {}")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" call 8 write_client_config {\"installDir\":\"/jeux/été\"}"))
      << lines[2];
  // Answers are logged in the order they arrive, 8 before 7, each naming the command its call
  // began with.
  EXPECT_NE(lines[3].find(" answer 8 write_client_config "), std::string::npos) << lines[3];
  // Control characters, C1's (U+009B) too, written out: one record, one line, nothing a
  // terminal would act on.
  EXPECT_TRUE(lines[3].ends_with(
      " ms error Erreur\\x0asur deux lignes\\x0d\\x09\\x1b[31m\\x7f \\u009b fin"))
      << lines[3];
  // An empty success text leaves the line ending at the outcome word.
  EXPECT_TRUE(lines[4].ends_with(" ms ok")) << lines[4];
  EXPECT_TRUE(lines[5].ends_with(" move: 3 of 3 entries renamed, 0 bytes copied")) << lines[5];
  // "2026-12-17T03:22:27.123Z " before each record.
  for (const std::string& line : lines) EXPECT_EQ(line[10], 'T') << line;
}

// Sets an environment variable for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The earlier value, if any, is restored by the destructor. A variable that was unset is
    // removed again; on Windows, an empty value to _putenv_s removes it.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value.c_str());
  }
  ~ScopedVariable() { set(old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value : "");
#else
    if (value)
      setenv(name_, value, 1);
    else
      unsetenv(name_);
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

// The home folder names the player's account: the log writes the system's short name for it,
// in plain text and in JSON, and never a folder that only begins alike.
TEST(SupportLog, TheHomeFolderIsWrittenByItsShortName) {
  const TempDir dir;
  const std::string path = dir.str("corvane-installer.log");
#ifdef _WIN32
  const ScopedVariable home("USERPROFILE", "C:\\users\\ana");
  // The alike path shares the home path's text prefix but is a different folder, so it must be
  // written in full.
  const std::string in_home = "C:\\users\\ana\\Jeux", alike = "C:\\users\\anabel\\Jeux";
  const std::string shown = "%USERPROFILE%\\Jeux";
  // Backslashes are escaped inside JSON, hence the doubled ones in these raw strings.
  const std::string shown_json = R"(%USERPROFILE%\\Jeux)",
                    alike_json = R"(C:\\users\\anabel\\Jeux)";
#else
  // The trailing '/' on HOME must not stop paths inside it from being shortened.
  const ScopedVariable home("HOME", "/home/ana/");
  const std::string in_home = "/home/ana/Jeux", alike = "/home/anabel/Jeux";
  const std::string shown = "~/Jeux", shown_json = "~/Jeux", alike_json = "/home/anabel/Jeux";
#endif
  support_log::start(path);
  support_log::call_started(1, "is_valid_warframe_install_cmd", Json{{"path", in_home}});
  support_log::call_started(2, "is_valid_warframe_install_cmd", Json{{"path", alike}});
  support_log::note("moved into " + in_home + " and " + alike);
  const auto lines = lines_of(path);
  // Four lines: start's line, two calls and the note.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[1].ends_with(R"( {"path":")" + shown_json + R"("})")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(R"( {"path":")" + alike_json + R"("})")) << lines[2];
  EXPECT_TRUE(lines[3].ends_with(" moved into " + shown + " and " + alike)) << lines[3];
}

TEST(SupportLog, StaysSmallOverManyRuns) {
  const TempDir dir;
  const std::string path = dir.str("corvane-installer.log");
  // Each run writes 400 records of 1000 bytes, about 400 kB. The log must end with the log-full
  // marker, so the cap is reached within one run, and five starts exercise rotation.
  const std::string record(1000, 'x');
  for (int run = 0; run < 5; ++run) {
    support_log::start(path);
    for (int i = 0; i < 400; ++i) support_log::note(record);
  }
  const auto size = fs::file_size(fs::u8path(path));
  const auto previous = fs::file_size(fs::u8path(path + ".1"));
  // A few bytes past kCapBytes are tolerated, such as the final marker line.
  EXPECT_LE(size, support_log::kCapBytes + 200);
  EXPECT_LE(previous, support_log::kCapBytes + 200);
  EXPECT_NE(lines_of(path).back().find("(log full"), std::string::npos);
  // Only the current log and one rotated copy, path + ".1", may remain after five starts.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "one earlier log kept";
}

TEST(SupportLog, AFolderThatCannotBeWrittenFailsNothing) {
  const TempDir dir;
  test::write_file(dir.path() / "a-file", "x");
  // A regular file stands where a folder of the log path must be, so the log's folders cannot be
  // created.
  const std::string path = dir.str("a-file/state/corvane-installer.log");
  support_log::start(path);
  support_log::call_started(1, "is_windows", Json::object());
  const test::RecordingEmitter events;
  // Commands must still run and answer while the log cannot be written.
  const auto answer = run_command("is_windows", Json::object(), events);
  ASSERT_TRUE(answer.ok()) << answer.error();
  support_log::call_answered(1, true, "");
  support_log::note("still here");
  EXPECT_FALSE(fs::exists(fs::u8path(path)));
}

}  // namespace
}  // namespace corvane
