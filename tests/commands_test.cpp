/*
 * Tests the command layer: run_command finds a name in command_table, reads its arguments from
 * JSON and answers a Json value or an error text in a fixed wording. A parameterised table checks
 * refusals word for word, one test checks each command's name and way of running in table order,
 * and invoke checks the separate process's output line and exit code.
 */
#include "commands.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace corvane {
namespace {

// One refusal case: command name, argument JSON text and the exact error expected.
struct Refusal {
  const char* name;
  const char* args;
  const char* text;
};

// Lets gtest name a failing case by its command and arguments.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name << ' ' << r.args; }

class CommandRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CommandRefusal, AnswersTheBridgeText) {
  const Refusal& r = GetParam();
  const Result<Json> answer = run_command(r.name, Json::parse(r.args));
  // The message is built only when the command unexpectedly succeeds, so value() is read only
  // then.
  ASSERT_FALSE(answer.ok()) << answer.value().dump();
  EXPECT_EQ(answer.error(), r.text);
}

// Names match exactly: case, a trailing space and the empty name are all refused. Integer
// arguments must be whole and fit in 32 unsigned bits, and type errors name the JSON kind and its
// value.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandRefusal,
    ::testing::Values(
        Refusal{"IS_WINDOWS", "{}", "Command IS_WINDOWS not found"},
        Refusal{"is_windows ", "{}", "Command is_windows  not found"},
        Refusal{"", "{}", "Command  not found"},
        Refusal{"create_desktop_shortcut", "{}",
                "invalid args `installDir` for command `create_desktop_shortcut`: command "
                "create_desktop_shortcut missing required key installDir"},
        Refusal{"write_client_config", "{}",
                "invalid args `installDir` for command `write_client_config`: command "
                "write_client_config missing required key installDir"},
        Refusal{"is_valid_steam_install_cmd", R"({"path":null})",
                "invalid args `path` for command `is_valid_steam_install_cmd`: invalid type: "
                "null, expected a string"},
        Refusal{"is_valid_steam_install_cmd", R"({"path":5})",
                "invalid args `path` for command `is_valid_steam_install_cmd`: invalid type: "
                "integer `5`, expected a string"},
        Refusal{"find_downloaded_depot_cmd", R"({"appId":4294967296,"depotId":1})",
                "invalid args `appId` for command `find_downloaded_depot_cmd`: invalid value: "
                "integer `4294967296`, expected u32"},
        Refusal{"find_downloaded_depot_cmd", R"({"appId":-1,"depotId":1})",
                "invalid args `appId` for command `find_downloaded_depot_cmd`: invalid value: "
                "integer `-1`, expected u32"},
        Refusal{"find_downloaded_depot_cmd", R"({"appId":1.5,"depotId":1})",
                "invalid args `appId` for command `find_downloaded_depot_cmd`: invalid type: "
                "floating point `1.5`, expected u32"},
        Refusal{"find_downloaded_depot_cmd", R"({"appId":"230410","depotId":1})",
                "invalid args `appId` for command `find_downloaded_depot_cmd`: invalid type: "
                "string \"230410\", expected u32"},
        // Arguments are read in table order: the first bad one is named.
        Refusal{"find_downloaded_depot_cmd", R"({"depotId":"x"})",
                "invalid args `appId` for command `find_downloaded_depot_cmd`: command "
                "find_downloaded_depot_cmd missing required key appId"},
        Refusal{"find_downloaded_depot_cmd", R"({"appId":1,"depotId":2,"steamPath":7})",
                "invalid args `steamPath` for command `find_downloaded_depot_cmd`: invalid "
                "type: integer `7`, expected a string"},
        Refusal{"install_downloaded_depot", R"({"contentDir":"a","installDir":false})",
                "invalid args `installDir` for command `install_downloaded_depot`: invalid "
                "type: boolean `false`, expected a string"},
        // The system would read a path only up to its NUL: another file than the one named.
        Refusal{"is_valid_steam_install_cmd", R"({"path":"/tmp\u0000/anything"})",
                "invalid args `path` for command `is_valid_steam_install_cmd`: file name "
                "contained an unexpected NUL byte"},
        Refusal{"install_downloaded_depot", R"({"contentDir":"d/depot\u0000","installDir":"i"})",
                "invalid args `contentDir` for command `install_downloaded_depot`: file name "
                "contained an unexpected NUL byte"},
        Refusal{"find_warframe_install_cmd", R"({"steamPath":"\u0000"})",
                "invalid args `steamPath` for command `find_warframe_install_cmd`: file name "
                "contained an unexpected NUL byte"}));

// The page's contract: the design's fifteen names and the two added (stopping long work, opening
// the log), and which of them may run for minutes beside the others (a task) rather than one at
// a time in arrival order. Cancel is a serial call: the long work it stops runs as a task.
TEST(CommandTable, HoldsEachCommandOnceWithItsWayOfRunning) {
  using enum Runs;
  // Compared as a whole vector, so order, count and duplicates all count.
  const std::vector<std::pair<std::string_view, Runs>> expected = {
      {"is_windows", Serial},
      {"check_webview2_installed", Serial},
      {"detect_steam_path_cmd", Serial},
      {"is_valid_steam_install_cmd", Serial},
      {"find_warframe_install_cmd", Serial},
      {"suggest_install_target_cmd", Serial},
      {"is_valid_warframe_install_cmd", Serial},
      {"find_downloaded_depot_cmd", Serial},
      {"install_downloaded_depot", Task},
      {"download_bootstrapper", Task},
      {"open_installer", Serial},
      {"run_linux_bootstrapper", Task},
      {"build_config_preview", Serial},
      {"write_client_config", Serial},
      {"create_desktop_shortcut", Serial},
      {"cancel_long_work", Serial},
      {"open_support_log", Task},
  };
  std::vector<std::pair<std::string_view, Runs>> table;
  for (const Command& c : command_table()) {
    table.emplace_back(c.name, c.runs);
    // Getting the entry's own address back means no earlier entry has the same name.
    EXPECT_EQ(find_entry(command_table(), c.name), &c) << c.name << " is not found as itself";
  }
  EXPECT_EQ(table, expected);
}

TEST(CommandArgs, ExtraMembersAreIgnoredAndUpperBoundIsAccepted) {
  // is_windows takes no arguments and ignores any members it is given.
  const Result<Json> w = run_command("is_windows", Json::parse(R"({"x":1,"path":[]})"));
  ASSERT_TRUE(w.ok());
#ifdef _WIN32
  EXPECT_EQ(w.value(), Json(true));
#else
  EXPECT_EQ(w.value(), Json(false));
#endif
  // Absent and null both mean "not given" for a text-or-null argument.
  for (const char* args : {R"({"appId":4294967295,"depotId":0})",
                           R"({"appId":4294967295,"depotId":0,"steamPath":null})"}) {
    // 4294967295 is the u32 maximum, accepted where one past it is refused in the table above.
    const Result<Json> r = run_command("find_downloaded_depot_cmd", Json::parse(args));
    EXPECT_TRUE(r.ok()) << args << ": " << r.error();
  }
}

TEST(CorvaneInvoke, PrintsTheAnswerOrTheErrorAsJsonString) {
  // A success prints "ok " followed by the answer as JSON.
  const test::ProcessResult ok = test::invoke("is_windows");
  EXPECT_EQ(ok.exit_code, 0);
#ifdef _WIN32
  EXPECT_EQ(ok.out, "ok true\n");
#else
  EXPECT_EQ(ok.out, "ok false\n");
#endif

  // A refusal prints "error " and the message as a JSON string, and exits with 1.
  const test::ProcessResult refused = test::invoke("write_client_config", "{}");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out,
            "error \"invalid args `installDir` for command `write_client_config`: command "
            "write_client_config missing required key installDir\"\n");

  // Argument text that is not JSON never reaches the command: the exit code is 2 and nothing is
  // printed.
  const test::ProcessResult usage = test::invoke("is_windows", "{not json");
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.out, "");
}

}  // namespace
}  // namespace corvane
