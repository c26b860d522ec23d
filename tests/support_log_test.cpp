#include "support_log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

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
  support_log::call_answered(8, false, "Erreur\nsur deux lignes");
  support_log::call_answered(7, true, "");
  support_log::call_answered(99, true, "");  // never started: nothing
  support_log::note("move: 3 of 3 entries renamed, 0 bytes copied");

  const auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), 6u) << test::read_file(fs::u8path(path));
  EXPECT_NE(lines[0].find(" Installateur Warframe Corvane 0.1.0 started on "), std::string::npos)
      << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" call 7 is_windows {}")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" call 8 write_client_config {\"installDir\":\"/jeux/été\"}"))
      << lines[2];
  EXPECT_NE(lines[3].find(" answer 8 write_client_config "), std::string::npos) << lines[3];
  EXPECT_TRUE(lines[3].ends_with(" ms error Erreur sur deux lignes")) << lines[3];
  EXPECT_TRUE(lines[4].ends_with(" ms ok")) << lines[4];
  EXPECT_TRUE(lines[5].ends_with(" move: 3 of 3 entries renamed, 0 bytes copied")) << lines[5];
  // "2026-12-17T03:22:27.123Z " before each record.
  for (const std::string& line : lines) EXPECT_EQ(line[10], 'T') << line;
}

TEST(SupportLog, StaysSmallOverManyRuns) {
  const TempDir dir;
  const std::string path = dir.str("corvane-installer.log");
  const std::string record(1000, 'x');
  for (int run = 0; run < 5; ++run) {
    support_log::start(path);
    for (int i = 0; i < 400; ++i) support_log::note(record);
  }
  const auto size = fs::file_size(fs::u8path(path));
  const auto previous = fs::file_size(fs::u8path(path + ".1"));
  EXPECT_LE(size, support_log::kCapBytes + 200);
  EXPECT_LE(previous, support_log::kCapBytes + 200);
  EXPECT_NE(lines_of(path).back().find("(log full"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "one earlier log kept";
}

TEST(SupportLog, AFolderThatCannotBeWrittenFailsNothing) {
  const TempDir dir;
  test::write_file(dir.path() / "a-file", "x");
  const std::string path = dir.str("a-file/state/corvane-installer.log");
  support_log::start(path);
  support_log::call_started(1, "is_windows", Json::object());
  const test::RecordingEmitter events;
  const auto answer = run_command("is_windows", Json::object(), events);
  ASSERT_TRUE(answer.ok()) << answer.error();
  support_log::call_answered(1, true, "");
  support_log::note("still here");
  EXPECT_FALSE(fs::exists(fs::u8path(path)));
}

}  // namespace
}  // namespace corvane
