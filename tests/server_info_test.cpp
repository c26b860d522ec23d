/*
 * Tests the server record reader in two ways. The first goes through
 * run_command("build_config_preview") with a `server` argument, where each refusal must be an
 * error text made of kPrefix followed by the reader's own message. The second calls
 * read_server_info directly to check the fields it fills. A record may be a keyed object or a
 * positional array of six elements, the fifth being the client as an array of four. Optional
 * fields that are absent or null read as none, and the installer digest never causes a refusal.
 */
#include "server_info.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands.hpp"

namespace corvane {
namespace {

// Every refused case expects exactly this text followed by its refusal, so renaming the command or
// its argument means changing it here.
const char* const kPrefix = "invalid args `server` for command `build_config_preview`: ";

// `record` is the `server` argument; `refusal` is empty when the record must read.
struct RecordCase {
  // Parsed as JSON before it is placed under `server`, so each entry must itself be valid JSON
  // text, even the ones meant to be refused.
  const char* record;
  const char* refusal;
};

// Googletest finds this by argument-dependent lookup, so a failing case is labelled with its
// record text instead of the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.record; }

class ServerRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ServerRecord, IsReadOrRefusedThroughTheBridge) {
  const RecordCase& c = GetParam();
  const Json args = {{"server", Json::parse(c.record)}};
  const Result<Json> answer = run_command("build_config_preview", args);
  // An empty refusal means the record must be accepted; only success is checked here, not what the
  // command answers.
  if (std::string(c.refusal).empty()) {
    EXPECT_TRUE(answer.ok()) << answer.error();
  } else {
    // The streamed message is built only when the assertion fails, that is when the answer holds a
    // value, so dumping it shows what was wrongly accepted.
    ASSERT_FALSE(answer.ok()) << answer.value().dump();
    EXPECT_EQ(answer.error(), kPrefix + std::string(c.refusal));
  }
}

// Pasted as adjacent string literals into the records below; it carries no leading or trailing
// comma.
#define CLIENT R"("client":{"steamAppId":230410,"steamDepotId":230411})"
// BASE lacks httpsPort, so each case adds its own after a leading comma, as in "{" BASE
// R"(,"httpsPort":443})". Cases that repeat host, client or secureConnections after BASE depend on
// the later value being the one read, as their expected errors show.
#define BASE R"("serverName":"S","host":"h","secureConnections":true,)" CLIENT

// The positional form must have exactly six elements: five gives "invalid length 5", seven gives
// "expected fewer elements". Unknown keys such as "connection" are ignored. 4.43e2 is reported as
// `443.0`, so the message shows the parsed number rather than the source text.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerRecord,
    ::testing::Values(
        // Accepted.
        RecordCase{"{" BASE R"(,"httpsPort":65535})", ""},
        RecordCase{R"({"serverName":"","host":"","httpsPort":0,"secureConnections":false,)" CLIENT
                   "}",
                   ""},
        RecordCase{"{" BASE R"(,"httpsPort":443,"launcherMinVersion":null,"connection":{"a":1}})",
                   ""},
        RecordCase{R"({"serverName":"S","host":"h","httpsPort":1,"secureConnections":true,)"
                   R"("client":{"steamAppId":4294967295,"steamDepotId":0,)"
                   R"("steamManifestId":"7364522783722783445","warframeVersion":null}})",
                   ""},
        RecordCase{R"(["S","h",443,true,[null,1,2,null],"1.0"])", ""},
        // The installer's digest: any form, even a wrong one, leaves the record readable.
        RecordCase{"{" BASE R"(,"httpsPort":443,"bootstrapperSha256":)"
                   R"("ceb2b49f089c584a15167cad0f2367ccf7bd68e1ffc07bd9f7f1383eb8b2ce49"})",
                   ""},
        RecordCase{"{" BASE R"(,"httpsPort":443,"bootstrapperSha256":"abc"})", ""},
        RecordCase{"{" BASE R"(,"httpsPort":443,"bootstrapperSha256":7})", ""},
        RecordCase{"{" BASE R"(,"httpsPort":443,"bootstrapperSha256":{"sha256":"x"}})", ""},
        // Wrong shape of the whole record or of `client`.
        RecordCase{"null", "invalid type: null, expected struct ServerInfo"},
        RecordCase{R"("x")", R"(invalid type: string "x", expected struct ServerInfo)"},
        RecordCase{"{" BASE R"(,"httpsPort":443,"client":null})",
                   "invalid type: null, expected struct ClientInfo"},
        RecordCase{R"(["S","h",443,true,[null,1,2,null]])",
                   "invalid length 5, expected struct ServerInfo with 6 elements"},
        RecordCase{R"(["S","h",443,true,[null,1,2,null],null,7])",
                   "invalid length 7, expected fewer elements in array"},
        RecordCase{R"(["S","h",443,true,[null,1,2],null])",
                   "invalid length 3, expected struct ClientInfo with 4 elements"},
        // Field types and ranges.
        RecordCase{"{" BASE R"(,"httpsPort":65536})",
                   "invalid value: integer `65536`, expected u16"},
        RecordCase{"{" BASE R"(,"httpsPort":-1})", "invalid value: integer `-1`, expected u16"},
        RecordCase{"{" BASE R"(,"httpsPort":443.0})",
                   "invalid type: floating point `443.0`, expected u16"},
        RecordCase{"{" BASE R"(,"httpsPort":4.43e2})",
                   "invalid type: floating point `443.0`, expected u16"},
        RecordCase{"{" BASE R"(,"httpsPort":"443"})",
                   R"(invalid type: string "443", expected u16)"},
        RecordCase{R"({"serverName":"S","host":"h","httpsPort":1,"secureConnections":true,)"
                   R"("client":{"steamAppId":4294967296,"steamDepotId":0}})",
                   "invalid value: integer `4294967296`, expected u32"},
        RecordCase{R"({"serverName":"S","host":"h","httpsPort":1,"secureConnections":true,)"
                   R"("client":{"steamAppId":"230410","steamDepotId":0}})",
                   R"(invalid type: string "230410", expected u32)"},
        RecordCase{R"({"serverName":"S","host":"h","httpsPort":1,"secureConnections":true,)"
                   R"("client":{"steamAppId":1,"steamDepotId":0,"steamManifestId":73645}})",
                   "invalid type: integer `73645`, expected a string"},
        RecordCase{"{" BASE R"(,"httpsPort":443,"launcherMinVersion":3})",
                   "invalid type: integer `3`, expected a string"},
        RecordCase{"{" BASE R"(,"httpsPort":443,"host":null})",
                   "invalid type: null, expected a string"},
        RecordCase{"{" BASE R"(,"httpsPort":443,"secureConnections":"true"})",
                   R"(invalid type: string "true", expected a boolean)"},
        // Keys are case-sensitive; missing fields are named in declared order, after type checks.
        RecordCase{R"({"serverName":"S","Host":"h","secureConnections":true})",
                   "missing field `host`"},
        RecordCase{R"({"client":{}, "serverName":"S","host":"h","httpsPort":1})",
                   "missing field `steamAppId`"},
        RecordCase{R"({"serverName":"S","host":"h","httpsPort":1,"secureConnections":true})",
                   "missing field `client`"},
        RecordCase{R"({"serverName":"S","host":"h","httpsPort":"1"})",
                   R"(invalid type: string "1", expected u16)"},
        RecordCase{"{}", "missing field `serverName`"}));

// launcherMinVersion is given as null while warframeVersion and steamManifestId are left out
// entirely; all three must come back empty.
TEST(ServerRecord, OptionalFieldsAbsentOrNullAreNone) {
  const auto read = read_server_info(Json::parse(
      R"({"serverName":"Corvane","host":"h","httpsPort":443,"secureConnections":true,)"
      R"("client":{"steamAppId":230410,"steamDepotId":230411},"launcherMinVersion":null})"));
  ASSERT_TRUE(read.ok()) << read.error();
  const ServerInfo& s = read.value();
  EXPECT_EQ(s.server_name, "Corvane");
  EXPECT_EQ(s.https_port, 443);
  EXPECT_EQ(s.client.steam_app_id, 230410u);
  EXPECT_EQ(s.client.steam_depot_id, 230411u);
  EXPECT_FALSE(s.client.warframe_version || s.client.steam_manifest_id || s.launcher_min_version);

  // In the client array the warframe version comes first and the manifest id last, with the two
  // numbers between them, as the expectations below show.
  const auto positional =
      read_server_info(Json::parse(R"(["N","h",8443,false,["40.0",1,2,"99"],"0.1.0"])"));
  ASSERT_TRUE(positional.ok()) << positional.error();
  EXPECT_EQ(positional.value().https_port, 8443);
  EXPECT_EQ(positional.value().client.warframe_version, "40.0");
  EXPECT_EQ(positional.value().client.steam_manifest_id, "99");
  EXPECT_EQ(positional.value().launcher_min_version, "0.1.0");
}

// The digest is kept in lower case; every other form of it is none, as is its absence. It has
// no place in the positional form, which stays at six elements (the table above).
TEST(ServerRecord, TheInstallerDigestIsReadOnlyAsSixtyFourHexDigits) {
  const std::string digest = "ceb2b49f089c584a15167cad0f2367ccf7bd68e1ffc07bd9f7f1383eb8b2ce49";
  struct Case {
    const char* what;
    Json value;  // discarded: the key is left out
    std::optional<std::string> read;
  };
  // Only a string of exactly 64 hexadecimal digits, in any letter case, is read. Every other shape
  // reads as none, including wrong length, a letter past f, surrounding blanks, a prefix,
  // non-strings and null.
  const Case cases[] = {
      {"lower case", digest, digest},
      {"upper case", "CEB2B49F089C584A15167CAD0F2367CCF7BD68E1FFC07BD9F7F1383EB8B2CE49", digest},
      {"mixed case", "Ceb2b49f089c584a15167cad0f2367ccf7bd68e1ffc07bd9f7f1383eb8b2ce49", digest},
      {"absent", Json(Json::value_t::discarded), std::nullopt},
      {"null", nullptr, std::nullopt},
      {"63 digits", digest.substr(1), std::nullopt},
      {"65 digits", digest + "0", std::nullopt},
      {"a letter past f", "ceb2b49f089c584a15167cad0f2367ccf7bd68e1ffc07bd9f7f1383eb8b2ceg9",
       std::nullopt},
      {"blank around it", " " + digest, std::nullopt},
      {"with its algorithm's name", "sha256:" + digest, std::nullopt},
      {"empty", "", std::nullopt},
      {"a number", 12345, std::nullopt},
      {"a list", Json::array({digest}), std::nullopt},
  };
  // Each case starts from a fresh record, so a digest key set by one case cannot carry over into
  // the next.
  for (const Case& c : cases) {
    Json record =
        Json::parse(R"({"serverName":"S","host":"h","httpsPort":443,"secureConnections":true,)"
                    R"("client":{"steamAppId":230410,"steamDepotId":230411}})");
    // A discarded Json marks the absent case; the key is then never added, unlike the null case
    // where it is present with a null value.
    if (!c.value.is_discarded()) record["bootstrapperSha256"] = c.value;
    const auto read = read_server_info(record);
    // No form of the digest may refuse the record, so a refusal here stops the whole test and
    // names the case.
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
    EXPECT_EQ(read.value().bootstrapper_sha256, c.read) << c.what;
  }
}

}  // namespace
}  // namespace corvane
