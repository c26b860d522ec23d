/*
 * Tests the scan of libraryfolders.vdf text for "path" values, the steamapps check, the list of
 * library folders, the dedicated game folder and the downloaded depot lookup, then the same
 * commands through the handler. Fixtures build real folders in temporary directories, and
 * SteamDetection fixes what automatic detection finds. When PCRE2 is available, the scan's table
 * and thousands of random texts are also run through the pattern itself for comparison.
 */
#include "steam_locate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "steam_locate_test.hpp"
#include "support/test_support.hpp"

#ifdef CORVANE_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace test::steam;
using test::TempDir;

// A libraryfolders.vdf as Steam writes it: each backslash of a path doubled.
std::string library_file(const Paths& libraries) {
  // Builds Steam's nested block layout with keys numbered from 0, each entry holding a path and an
  // empty label.
  std::string text = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    std::string escaped;
    // Doubles each backslash so that the scan's undoubling gives the path back: C:\Jeux is written
    // C:\\Jeux.
    for (char c : libraries[i]) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + escaped +
            "\"\n\t\t\"label\"\t\t\"\"\n\t}\n";
  }
  return text + "}\n";
}

// Writes the bytes to <steam>/steamapps/libraryfolders.vdf, creating steamapps first when it is
// missing.
void put_library_file(const std::string& steam, const std::string& bytes) {
  put_file(join(steam, {"steamapps", "libraryfolders.vdf"}), bytes);
}

// --- The library file scan -------------------------------------------------------------------

struct ScanCase {
  const char* name;
  std::string text;
  // nullopt when the whole text is rejected as not UTF-8, even if the bad bytes lie outside any
  // value; an empty Paths when the text is valid but holds no value.
  std::optional<Paths> values;
};

// Inputs where a careless scan and the pattern `"path"\s*"([^"]+)"` part ways.
const std::vector<ScanCase>& scan_cases() {
  // Traces: in "path" "" "x" the empty value cannot match, and "x" follows no key, so nothing is
  // found. In "path" "path" "k" the first match takes the second "path" as its value, so k is
  // never a value. Backslash pairs collapse from the left, so a\\\b gives a\\b, and a\"b ends at
  // the quote, giving a\.
  static const std::vector<ScanCase> cases = {
      {"worked example",
       "\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\"path\"\t\t\"D:\\\\SteamLibrary\"",
       Paths{"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
      {"capitalised key ignored", "\"Path\" \"a\" \"PATH\" \"b\" \"path\" \"c\"", Paths{"c"}},
      {"empty value skipped", "\"path\" \"\" \"path\" \"d\"", Paths{"d"}},
      {"empty value then a quoted word", "\"path\" \"\" \"x\"", Paths{}},
      {"odd and even backslash runs",
       "\"path\" \"a\\b\" \"path\" \"a\\\\b\" \"path\" \"a\\\\\\b\" \"path\" \"a\\\\\\\\b\" "
       "\"path\" \"\\\\\\\\\\\"",
       Paths{"a\\b", "a\\b", "a\\\\b", "a\\\\b", "\\\\\\"}},
      {"escaped quote ends the value", "\"path\" \"a\\\"b\"", Paths{"a\\"}},
      {"Unicode white space between key and value",
       "\"path\"\u00a0\u3000\u2028\u2029\u0085\u1680\u2009\u202f\u205f\v\f\r\n\"e\"", Paths{"e"}},
      {"non-space character between key and value", "\"path\" x \"f\" \"path\"\u200b\"g\"",
       Paths{}},
      {"value spanning lines", "\"path\" \"line 1\nline 2\r\n\"", Paths{"line 1\nline 2\r\n"}},
      {"key inside a longer word", "\"xpath\" \"h\" \"pathx\" \"i\"", Paths{}},
      {"value that spells the key", "\"path\"\"path\"\"j\"", Paths{"path"}},
      {"key closing quote opens the next key", "\"path\"path\" \"v\"", Paths{"v"}},
      {"matches do not overlap", "\"path\" \"path\" \"k\"", Paths{"path"}},
      {"key with no value", "\"path\"", Paths{}},
      {"unterminated value", "\"path\" \"no end", Paths{}},
      {"non-ASCII value", "\"path\" \"/home/zoé/Jeux 🎮\"", Paths{"/home/zoé/Jeux 🎮"}},
      {"NUL inside a value", std::string("\"path\" \"a\0b\"", 12), Paths{std::string("a\0b", 3)}},
      {"lone continuation byte", "\"path\" \"a\x80\"", std::nullopt},
      {"overlong slash", "\"path\" \"\xC0\xAF\"", std::nullopt},
      {"UTF-16 surrogate", "\"path\" \"\xED\xA0\x80\"", std::nullopt},
      {"above U+10FFFF", "\"path\" \"\xF4\x90\x80\x80\"", std::nullopt},
      {"truncated sequence at the end", "\"path\" \"a\" \xE2\x82", std::nullopt},
      {"Latin-1 file", "\"path\" \"D:\\\\Jeux\xE9\"", std::nullopt},
  };
  return cases;
}

TEST(ScanLibraryPaths, PicksOutThePathValues) {
  for (const ScanCase& c : scan_cases()) {
    // The whole optional is compared, so a rejected text must give nullopt and not an empty list.
    EXPECT_EQ(scan_library_paths(c.text), c.values) << c.name;
  }
}

TEST(ScanLibraryPaths, HandlesMultiMegabyteInput) {
  // 16 << 20 is 16 MiB in one value, which must come back whole and in one piece.
  const std::string huge_value(16 << 20, 'v');
  const auto one = scan_library_paths("\"path\" \"" + huge_value + "\"");
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->front().size(), huge_value.size());

  // 4 MiB of spaces, an opening quote, then 4 MiB of backslashes and no closing quote: valid text
  // with no value, so an empty list and not a rejection.
  std::string unterminated = "\"path\"" + std::string(4 << 20, ' ') + "\"";
  unterminated += std::string(4 << 20, '\\');
  EXPECT_EQ(scan_library_paths(unterminated), Paths{});

  std::string many;
  // Each line holds an empty value, a capitalised key and one real value, so 60000 lines must give
  // exactly 60000 values.
  for (int i = 0; i < 60000; ++i) many += "\"path\" \"\" \"Path\" \"p\" \"path\" \"v\"\n";
  const auto values = scan_library_paths(many);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->size(), 60000u);
}

#ifdef CORVANE_HAVE_PCRE2
// The pattern itself, run by PCRE2 in UTF mode with Unicode properties, then `\\` → `\` by
// PCRE2's global substitution.
class Reference {
 public:
  // The second pattern compiles to two literal backslashes, the pair that undouble collapses into
  // one.
  Reference() : pattern_(compile("\"path\"\\s*\"([^\"]+)\"")), backslashes_(compile("\\\\\\\\")) {}
  ~Reference() {
    pcre2_code_free(pattern_);
    pcre2_code_free(backslashes_);
  }

  std::optional<Paths> scan(const std::string& text) const {
    // The match data is sized from the pattern so that it can hold the capture's offsets.
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(pattern_, nullptr);
    Paths values;
    std::optional<Paths> answer;
    std::size_t from = 0;
    // Each pass starts at the end of the previous match, so matches never overlap.
    for (;;) {
      const int rc = pcre2_match(pattern_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                 from, 0, match, nullptr);
      // Running out of matches is success, even when values is empty.
      if (rc == PCRE2_ERROR_NOMATCH) {
        answer = values;
        break;
      }
      if (rc < 0) break;  // invalid UTF-8 (the whole subject is checked on the first call)
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
      // ovector[2] and ovector[3] bound capture group 1, the text between the quotes; ovector[1]
      // is where the whole match ends.
      values.push_back(undouble(text.substr(ovector[2], ovector[3] - ovector[2])));
      from = ovector[1];
    }
    pcre2_match_data_free(match);
    // After an error answer is still nullopt, which is how the scan reports text that is not
    // UTF-8.
    return answer;
  }

 private:
  // UTF mode with Unicode properties makes \s take Unicode white space and makes an invalid UTF-8
  // subject fail the match.
  static pcre2_code* compile(const char* pattern) {
    int error;
    PCRE2_SIZE offset;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                         PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  }
  std::string undouble(const std::string& value) const {
    // Undoubling only shrinks the text, so its length plus one for the terminator is room enough.
    // size goes in as that capacity and comes back as the length written.
    std::string out(value.size() + 1, '\0');
    PCRE2_SIZE size = out.size();
    pcre2_substitute(backslashes_, reinterpret_cast<PCRE2_SPTR>(value.data()), value.size(), 0,
                     PCRE2_SUBSTITUTE_GLOBAL, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>("\\"),
                     1, reinterpret_cast<PCRE2_UCHAR*>(out.data()), &size);
    out.resize(size);
    return out;
  }

  pcre2_code* pattern_;
  pcre2_code* backslashes_;
};

TEST(ScanLibraryPaths, AgreesWithAReferenceRegexEngine) {
  const Reference reference;
  for (const ScanCase& c : scan_cases()) {
    // The table goes through the reference first, so a disagreement here blames the table rather
    // than the scan.
    EXPECT_EQ(reference.scan(c.text), c.values) << "table itself is wrong: " << c.name;
  }

  // Random texts built from the pieces that matter. U+180E is left out: PCRE2 counts it as
  // white space, Unicode (and this scan) no longer does.
  const std::vector<std::string> pieces = {
      "\"path\"", "\"path\"",
      "\"Path\"", "\"",
      "\"",       "\\",
      "\\\\",     " ",
      "\t",       "\n",
      "\r\n",     "\u00a0",
      "\u2028",   "path\"",
      "\"path",   "\u3000",
      "\u0085",   "a",
      "é",        "{",
      "}",        "\"\"",
      "path",     "\xFF",
      "\xC3",     "\xED\xA0\x80",
  };
  // A fixed seed draws the same 20000 texts on every run, so any failure repeats.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  // Most texts leave out the bytes that are not UTF-8, so the value logic gets most rounds; the
  // rest check rejection.
  std::bernoulli_distribution keep_valid(0.85);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const bool valid_only = keep_valid(random);
    for (int n = length(random); n > 0; --n) {
      const std::string& p = pieces[piece(random)];
      // These are the three pieces that are not valid UTF-8 on their own.
      if (valid_only && (p == "\xFF" || p == "\xC3" || p == "\xED\xA0\x80")) continue;
      text += p;
    }
    // On a failure, PrintToString shows the offending text with its bytes escaped.
    ASSERT_EQ(scan_library_paths(text), reference.scan(text)) << ::testing::PrintToString(text);
  }
}
#endif

// --- Steam discovery ---------------------------------------------------------------------------

TEST(IsValidSteamInstall, NeedsASteamappsFolder) {
  const TempDir dir;
  make_dir(dir.str("empty-steamapps/steamapps"));
  put_file(dir.str("steamapps-file/steamapps"));
  make_dir(dir.str("nothing"));
  EXPECT_TRUE(is_valid_steam_install_cmd(dir.str("empty-steamapps")));
  // A trailing separator after the folder is accepted.
  EXPECT_TRUE(is_valid_steam_install_cmd(dir.str("empty-steamapps") + platform::kSeparator));
  // steamapps must be a directory: a regular file of that name fails, and so do a folder without
  // it and a missing folder.
  EXPECT_FALSE(is_valid_steam_install_cmd(dir.str("steamapps-file")));
  EXPECT_FALSE(is_valid_steam_install_cmd(dir.str("nothing")));
  EXPECT_FALSE(is_valid_steam_install_cmd(dir.str("missing")));
#ifndef _WIN32
  // The link is followed, so a steamapps symlink to a directory counts.
  fs::create_directory_symlink(dir.str("empty-steamapps/steamapps"), dir.str("nothing/steamapps"));
  EXPECT_TRUE(is_valid_steam_install_cmd(dir.str("nothing"))) << "link followed";
#endif
}

TEST(SteamLibraryFolders, StartsWithTheSteamFolderThenTheFilesPaths) {
  const TempDir dir;
  const std::string steam = dir.str("Steam");
  make_dir(steam);
  // The Steam folder always comes first: alone here, and still first when the file lists it again
  // or is empty or not UTF-8.
  EXPECT_EQ(steam_library_folders(steam), Paths{steam}) << "no library file";

  struct Case {
    const char* name;
    std::string file;
    Paths after_steam;
  };
  const Case cases[] = {
      {"worked example",
       library_file({"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}),
       {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
      {"Linux libraries, the Steam folder listed again",
       library_file({steam, "/mnt/jeux/SteamLibrary", steam}),
       {steam, "/mnt/jeux/SteamLibrary", steam}},
      {"not UTF-8", "\"path\" \"D:\\\\Jeux\xE9\"", {}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    put_library_file(steam, c.file);
    Paths expected{steam};
    // Paths from the file follow in the file's order, duplicates kept.
    expected.insert(expected.end(), c.after_steam.begin(), c.after_steam.end());
    EXPECT_EQ(steam_library_folders(steam), expected) << c.name;
  }
}

TEST(SteamLibraryFolders, UsesTheGivenFolderAsWrittenOrTheDetectedOne) {
  const SteamDetection detection(true);
  put_library_file(detection.folder(), library_file({"/srv/library"}));
  // With no folder given, the detected Steam folder leads the list.
  EXPECT_EQ(steam_library_folders(std::nullopt), (Paths{detection.folder(), "/srv/library"}));

  // Given with the other separator (slashes on Windows) or a trailing one: kept as written.
  std::string spelled = detection.folder() + "/";
  // The folder is answered exactly as given, trailing slash and separators included, and is not
  // normalised; on POSIX only the trailing slash differs.
  std::replace(spelled.begin(), spelled.end(), platform::kSeparator, '/');
  EXPECT_EQ(steam_library_folders(spelled), (Paths{spelled, "/srv/library"}));
}

// --- The dedicated game folder -----------------------------------------------------------------

// A Steam folder and a second library listed in its libraryfolders.vdf.
struct TwoLibraries {
  // Members are built in declaration order, so dir exists before steam and second are made from
  // it.
  TempDir dir;
  std::string steam = dir.str("Steam");
  std::string second = dir.str("SteamLibrary");
  std::string steam_game = join(steam, {"steamapps", "common", "WarframeCorvane"});
  std::string second_game = join(second, {"steamapps", "common", "WarframeCorvane"});
  // Only the Steam folder has a library file, and it lists second, so libraries are searched steam
  // first, then second.
  TwoLibraries() { put_library_file(steam, library_file({second})); }
};

// The dedicated folder of a library, spelled out for the tests that follow; pinned below.
std::string game_folder_in(const std::string& library) {
  return join(library, {"steamapps", "common", "WarframeCorvane"});
}

TEST(GameFolder, FindAnswersTheFirstDedicatedFolderHoldingTheGame) {
  const TwoLibraries t;
  EXPECT_EQ(find_warframe_install_cmd(t.steam), std::nullopt);
  // The suggestion is the first library's dedicated folder even though no game is there yet.
  EXPECT_EQ(suggest_install_target_cmd(t.steam), t.steam_game);

  // Steam's own copy of the game is never answered.
  put_file(join(t.steam, {"steamapps", "common", "Warframe", "Warframe.x64.exe"}));
  EXPECT_EQ(find_warframe_install_cmd(t.steam), std::nullopt);

  // A dedicated folder without the executable, or with a folder of that name, is skipped.
  make_dir(join(t.steam_game, {"Warframe.x64.exe"}));
  put_file(join(t.second_game, {"Warframe.x64.exe"}));
  // The first library's entry is a directory, so the second library's regular file is the one
  // found.
  EXPECT_EQ(find_warframe_install_cmd(t.steam), t.second_game);
  EXPECT_EQ(suggest_install_target_cmd(t.steam), t.steam_game) << "suggestion ignores the file";

  // native turns the UTF-8 text into a filesystem path before removing it.
  fs::remove(native(join(t.steam_game, {"Warframe.x64.exe"})));
  put_file(join(t.steam_game, {"Warframe.x64.exe"}));
  EXPECT_EQ(find_warframe_install_cmd(t.steam), t.steam_game) << "first library wins";
}

TEST(GameFolder, MissingOrUndetectedSteam) {
  const TempDir dir;
  const std::string missing = dir.str("no-such-steam");
  EXPECT_EQ(find_warframe_install_cmd(missing), std::nullopt);
  // A Steam folder that does not exist still gets its dedicated folder as the suggestion.
  EXPECT_EQ(suggest_install_target_cmd(missing), game_folder_in(missing));

  {
    const SteamDetection none(false);
    EXPECT_EQ(find_warframe_install_cmd(std::nullopt), std::nullopt);
    // With nothing detected and nothing given, both commands answer nullopt.
    EXPECT_EQ(suggest_install_target_cmd(std::nullopt), std::nullopt);
  }
  const SteamDetection found(true);
  EXPECT_EQ(suggest_install_target_cmd(std::nullopt), game_folder_in(found.folder()));
  put_file(join(game_folder_in(found.folder()), {"Warframe.x64.exe"}));
  EXPECT_EQ(find_warframe_install_cmd(std::nullopt), game_folder_in(found.folder()));
}

TEST(GameFolder, ValidInstallNeedsTheExecutableAsARegularFile) {
  const TempDir dir;
  put_file(dir.str("ok/Warframe.x64.exe"));
  make_dir(dir.str("folder/Warframe.x64.exe"));
  make_dir(dir.str("empty"));
  EXPECT_TRUE(is_valid_warframe_install_cmd(dir.str("ok")));
  // A trailing separator after the install folder is accepted.
  EXPECT_TRUE(is_valid_warframe_install_cmd(dir.str("ok") + platform::kSeparator));
  EXPECT_FALSE(is_valid_warframe_install_cmd(dir.str("folder")));
  EXPECT_FALSE(is_valid_warframe_install_cmd(dir.str("empty")));
  EXPECT_FALSE(is_valid_warframe_install_cmd(dir.str("missing")));
#ifndef _WIN32
  make_dir(dir.str("linked"));
  fs::create_symlink(dir.str("ok/Warframe.x64.exe"), dir.str("linked/Warframe.x64.exe"));
  EXPECT_TRUE(is_valid_warframe_install_cmd(dir.str("linked"))) << "link followed";
  fs::remove(dir.str("ok/Warframe.x64.exe"));
  // Once the link's target is removed the link dangles, and the install no longer counts.
  EXPECT_FALSE(is_valid_warframe_install_cmd(dir.str("linked"))) << "dangling link";
#endif
}

// --- The downloaded depot ----------------------------------------------------------------------

TEST(FindDownloadedDepot, AnswersTheFirstLibraryHoldingTheDepotFolder) {
  const TwoLibraries t;
  const auto depot = [](const std::string& library) {
    // Each library's depot path is steamapps/content/app_<app id>/depot_<depot id>.
    return join(library, {"steamapps", "content", "app_230410", "depot_230411"});
  };
  EXPECT_EQ(find_downloaded_depot_cmd(230410, 230411, t.steam), std::nullopt);

  put_file(depot(t.steam));  // a file of that name does not count
  EXPECT_EQ(find_downloaded_depot_cmd(230410, 230411, t.steam), std::nullopt);
  make_dir(depot(t.second));
  EXPECT_EQ(find_downloaded_depot_cmd(230410, 230411, t.steam), depot(t.second));

  fs::remove(native(depot(t.steam)));
  make_dir(depot(t.steam));  // empty, still found
  EXPECT_EQ(find_downloaded_depot_cmd(230410, 230411, t.steam), depot(t.steam));
  // Another depot id in the same app finds nothing.
  EXPECT_EQ(find_downloaded_depot_cmd(230410, 230412, t.steam), std::nullopt);

  const std::string extremes =
      join(t.second, {"steamapps", "content", "app_0", "depot_4294967295"});
  make_dir(extremes);
  // The extremes 0 and 4294967295, the largest 32-bit unsigned value, appear in the folder names
  // in plain decimal.
  EXPECT_EQ(find_downloaded_depot_cmd(0, 4294967295u, t.steam), extremes);
}

// --- Through the command handler, as a separate process ----------------------------------------

// corvane-invoke's answer line: "ok <json>" or "error <json string>".
nlohmann::json answer_of(const test::ProcessResult& r, bool ok) {
  // Checks the exit code (0 for ok, 1 for error) and the prefix, then parses the rest as JSON. On
  // a wrong prefix it records a failure and answers JSON null rather than parsing.
  const std::string prefix = ok ? "ok " : "error ";
  EXPECT_EQ(r.exit_code, ok ? 0 : 1) << r.out;
  if (r.out.rfind(prefix, 0) != 0) {
    ADD_FAILURE() << r.out;
    return nullptr;
  }
  return nlohmann::json::parse(r.out.substr(prefix.size()));
}

TEST(SteamCommands, WorkedExamplesThroughTheHandler) {
  const SteamDetection detection(true);
  const std::string steam = detection.folder();
  const std::string depot = join(steam, {"steamapps", "content", "app_230410", "depot_230411"});
  make_dir(depot);
  put_file(join(depot, {"Warframe.x64.exe"}));
  test::age_tree(native(depot));  // a depot written just now is not moved yet

  EXPECT_EQ(answer_of(call_handler("detect_steam_path_cmd"), true), steam);
  EXPECT_EQ(
      answer_of(call_handler("is_valid_steam_install_cmd", nlohmann::json{{"path", steam}}.dump()),
                true),
      true);
  EXPECT_EQ(answer_of(call_handler("find_downloaded_depot_cmd",
                                   R"({"appId": 230410, "depotId": 230411})"),
                      true),
            depot);
  // A null steamPath falls back to the detected Steam folder.
  EXPECT_EQ(answer_of(call_handler("suggest_install_target_cmd", R"({"steamPath": null})"), true),
            game_folder_in(steam));

  const std::string target = game_folder_in(steam);
  const auto move = nlohmann::json{{"contentDir", depot}, {"installDir", target}}.dump();
  // A successful move answers null. After it the game is found in the target, and a second move
  // finds no content folder and answers the system's text for a missing folder.
  EXPECT_EQ(answer_of(call_handler("install_downloaded_depot", move), true), nullptr);
  EXPECT_EQ(answer_of(call_handler("find_warframe_install_cmd", "{}"), true), target);
  EXPECT_EQ(answer_of(call_handler("install_downloaded_depot", move), false),
            platform::system_error_text(test::kMissingFolder));
}

}  // namespace
}  // namespace corvane
