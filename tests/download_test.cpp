// The installer download against a local HTTP(S) server: progress events, what is saved, and
// the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bootstrapper_download.hpp"
#include "bootstrapper_launch.hpp"
#include "build_settings.hpp"
#include "fixtures/fixture_server.hpp"
#include "json_read.hpp"
#include "long_work.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "support/test_support.hpp"
#include "support_log.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane {
namespace {

using test::FixtureServer;
using test::TempDir;
namespace fs = std::filesystem;

using test::RecordingEmitter;

std::string little_endian(std::uint32_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

// The fixture server's body: a 64 KiB block repeated, byte o being o % 251 except for the
// Windows executable headers it opens with ("MZ", offset 0x40 at 0x3C, "PE\0\0" at 0x40, a
// file header with one section, whose entry at 0x58 places its data from 0x200 to the end).
std::string expected_body(std::size_t size) {
  std::string block(65536, '\0');
  for (std::size_t o = 0; o < block.size(); ++o) block[o] = static_cast<char>(o % 251);
  block.replace(0, 2, "MZ");
  block.replace(0x3C, 4, little_endian(0x40, 4));
  block.replace(0x40, 4, std::string("PE\0\0", 4));
  block.replace(0x44, 20, std::string(20, '\0'));
  block.replace(0x44, 4, little_endian(0x8664, 2) + little_endian(1, 2));
  block.replace(0x58, 40, std::string(".data\0\0\0", 8) + std::string(32, '\0'));
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = block[i % block.size()];
  const std::uint32_t raw = size > 0x200 ? static_cast<std::uint32_t>(size - 0x200) : 0;
  const std::string entry = little_endian(raw, 4) + little_endian(raw ? 0x200 : 0, 4);
  for (std::size_t i = 0; i < entry.size() && 0x68 + i < size; ++i) body[0x68 + i] = entry[i];
  return body;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What a folder lists after `name` was downloaded into it: Wine keeps the file's download mark,
// a "Zone.Identifier" stream on Windows, as a file of that name beside it.
std::vector<std::string> downloaded(const std::string& name) {
#ifdef _WIN32
  if (GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version"))
    return {name, name + ":Zone.Identifier"};
#endif
  return {name};
}

// Every event is a progress event with the running byte count; returns the counts.
std::vector<std::uint64_t> check_progress(const RecordingEmitter& app, std::uint64_t total) {
  std::vector<std::uint64_t> counts;
  std::uint64_t last = 0;
  for (const auto& [name, payload] : app.events()) {
    EXPECT_EQ(name, "bootstrapper-download-progress");
    // The exact figures are pinned by DownloadProgressPayload.ExactFigures; here, their course.
    const Json& parsed = payload;
    EXPECT_EQ(parsed.size(), 1u) << payload;
    const Json& progress = parsed.at("progress");
    EXPECT_EQ(progress.size(), 3u) << payload;
    const std::uint64_t downloaded = progress.at("downloaded");
    EXPECT_GT(downloaded, last) << "pieces are never empty and arrive in order";
    EXPECT_EQ(progress.at("total").get<std::uint64_t>(), total) << payload;
    const double percentage = total == 0 ? 0.0 : 100.0 * downloaded / total;
    EXPECT_NEAR(progress.at("percentage").get<double>(), percentage, 1e-4) << payload;
    counts.push_back(downloaded);
    last = downloaded;
  }
  return counts;
}

const std::string kInstaller = kBootstrapperDownloadPath;

// One plain-HTTP server for the whole suite; each test picks its answer by query string.
class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<FixtureServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  static std::string url(const std::string& path_and_query) { return server_->url(path_and_query); }
  static std::unique_ptr<FixtureServer> server_;
};
std::unique_ptr<FixtureServer> Download::server_;

TEST(DownloadProgressPayload, ExactFigures) {
  struct Case {
    std::uint64_t downloaded, total;
    const char* text;
  };
  const Case cases[] = {
      {250, 1000, R"({"progress":{"downloaded":250,"total":1000,"percentage":25.0}})"},
      {1000, 1000, R"({"progress":{"downloaded":1000,"total":1000,"percentage":100.0}})"},
      {0, 0, R"({"progress":{"downloaded":0,"total":0,"percentage":0.0}})"},
      {4096, 0, R"({"progress":{"downloaded":4096,"total":0,"percentage":0.0}})"},
      {1, 3, R"({"progress":{"downloaded":1,"total":3,"percentage":33.333336}})"},
      {999, 1000, R"({"progress":{"downloaded":999,"total":1000,"percentage":99.9}})"},
      {1, 1000000, R"({"progress":{"downloaded":1,"total":1000000,"percentage":0.0001}})"},
      // Single precision: 2^24+1 and 2^24+3 round to 2^24 and 2^24+4 before dividing.
      {16777217, 16777219,
       R"({"progress":{"downloaded":16777217,"total":16777219,"percentage":99.99998}})"},
      {6000000000, 8000000000,
       R"({"progress":{"downloaded":6000000000,"total":8000000000,"percentage":75.0}})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(to_json_text(OrderedJson(download_progress(c.downloaded, c.total))), c.text)
        << c.downloaded << "/" << c.total;
}

TEST_F(Download, ContentLengthBodyEventsThenAnswer) {
  TempDir dir;
  const std::string dest = dir.str("Bootstrapper Setup.exe");
  test::write_file(dest, "an older installer");
  // A slow event system: the answer must still wait for every event.
  RecordingEmitter app(std::chrono::microseconds(2000));
  const std::size_t size = 300000;
  const Status s =
      download_with_progress(app, url(kInstaller + "?size=300000&chunk=20000&delay=5"), dest);
  ASSERT_TRUE(s.ok()) << s.error();

  const auto counts = check_progress(app, size);
  ASSERT_FALSE(counts.empty());
  EXPECT_GT(counts.size(), 1u);
  EXPECT_EQ(counts.back(), size);
  EXPECT_EQ(to_json_text(app.events().back().second),
            R"({"progress":{"downloaded":300000,"total":300000,"percentage":100.0}})");
  EXPECT_EQ(test::read_file(dest), expected_body(size));
  EXPECT_EQ(folder_entries(dir.path()), downloaded("Bootstrapper Setup.exe"));
}

TEST_F(Download, ChunkedBodyHasNoTotal) {
  TempDir dir;
  const std::string dest = dir.str("setup.exe");
  RecordingEmitter app;
  const Status s = download_with_progress(
      app, url(kInstaller + "?mode=chunked&size=100000&chunk=10000&delay=5"), dest);
  ASSERT_TRUE(s.ok()) << s.error();
  const auto counts = check_progress(app, 0);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), 100000u);
  EXPECT_EQ(to_json_text(app.events().back().second),
            R"({"progress":{"downloaded":100000,"total":0,"percentage":0.0}})");
  EXPECT_EQ(test::read_file(dest), expected_body(100000));
}

TEST_F(Download, EmptyBodySavesEmptyFileWithoutEvents) {
  TempDir dir;
  const std::string dest = dir.str("setup.exe");
  test::write_file(dest, "old");
  RecordingEmitter app;
  const Status s = download_with_progress(app, url(kInstaller + "?mode=empty"), dest);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(fs::is_regular_file(dest));
  EXPECT_EQ(test::read_file(dest), "");
}

// Each failure leaves the destination as it was and no temporary file behind. A body past the
// limit, announced or not, is one of them: it stops before a byte past the limit is written.
TEST_F(Download, FailuresKeepTheOldFile) {
  FixtureServer tls({.tls = true});
  const platform::HttpLimits small{.max_bytes = 100000};
  const std::string too_large = platform::too_large_text(small.max_bytes);
  struct Case {
    const char* what;
    std::string url;
    std::string error;  // exact text, when it is ours
    bool events_allowed;
    platform::HttpLimits limits{};
  };
  const Case cases[] = {
      {"404 page", url(kInstaller + "?mode=404"), "HTTP 404", false},
      {"cut halfway", url(kInstaller + "?mode=cut&size=200000&chunk=10000&delay=2"), "", true},
      {"11 redirects", url(kInstaller + "?redirects=11&size=10"), "", false},
      {"self-signed TLS", tls.url(kInstaller), "", false},
      {"nothing listening", "http://127.0.0.1:1" + kInstaller, "", false},
      {"announced one byte over the limit", url(kInstaller + "?size=100001"), too_large, false,
       small},
      {"announced over the build's limit", url(kInstaller + "?size=1000&announce=1073741825"),
       platform::too_large_text(build::kMaxInstallerBytes), false},
      {"close-delimited, one byte over", url(kInstaller + "?mode=close&size=100001"), too_large,
       true, small},
      {"close-delimited, endless", url(kInstaller + "?mode=endless&chunk=65536"), too_large, true,
       small},
      {"chunked, endless", url(kInstaller + "?mode=endlesschunked&chunk=65536"), too_large, true,
       small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string dest = dir.str("setup.exe");
    test::write_file(dest, "the installer that runs");
    RecordingEmitter app;
    const Status s = download_with_progress(app, c.url, dest, {}, c.limits);
    ASSERT_FALSE(s.ok());
    if (!c.error.empty()) {
      EXPECT_EQ(s.error(), c.error);
    } else {
      EXPECT_FALSE(s.error().empty());
    }
    if (!c.events_allowed) {
      EXPECT_TRUE(app.events().empty());
    }
    for (const auto& [name, payload] : app.events())
      EXPECT_LE(payload["progress"]["downloaded"].get<std::uint64_t>(), c.limits.max_bytes);
    EXPECT_EQ(test::read_file(dest), "the installer that runs");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"setup.exe"});
  }
}

// A server that stops sending but keeps the connection open: the download gives up instead of
// waiting forever, and the old installer stays.
// The player presses "Annuler" during a slow download: the earlier installer stays.
TEST_F(Download, ACancelledDownloadKeepsTheOldInstallerAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string dest = dir.str("setup.exe");
  test::write_file(dest, "old installer");
  // A cancel before the download belongs to earlier work.
  ASSERT_TRUE(cancel_long_work().ok());
  std::atomic<bool> asked{false};
  const RecordingEmitter app([&](std::string_view, const OrderedJson&) {
    if (!asked.exchange(true)) static_cast<void>(cancel_long_work());
  });
  const Status s =
      download_with_progress(app, url(kInstaller + "?size=4000000&chunk=10000&delay=20"), dest);
  ASSERT_TRUE(asked);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), kCancelled);
  EXPECT_EQ(test::read_file(dest), "old installer");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "a temporary file is left";
}

TEST_F(Download, AStalledTransferGivesUp) {
  TempDir dir;
  const std::string dest = dir.str("setup.exe");
  test::write_file(dest, "the installer that runs");
  std::size_t received = 0;
  const Status s = platform::http_download(
      url(kInstaller + "?mode=stall&size=200000&chunk=10000"), dest,
      [](const platform::HttpHead&) { return ok(); }, [&](std::size_t n) { received += n; },
      [](const platform::ReadAt&) { return ok(); },
      platform::HttpLimits{std::chrono::seconds(10), std::chrono::seconds(1)});
  ASSERT_FALSE(s.ok());
  EXPECT_FALSE(s.error().empty());
#ifndef _WIN32
  // Wine's WinHTTP hands over nothing until its read buffer is full, so only here.
  EXPECT_GT(received, 0u) << "it stalled after the first half, not before";
#endif
  EXPECT_EQ(test::read_file(dest), "the installer that runs");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"setup.exe"});
}

TEST_F(Download, CutConnectionKeepsTheEventsAlreadySent) {
  TempDir dir;
  RecordingEmitter app;
  const Status s = download_with_progress(
      app, url(kInstaller + "?mode=cut&size=200000&chunk=10000&delay=5"), dir.str("setup.exe"));
  ASSERT_FALSE(s.ok());
  const auto counts = check_progress(app, 200000);
  ASSERT_FALSE(counts.empty());
  EXPECT_LE(counts.back(), 100000u);
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

// A body that ends where the connection closes looks whole to the client: only the installer's
// own structure can tell that it was cut.
TEST_F(Download, AnInstallerCutWhereTheConnectionClosedIsRefused) {
  TempDir dir;
  const std::string dest = dir.str("Bootstrapper Setup.exe");
  const std::string older = expected_body(4096);
  test::write_file(dest, older);
  RecordingEmitter app;
  const Status cut = download_with_progress(
      app, url(kInstaller + "?mode=closecut&size=200000&chunk=10000"), dest, vet_windows_program);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), kNotWindowsProgram);
  EXPECT_EQ(test::read_file(dest), older);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Bootstrapper Setup.exe"});

  const Status whole = download_with_progress(
      app, url(kInstaller + "?mode=close&size=200000&chunk=10000"), dest, vet_windows_program);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(test::read_file(dest), expected_body(200000));
}

// The page shows the limit as it shows sizes (ui/src/format.ts): decimal units, one decimal, a
// comma, a narrow no-break space between thousands and a no-break space before the unit.
TEST(TooLargeText, WritesTheLimitAsThePageWritesSizes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1073741824, "1,1\u00a0Go"},
      {1000000000, "1,0\u00a0Go"},
      {2500000, "2,5\u00a0Mo"},
      {100000, "100,0\u00a0ko"},
      {999950000, "1\u202f000,0\u00a0Mo"},  // rounds up into the next thousand, not the unit
      {50, "0,1\u00a0ko"},
      {18446744073709551615u, "18\u202f446\u202f744\u202f073,7\u00a0Go"},
  };
  for (const auto& [bytes, figure] : cases)
    EXPECT_EQ(
        platform::too_large_text(bytes),
        std::string("Le fichier téléchargé dépasse la taille maximale permise (") + figure + ").");
}

TEST_F(Download, ABodyOfExactlyTheLimitIsKept) {
  for (const std::string mode : {"length", "close", "chunked"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    RecordingEmitter app;
    const Status s = download_with_progress(app, url(kInstaller + "?size=100000&mode=" + mode),
                                            dir.str("setup.exe"), {}, {.max_bytes = 100000});
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(test::read_file(dir.str("setup.exe")), expected_body(100000));
  }
}

#ifndef _WIN32
TEST_F(Download, ClientDescriptions) {
  FixtureServer tls({.tls = true});
  TempDir dir;
  RecordingEmitter app;
  const Status s = download_with_progress(app, tls.url(kInstaller), dir.str("setup.exe"));
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("certificate"), std::string::npos) << s.error();
  const Status r =
      download_with_progress(app, "http://127.0.0.1:1" + kInstaller, dir.str("setup.exe"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("connect"), std::string::npos) << r.error();
}
#endif

#ifdef _WIN32
// The mark browsers leave, read back from the file's "Zone.Identifier" stream (under Wine, a file
// of that name beside it).
TEST_F(Download, TheSavedInstallerCarriesTheInternetZoneMark) {
  TempDir dir;
  const std::string dest = dir.str("Bootstrapper Setup.exe");
  const std::string address = url(kInstaller + "?size=1000");
  RecordingEmitter app;
  const Status s = download_with_progress(app, address, dest, vet_windows_program);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(test::read_file(fs::u8path(dest + ":Zone.Identifier")),
            "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + address + "\r\n");
}

// Where the mark cannot be written (a FAT volume has no streams), the installer is kept all the
// same and the support log says so. Under Wine a folder standing where the stream's file would go
// refuses it.
TEST_F(Download, AMarkThatCannotBeWrittenIsOnlyLogged) {
  TempDir dir;
  support_log::start(dir.str("log/corvane-installer.log"));
  const std::string dest = dir.str("Bootstrapper Setup.exe");
  ASSERT_TRUE(fs::create_directory(fs::u8path(dest + ":Zone.Identifier")));
  RecordingEmitter app;
  const Status s = download_with_progress(app, url(kInstaller + "?size=1000"), dest);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(test::read_file(dest), expected_body(1000));
  const std::string log = test::read_file(fs::u8path(dir.str("log/corvane-installer.log")));
  // The folder is written as the log writes paths (the home folder by its short name).
  const std::size_t at = log.find(" download: no download mark on ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(line.find("\\Bootstrapper Setup.exe, "), std::string::npos) << line;
}
#endif

TEST_F(Download, TenRedirectsAreFollowed) {
  TempDir dir;
  RecordingEmitter app;
  const Status s = download_with_progress(app, url(kInstaller + "?redirects=10&size=1000"),
                                          dir.str("setup.exe"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(test::read_file(dir.str("setup.exe")), expected_body(1000));
  EXPECT_EQ(to_json_text(app.events().back().second),
            R"({"progress":{"downloaded":1000,"total":1000,"percentage":100.0}})");
}

TEST_F(Download, MissingFolderFailsAfterTheHead) {
  TempDir dir;
  RecordingEmitter app;
  const std::string dest = dir.str("missing") + "/setup.exe";
  // Nothing listening would fail before the head; this must be the file system's refusal.
  bool head_seen = false;
  const Status s = platform::http_download(
      url(kInstaller), dest,
      [&](const platform::HttpHead& head) {
        head_seen = true;
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.content_length, std::optional<std::uint64_t>(65536));
        return ok();
      },
      [](std::size_t) { ADD_FAILURE() << "no piece may be written"; },
      [](const platform::ReadAt&) { return ok(); });
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(head_seen);
  EXPECT_NE(s.error().find("(os error "), std::string::npos) << s.error();
  EXPECT_TRUE(folder_entries(dir.path()).empty());

  const Status t = download_with_progress(app, url(kInstaller), dest);
  EXPECT_EQ(t.error(), s.error());
  EXPECT_TRUE(app.events().empty());
}

TEST_F(Download, LargeBodyArrivesWhole) {
  TempDir dir;
  RecordingEmitter app;
  const std::size_t size = 8 * 1024 * 1024 + 7;
  const Status s = download_with_progress(
      app, url(kInstaller + "?size=" + std::to_string(size) + "&chunk=262144"),
      dir.str("setup.exe"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(check_progress(app, size).back(), size);
  EXPECT_EQ(test::read_file(dir.str("setup.exe")), expected_body(size));
}

// Downloads killed half-way, as a crash would: each attempt reuses the one temporary name, and
// the next download to finish removes it, with any file left by the naming of earlier builds.
TEST(DownloadFixture18480, KilledDownloadsLeaveAtMostOneTemporaryFile) {
  FixtureServer server({.port = 18480});
  TempDir dir;
  const std::string dest = dir.str("Bootstrapper Setup.exe");
  const std::string temp = dest + std::string(platform::kPendingSuffix);
  test::write_file(dest + ".0badc0de.part", "left by an earlier build");
  RecordingEmitter app;
  // What the program's fixed address answers: a slow body, then a normal one.
  const auto answer = [&](const std::string& query) {
    ASSERT_TRUE(download_with_progress(app, server.url("/__fixture/bootstrapper?" + query),
                                       dir.str("control"))
                    .ok());
  };
  answer("size=400000&chunk=10000&delay=100");
  for (int attempt = 0; attempt < 2; ++attempt) {
    test::Child download =
        test::invoke_in_background("download_bootstrapper", Json{{"destPath", dest}}.dump());
    while (download.running() && !fs::exists(temp))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    download.kill();
    ASSERT_TRUE(fs::exists(temp)) << "attempt " << attempt;
  }
  EXPECT_LT(fs::file_size(temp), 400000u);
  std::vector<std::string> left = folder_entries(dir.path());
  std::vector<std::string> expected = downloaded("control");
  expected.push_back("Bootstrapper Setup.exe.corvane-part");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);

  answer("size=70000");
  const auto r = test::invoke("download_bootstrapper", Json{{"destPath", dest}}.dump());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  left = folder_entries(dir.path());
  expected = downloaded("Bootstrapper Setup.exe");
  for (const std::string& name : downloaded("control")) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(test::read_file(dest), expected_body(70000));
}

// The server may publish the installer's SHA-256 in its launcher-info document; the page passes
// the record back with the download, which then keeps only the file that digest names. Through
// the command surface, as the page calls it.
TEST(DownloadFixture18480, APublishedDigestKeepsOnlyTheInstallerItNames) {
  FixtureServer server({.port = 18480});
  TempDir control;
  ASSERT_TRUE(download_with_progress(Emitter{}, server.url("/__fixture/bootstrapper?size=70000"),
                                     control.str("control"))
                  .ok());
  // `sha256sum` of the fixture server's 70000-byte answer.
  const std::string digest = "ceb2b49f089c584a15167cad0f2367ccf7bd68e1ffc07bd9f7f1383eb8b2ce49";
  const auto record = [](const Json& sha256) {
    Json r = {{"serverName", "Corvane"},
              {"host", "h"},
              {"httpsPort", 443},
              {"secureConnections", true},
              {"client", {{"steamAppId", 230410}, {"steamDepotId", 230411}}}};
    if (!sha256.is_null()) r["bootstrapperSha256"] = sha256;
    return r;
  };
  std::string capitals = digest;
  for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string other = digest;
  other.back() = '8';
  struct Case {
    const char* what;
    Json server;
    bool kept;
  };
  const Case cases[] = {
      {"the digest of what arrives", record(digest), true},
      {"the same in capitals", record(capitals), true},
      {"another digest", record(other), false},
      {"the digest of an empty file",
       record("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"), false},
      {"no digest published", record(nullptr), true},
      {"a digest of another form is no digest", record(digest.substr(1)), true},
      {"no record", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string dest = dir.str("Bootstrapper Setup.exe");
    test::write_file(dest, "the installer already there");
    const auto r = test::invoke("download_bootstrapper",
                                Json{{"destPath", dest}, {"server", c.server}}.dump());
    if (c.kept) {
      ASSERT_EQ(r.exit_code, 0) << r.out;
      EXPECT_TRUE(test::read_file(dest) == expected_body(70000)) << "not the body sent";
    } else {
      ASSERT_EQ(r.exit_code, 1) << r.out;
      EXPECT_TRUE(r.out.ends_with(
          "error \"Le fichier téléchargé ne correspond pas à l'empreinte publiée par le serveur : "
          "rien n'a été gardé.\"\n"))
          << r.out;
      EXPECT_TRUE(test::read_file(dest) == "the installer already there") << "replaced";
      EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Bootstrapper Setup.exe"});
    }
  }
}

// Through the command surface, as the page calls it: the test builds download from port 18480.
// Every event line is the wire form, keys in its order, with and without a Content-Length.
TEST(DownloadFixture18480, InvokeDownloadBootstrapperWritesTheWireForm) {
  FixtureServer server({.port = 18480});
  struct Case {
    const char* query;
    std::regex each;
    const char* last;
  };
  const Case cases[] = {
      {"size=65536",
       std::regex(R"(event bootstrapper-download-progress )"
                  R"(\{"progress":\{"downloaded":[0-9]+,"total":65536,"percentage":[0-9.]+\}\})"),
       "event bootstrapper-download-progress "
       R"({"progress":{"downloaded":65536,"total":65536,"percentage":100.0}})"},
      {"mode=chunked&size=65536&chunk=16384",
       std::regex(R"(event bootstrapper-download-progress )"
                  R"(\{"progress":\{"downloaded":[0-9]+,"total":0,"percentage":0\.0\}\})"),
       "event bootstrapper-download-progress "
       R"({"progress":{"downloaded":65536,"total":0,"percentage":0.0}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    TempDir dir;
    // What the program's fixed address answers from now on.
    ASSERT_TRUE(download_with_progress(
                    Emitter{}, server.url(std::string("/__fixture/bootstrapper?") + c.query),
                    dir.str("control"))
                    .ok());
    const std::string dest = dir.str("Bootstrapper Setup.exe");
    const auto r = test::invoke("download_bootstrapper", Json{{"destPath", dest}}.dump());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1)
      lines.push_back(r.out.substr(start, end - start - (end > start && r.out[end - 1] == '\r')));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "ok null");
    EXPECT_EQ(lines[lines.size() - 2], c.last);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], c.each)) << lines[i];
    EXPECT_EQ(test::read_file(dest), expected_body(65536));
  }
}

}  // namespace
}  // namespace corvane
