// run_streaming_lines with real programs and pipes: line_writer, built beside this test program,
// and on POSIX the system's sh.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_text.hpp"
#include "support/test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace corvane {
namespace {

namespace fs = std::filesystem;

fs::path line_writer() { return fs::u8path(test::helper_program("line_writer")); }

std::string utf8(const fs::path& path) {
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

struct Streamed {
  Result<platform::ExitStatus> status;
  std::vector<std::string> lines;
};

Streamed run(const std::string& program, const std::vector<std::string>& args,
             const std::string& working_dir) {
  std::vector<std::string> lines;
  auto status = platform::run_streaming_lines(
      program, args, working_dir, [&](std::string_view line) { lines.emplace_back(line); });
  return {std::move(status), std::move(lines)};
}

TEST(ProcessStreamingLines, HandsOverBothStreamsLineByLineInTheOrderWritten) {
  test::TempDir dir;
  // Longer than one read, so that it arrives in pieces.
  const std::string long_line(20000, 'x');
  // Chunks alternate between standard output and standard error.
  const Streamed r = run(utf8(line_writer()),
                         {"7", "one\\n", "two\\r\\n", "\\nthree\\nfo", "ur\\r\\n", "été ✓\\n",
                          long_line + "\\n", "a\\rb\\n", "last"},
                         dir.str());
  ASSERT_TRUE(r.status.ok()) << r.status.error();
  EXPECT_FALSE(r.status.value().signaled);
  EXPECT_EQ(r.status.value().code, 7);
  const std::vector<std::string> expected{"one",   "two",     "",     "three", "four",
                                          "été ✓", long_line, "a\rb", "last"};
  EXPECT_EQ(r.lines, expected);
}

TEST(ProcessStreamingLines, RunsInTheWorkingFolder) {
  test::TempDir dir;
  const fs::path folder = dir.path() / fs::u8path("dossier été");
  fs::create_directory(folder);
  const Streamed r = run(utf8(line_writer()), {"--cwd"}, utf8(folder));
  ASSERT_TRUE(r.status.ok()) << r.status.error();
  EXPECT_EQ(r.status.value().code, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_TRUE(fs::equivalent(fs::u8path(r.lines[0]), folder)) << r.lines[0];
}

TEST(ProcessStreamingLines, FailsWithTheSystemsTextWhenNothingCanStart) {
  test::TempDir dir;
  const Streamed missing_program = run(dir.str("absent"), {}, dir.str());
  ASSERT_FALSE(missing_program.status.ok());
  EXPECT_EQ(missing_program.status.error(), platform::system_error_text(2));
  EXPECT_TRUE(missing_program.lines.empty());

  const Streamed missing_folder = run(utf8(line_writer()), {"0", "never\\n"}, dir.str("absent"));
  ASSERT_FALSE(missing_folder.status.ok());
  const std::string& text = missing_folder.status.error();
  EXPECT_NE(text.find(" (os error "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(")")) << text;
  EXPECT_TRUE(missing_folder.lines.empty());
}

#ifdef _WIN32

// The system's search would look beside the calling program and in the current folder first,
// where a download folder may hold a program of that name: a bare name is refused instead,
// though line_writer.exe is in both places.
TEST(ProcessStreamingLines, ABareNameIsNeverSearchedFor) {
  test::TempDir dir;
  fs::copy_file(line_writer(), dir.path() / "line_writer.exe");
  wchar_t here[MAX_PATH * 4];
  const std::wstring before(here, GetCurrentDirectoryW(MAX_PATH * 4, here));
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  const Streamed r = run("line_writer", {"3", "found"}, dir.str());
  SetCurrentDirectoryW(before.c_str());
  ASSERT_FALSE(r.status.ok());
  EXPECT_EQ(r.status.error(), platform::system_error_text(ERROR_BAD_PATHNAME));
  EXPECT_TRUE(r.lines.empty());
}

// Only PATH is searched: the folder of the calling program is not, unless PATH names it.
TEST(FindProgram, LooksInPathOnly) {
  wchar_t old[32768];
  const DWORD n = GetEnvironmentVariableW(L"PATH", old, 32768);
  ASSERT_TRUE(n > 0 && n < 32768);
  const std::wstring path(old, n);
  EXPECT_EQ(platform::find_program("line_writer"), std::nullopt);
  SetEnvironmentVariableW(L"PATH", (line_writer().parent_path().wstring() + L";" + path).c_str());
  const std::optional<std::string> found = platform::find_program("line_writer");
  SetEnvironmentVariableW(L"PATH", path.c_str());
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(fs::u8path(*found), line_writer())) << *found;
}

#else

TEST(ProcessStreamingLines, FindsABareNameInPathAndReportsADeathBySignal) {
  test::TempDir dir;
  const Streamed r = run("sh", {"-c", "echo before; kill -TERM $$"}, dir.str());
  ASSERT_TRUE(r.status.ok()) << r.status.error();
  EXPECT_TRUE(r.status.value().signaled);
  EXPECT_EQ(r.status.value().code, SIGTERM);
  EXPECT_EQ(r.lines, std::vector<std::string>{"before"});
}

#endif

}  // namespace
}  // namespace corvane
