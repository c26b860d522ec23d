/*
 * Tests the client configuration helpers at three levels. build_config_preview renders the four
 * managed keys as indented JSON text, merge_client_config parses an old text, keeps its other keys
 * and replaces those four, and write_client_config does the same on disk under the install folder
 * after backing up the old bytes. Expected outputs spell the text form out exactly: keys sorted,
 * two-space indentation, no trailing newline.
 */
#include "client_config.hpp"

#include <gtest/gtest.h>

#include "client_config_test.hpp"
#include "commands.hpp"
#include "platform/path.hpp"
#include "support/test_support.hpp"
#include "utf8.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::join_path;
using test::ConfigWrite;
using test::read_file;
using test::record;
using test::TempDir;
using test::write_file;

// The text expected for record()'s defaults, and also for any merge whose old text is dropped as
// unusable.
const std::string kPreview =
    "{\n"
    "  \"disable_firewall_prompt\": true,\n"
    "  \"https_port\": 443,\n"
    "  \"secure_connections\": true,\n"
    "  \"server_host\": \"gameserver\"\n"
    "}";

TEST(ConfigPreview, IsTheFourKeysInTheTextForm) {
  EXPECT_EQ(build_config_preview(record()), kPreview);
  // Port 0 and secure connections off are written as given, while disable_firewall_prompt stays
  // true; the non-ASCII host bytes come out raw, not as escapes.
  EXPECT_EQ(build_config_preview(record("h\xC3\xA9te", 0, false)),
            "{\n"
            "  \"disable_firewall_prompt\": true,\n"
            "  \"https_port\": 0,\n"
            "  \"secure_connections\": false,\n"
            "  \"server_host\": \"h\xC3\xA9te\"\n"
            "}");
}

TEST(ConfigPreview, ThroughCorvaneInvokeIsTheSixLinesAsAJsonString) {
  // The server object uses camelCase names and carries extra members (serverName, client) that the
  // preview leaves out.
  const auto r = test::invoke(
      "build_config_preview",
      R"({"server":{"serverName":"Corvane","host":"gameserver","httpsPort":443,)"
      R"("secureConnections":true,"client":{"steamAppId":230410,"steamDepotId":230411}}})");
  EXPECT_EQ(r.exit_code, 0);
  // The answer line is "ok " plus the preview dumped as one JSON string, so its newlines arrive
  // escaped.
  EXPECT_EQ(r.out, "ok " + Json(kPreview).dump() + "\n");
}

// Every rule of the text form, on one old file: sorting at every level, escapes, number forms,
// duplicate keys, empty containers, and the four keys replacing old values.
TEST(ConfigMerge, KeepsOtherKeysInTheTextForm) {
  const std::string old_text =
      R"({"zeta": 1, "server_host": "old.example", "https_port": "8080", "Zulu": null,)"
      R"( "nested": {"b": [1, {"y": 0, "x": "\u00e9t\u00E9 \ud83d\ude00"}], "a": {}, "c": []},)"
      R"( "ctl": "\u0001\u001F\u007f\b\t\n\f\r\"\\\/", "raw": "été",)"
      R"( "n": [1.0, 1e2, 0.50, 18446744073709551615, -9223372036854775808,)"
      R"( 18446744073709551616, -0, 1.5e-7],)"
      R"( "dup": 1, "dup": 2})";
  // Keys sort by byte value, so the capitalised Zulu comes first. Controls become lowercase
  // escapes or short escapes, while DEL and the escaped slash are written raw, and escaped letters
  // and the surrogate pair become raw UTF-8. 1.0 and 1e2 stay floating and print with ".0",
  // integers in the 64-bit ranges stay exact, and one past the unsigned maximum turns into a
  // double. -0 prints as 0, the last duplicate wins, and the string https_port becomes the number
  // 443.
  const std::string expected =
      "{\n"
      "  \"Zulu\": null,\n"
      "  \"ctl\": \"\\u0001\\u001f\x7f\\b\\t\\n\\f\\r\\\"\\\\/\",\n"
      "  \"disable_firewall_prompt\": true,\n"
      "  \"dup\": 2,\n"
      "  \"https_port\": 443,\n"
      "  \"n\": [\n"
      "    1.0,\n"
      "    100.0,\n"
      "    0.5,\n"
      "    18446744073709551615,\n"
      "    -9223372036854775808,\n"
      "    1.8446744073709552e+19,\n"
      "    0,\n"
      "    1.5e-07\n"
      "  ],\n"
      "  \"nested\": {\n"
      "    \"a\": {},\n"
      "    \"b\": [\n"
      "      1,\n"
      "      {\n"
      "        \"x\": \"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\",\n"
      "        \"y\": 0\n"
      "      }\n"
      "    ],\n"
      "    \"c\": []\n"
      "  },\n"
      "  \"raw\": \"\xC3\xA9t\xC3\xA9\",\n"
      "  \"secure_connections\": true,\n"
      "  \"server_host\": \"gameserver\",\n"
      "  \"zeta\": 1\n"
      "}";
  const auto merged = merge_client_config(old_text, record());
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(merged.value(), expected);
}

TEST(ConfigMerge, StartsEmptyWhenTheOldTextIsNotAJsonObject) {
  // Inside the outer object this gives 128 levels, which the check at the end expects to be kept.
  const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  // Each case is no single JSON object, or is one spoiled by a comment, trailing comma, single
  // quotes, trailing text or a lone surrogate escape; the merge still succeeds and yields the
  // preview alone.
  for (const std::string& old_text : std::vector<std::string>{
           "", "   ", "[1,2]", "\"x\"", "42", "null", "{", "{\"a\":1} x", "{\"a\":1 /* c */}",
           "{\"a\":1,}", "{'a':1}", "\"\\ud800\"",
           // Nesting deep enough to blow the stack when written back is not taken as JSON.
           "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}"}) {
    const auto merged = merge_client_config(old_text, record());
    ASSERT_TRUE(merged.ok()) << merged.error();
    // Only the first 40 bytes are printed, so the 100000-bracket case does not flood the message.
    EXPECT_EQ(merged.value(), kPreview) << old_text.substr(0, 40);
  }
  const auto deep = merge_client_config("{\"a\":" + deep_ok + "}", record());
  ASSERT_TRUE(deep.ok());
  // Differing from the preview shows the deep object was merged rather than dropped.
  EXPECT_NE(deep.value(), kPreview) << "ordinary nesting is kept";
}

// A leading byte-order mark (as some Windows editors save) is skipped: the user's keys survive,
// and the written text never starts with one.
TEST(ConfigMerge, SkipsALeadingByteOrderMark) {
  const auto merged = merge_client_config("\xEF\xBB\xBF{\"keep\": true}", record());
  ASSERT_TRUE(merged.ok()) << merged.error();
  // The output opens with the object and its first key, not with the mark.
  EXPECT_EQ(merged.value().substr(0, 5), "{\n  \"");
  EXPECT_NE(merged.value().find("\"keep\": true"), std::string::npos) << merged.value();
  // Only at the very start: a second one is not JSON whitespace.
  const auto twice = merge_client_config("\xEF\xBB\xBF\xEF\xBB\xBF{\"keep\": true}", record());
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice.value(), kPreview);
}

TEST(ConfigMerge, RefusesBytesThatAreNotUtf8) {
  // Unlike unparsable JSON, bytes that are not UTF-8 fail the whole merge with this fixed text.
  // The cases are overlong, surrogate, out-of-range, truncated and stray-continuation sequences.
  for (const char* bad : {"\xFF", "{\"a\":\"\xC0\x80\"}", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "{\"a\":\"\xE2\x82\"}", "\x80", "{} \xC3"}) {
    const auto merged = merge_client_config(bad, record());
    ASSERT_FALSE(merged.ok()) << bad;
    EXPECT_EQ(merged.error(), "stream did not contain valid UTF-8");
  }
  // The accepted sequences sit at the edges of those same ranges.
  for (const char* good : {"\xC2\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                           "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\x7F"})
    EXPECT_TRUE(is_valid_utf8(good)) << good;
}

TEST_F(ConfigWrite, CreatesTheFoldersAndWritesThePreviewWithoutBackup) {
  // With no configuration yet, the OpenWF folder is created and the preview is written; the
  // returned string is the path built from the UTF-8 install text.
  const auto written = write_client_config(install(), record());
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), expected_path());
  EXPECT_EQ(read_file(config()), kPreview);
  EXPECT_FALSE(fs::exists(backup()));
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(config().parent_path()), {}), 1);
}

TEST_F(ConfigWrite, AnInstallFolderEndingWithASeparatorGetsNoSecondOne) {
  // A trailing separator on the install folder still yields exactly expected_path().
  const auto written = write_client_config(install() + platform::kSeparator, record());
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), expected_path());
}

TEST_F(ConfigWrite, BacksUpTheOldBytesAndKeepsOtherKeys) {
  // CRLF line ends, tabs and an escape: the backup keeps these bytes exactly, while the new text
  // is re-indented, the nested object sorted and the escape written raw.
  const std::string old_text =
      "{\r\n\t\"zeta\": \"caf\\u00e9\",\r\n\t\"server_host\": \"old\",\r\n"
      "\t\"alpha\": {\"b\": 1, \"a\": 2}\r\n}\r\n";
  put(config(), old_text);
  const auto written = write_client_config(install(), record());
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(backup()), old_text);
  EXPECT_EQ(read_file(config()),
            "{\n"
            "  \"alpha\": {\n"
            "    \"a\": 2,\n"
            "    \"b\": 1\n"
            "  },\n"
            "  \"disable_firewall_prompt\": true,\n"
            "  \"https_port\": 443,\n"
            "  \"secure_connections\": true,\n"
            "  \"server_host\": \"gameserver\",\n"
            "  \"zeta\": \"caf\xC3\xA9\"\n"
            "}");
}

TEST_F(ConfigWrite, TextThatIsNotAnObjectIsBackedUpAndReplaced) {
  // A non-object, the same behind a byte-order mark, and an empty file: each is still backed up
  // byte for byte before the preview replaces it.
  for (const std::string old_text : {"[1,2]", "\xEF\xBB\xBF[1,2]", ""}) {
    put(config(), old_text);
    ASSERT_TRUE(write_client_config(install(), record()).ok());
    EXPECT_EQ(read_file(backup()), old_text);
    EXPECT_EQ(read_file(config()), kPreview);
  }
}

TEST_F(ConfigWrite, AByteOrderMarkIsBackedUpAndDroppedKeepingTheKeys) {
  const std::string old_text = "\xEF\xBB\xBF{\"keep\": 1}";
  put(config(), old_text);
  ASSERT_TRUE(write_client_config(install(), record()).ok());
  EXPECT_EQ(read_file(backup()), old_text);
  const std::string now = read_file(config());
  EXPECT_EQ(now.substr(0, 2), "{\n");
  EXPECT_NE(now.find("\"keep\": 1"), std::string::npos) << now;
}

TEST_F(ConfigWrite, InvalidUtf8IsRefusedWithBothFilesUntouched) {
  // A lone high byte inside a string is not UTF-8; with an older backup present, the refusal must
  // overwrite neither file.
  put(config(), "{\"a\": \"\xE9t\xE9\"}");
  put(backup(), "older backup");
  const auto written = write_client_config(install(), record());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_file(config()), "{\"a\": \"\xE9t\xE9\"}");
  EXPECT_EQ(read_file(backup()), "older backup");
}

TEST_F(ConfigWrite, WritingTwiceBacksUpTheFirstWrite) {
  put(config(), "{\"mine\": 1}");
  ASSERT_TRUE(write_client_config(install(), record("first")).ok());
  const std::string first = read_file(config());
  // There is one backup file, so it now holds the first write's output, not the user's original;
  // the "mine" key survives both merges.
  ASSERT_TRUE(write_client_config(install(), record("second", 8443, false)).ok());
  EXPECT_EQ(read_file(backup()), first);
  EXPECT_EQ(read_file(config()),
            "{\n"
            "  \"disable_firewall_prompt\": true,\n"
            "  \"https_port\": 8443,\n"
            "  \"mine\": 1,\n"
            "  \"secure_connections\": false,\n"
            "  \"server_host\": \"second\"\n"
            "}");
}

TEST_F(ConfigWrite, FailuresAnswerTheSystemTextAndKeepTheFiles) {
  // The install folder is a file: the folder cannot be created.
  put(dir.path() / "file", "x");
  // Folders cannot be created below a regular file.
  auto written = write_client_config(join_path(dir.str("file"), "sub"), record());
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(test::is_system_error(written.error(), "Not a directory (os error 20)", 3))
      << written.error();

  // The configuration "file" is a folder: it is not read, and cannot be replaced.
  fs::create_directories(config());
  written = write_client_config(install(), record());
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(test::is_system_error(written.error(), "Is a directory (os error 21)", 5))
      << written.error();
  // A configuration path that is a folder is not read, so no backup is made.
  EXPECT_FALSE(fs::exists(backup()));
  fs::remove(config());

  // The backup cannot be written: the configuration file stays as it was.
  put(config(), "{\"old\": 1}");
  // A folder where the backup goes makes the backup write fail, and the configuration must then
  // keep its old bytes.
  fs::create_directories(backup());
  written = write_client_config(install(), record());
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(test::is_system_error(written.error(), "Is a directory (os error 21)", 5))
      << written.error();
  EXPECT_EQ(read_file(config()), "{\"old\": 1}");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(config().parent_path()), {}), 2);
}

}  // namespace
}  // namespace corvane
