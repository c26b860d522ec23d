// The installer launch and the Linux Bootstrapper, run for real: programs in temporary folders,
// the local fixture server, and a stand-in `wine` put first on PATH.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bootstrapper.hpp"
#include "bootstrapper_download.hpp"
#include "bootstrapper_launch.hpp"
#include "fixtures/fixture_server.hpp"
#include "json_read.hpp"
#include "launch_test.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::reader_of;
using test::RecordingEmitter;
using test::TempDir;

// The smallest file that passes for a Windows program: "MZ", the offset 0x40 at 0x3C, the PE
// signature there, a file header with one section and no optional header, the section's entry
// at 0x58, and its 16 bytes of data at 0x80.
std::string tiny_pe() {
  std::string bytes(0x90, '\0');
  bytes.replace(0, 2, "MZ");
  bytes[0x3C] = 0x40;
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  bytes[0x44] = 0x64;  // x64
  bytes[0x45] = static_cast<char>(0x86);
  bytes[0x46] = 1;  // one section
  bytes.replace(0x58, 5, ".text");
  bytes[0x68] = 0x10;                     // its size in the file...
  bytes[0x6C] = static_cast<char>(0x80);  // ...and where it starts
  bytes.replace(0x80, 16, std::string(16, '\x90'));
  return bytes;
}

void write_program(const fs::path& path, const std::string& text) {
  test::write_file(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Waits for a file that another process writes; the wait only bounds a hang, it measures
// nothing.
bool eventually_exists(const fs::path& path) {
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(IsWindowsProgram, NeedsTheHeadersAndEverySectionWithinTheFile) {
  const std::string pe = tiny_pe();
  std::string wrong_signature = pe;
  wrong_signature[0x43] = 1;
  std::string far_offset = pe;
  far_offset[0x3C] = far_offset[0x3D] = far_offset[0x3E] = far_offset[0x3F] = '\xFF';
  std::string big_optional_header = pe;
  big_optional_header[0x54] = 0x70;  // pushes the section table past the end
  std::string high_offset(0x200, '\0');
  high_offset[0] = 'M';
  high_offset[1] = 'Z';
  high_offset[0x3C] = 0x80;
  high_offset[0x3D] = 0x01;  // 0x180
  high_offset.replace(0x180, 4, std::string("PE\0\0", 4));
  struct Case {
    const char* name;
    std::string bytes;
    bool expected;
  };
  const Case cases[] = {
      {"smallest program", pe, true},
      {"signature past the DOS header", high_offset, true},
      {"empty file", "", false},
      {"MZ only", "MZ", false},
      {"HTML error page", "<html><body>404 Not Found</body></html>" + std::string(64, ' '), false},
      {"shell script", "#!/bin/sh\n" + std::string(100, '#'), false},
      {"wrong signature", wrong_signature, false},
      {"offset past the end", far_offset, false},
      {"file ends inside the signature", pe.substr(0, 0x42), false},
      {"file ends inside the section table", pe.substr(0, 0x70), false},
      {"file ends inside a section (a cut download)", pe.substr(0, 0x8F), false},
      {"section table past the end", big_optional_header, false},
  };
  for (const Case& c : cases) {
    auto got = is_windows_program(reader_of(c.bytes));
    ASSERT_TRUE(got.ok()) << c.name;
    EXPECT_EQ(got.value(), c.expected) << c.name;
  }
}

TEST(OpenInstaller, RefusesMissingFilesAndAnythingButAWindowsProgram) {
  TempDir dir;
  EXPECT_EQ(open_installer(dir.str("absent.exe")).error(),
            "No such file or directory (os error 2)");

  // A downloaded script that is executable here is still not started.
  const fs::path script = dir.path() / "Bootstrapper Setup.exe";
  write_program(script, "#!/bin/sh\ntouch ran\n");
  EXPECT_EQ(open_installer(script.string()).error(), kNotWindowsProgram);
  test::write_file(dir.path() / "page.exe", "<html>404</html>");
  EXPECT_EQ(open_installer(dir.str("page.exe")).error(), kNotWindowsProgram);
  // A program started after them, the same way, has run: a refused one started would have too.
  const fs::path later = dir.path() / "later";
  write_program(later, "#!/bin/sh\ntouch later-ran\n");
  ASSERT_TRUE(platform::start_detached(later.string(), dir.str(), [](const platform::HeldFile&) {
                return ok();
              }).ok());
  ASSERT_TRUE(eventually_exists(dir.path() / "later-ran"));
  EXPECT_FALSE(fs::exists(dir.path() / "ran"));
}

// Field `index` (1-based) of /proc/<pid>/stat, after the command name.
long stat_field(const std::string& stat_line, int index) {
  std::string rest = stat_line.substr(stat_line.rfind(')') + 2);
  std::istringstream in(rest);
  std::string field;
  for (int i = 3; i <= index; ++i) in >> field;
  return std::stol(field);
}

TEST(StartDetached, ProgramOutlivesTheCallInItsOwnSessionWithNothingLeftToReap) {
  TempDir dir;
  const fs::path work = dir.path() / "work folder";
  fs::create_directory(work);
  const fs::path program = dir.path() / "installer";
  const fs::path go = dir.path() / "go";
  // Writes only once the test says so, after the call has returned (given up after a minute,
  // so that a failed test leaves nothing running).
  write_program(program, "#!/bin/sh\ni=0\nwhile [ ! -e '" + go.string() +
                             "' ] && [ $i -lt 6000 ]; do\n  sleep 0.01; i=$((i + 1))\ndone\n"
                             "cat /proc/$$/stat > stat.tmp\npwd >> stat.tmp\nmv stat.tmp done\n");

  std::string vetted;
  ASSERT_TRUE(platform::start_detached(program.string(), work.string(),
                                       [&](const platform::HeldFile& file) {
                                         vetted = file.read_at(0, 9).value();
                                         return ok();
                                       })
                  .ok());
  EXPECT_EQ(vetted, "#!/bin/sh");
  // No child of ours is left, not even a zombie: the program was handed to init.
  int st = 0;
  EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  test::write_file(go, "");
  ASSERT_TRUE(eventually_exists(work / "done"));
  std::istringstream lines(test::read_file(work / "done"));
  std::string stat_line, cwd;
  std::getline(lines, stat_line);
  std::getline(lines, cwd);
  EXPECT_EQ(cwd, work.string());
  EXPECT_NE(stat_field(stat_line, 4), getpid()) << "parent";
  EXPECT_NE(stat_field(stat_line, 6), getsid(0)) << "session";
}

TEST(StartDetached, VetRefusalAndStartFailures) {
  TempDir dir;
  const fs::path program = dir.path() / "p";
  write_program(program, "#!/bin/sh\ntouch ran\n");
  auto refuse = [](const platform::HeldFile&) -> Status { return Error{"non"}; };
  EXPECT_EQ(platform::start_detached(program.string(), dir.str(), refuse).error(), "non");

  auto pass = [](const platform::HeldFile&) { return ok(); };
  EXPECT_EQ(platform::start_detached(program.string(), dir.str("missing"), pass).error(),
            "No such file or directory (os error 2)");
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  // Without any execute bit, even root may not run it.
  EXPECT_EQ(platform::start_detached(program.string(), dir.str(), pass).error(),
            "Permission denied (os error 13)");
  EXPECT_FALSE(fs::exists(dir.path() / "ran"));
}

// ---- The Linux Bootstrapper script -------------------------------------------------------

// `python3 -m http.server` on 127.0.0.1, serving a folder, stopped with the test.
// The installer's site, a stand-in `wine` first on PATH, and a parent for game folders.
class LinuxBootstrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    // Prints its arguments and folder, a line on stderr between two on stdout, a byte that
    // is not UTF-8, then ends as FAKE_WINE_END says.
    write_program(bin_.path() / "wine",
                  "#!/bin/sh\n"
                  "echo \"wine $*\"\n"
                  "echo \"cwd $(pwd)\"\n"
                  "echo 'on stderr' >&2\n"
                  "printf 'caf\\351\\r\\n'\n"
                  "case \"${FAKE_WINE_END:-0}\" in\n"
                  "  kill) kill -TERM $$ ;;\n"
                  "  *) exit \"${FAKE_WINE_END:-0}\" ;;\n"
                  "esac\n");
    old_path_ = std::getenv("PATH");
    setenv("PATH", (bin_.str() + ":" + old_path_).c_str(), 1);
    unsetenv("FAKE_WINE_END");
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("FAKE_WINE_END");
  }
  std::string installer_url(const std::string& query = "") const {
    return server_.url(std::string(kBootstrapperDownloadPath) + query);
  }

  test::FixtureServer server_;
  TempDir bin_, games_;
  std::string old_path_;
};

// The lines of "linux-bootstrapper-output", after checking that every download progress event
// comes before the first of them.
std::vector<std::string> output_lines(const RecordingEmitter& app,
                                      std::size_t* progress = nullptr) {
  std::vector<std::string> lines;
  std::size_t downloads = 0;
  for (const auto& [event, payload] : app.events()) {
    if (event == BootstrapperDownloadProgress::kEvent) {
      EXPECT_TRUE(lines.empty()) << "a download event after the output began";
      ++downloads;
      continue;
    }
    EXPECT_EQ(event, LinuxBootstrapperOutput::kEvent);
    // As the page reads it: text that is not UTF-8 has U+FFFD in its place.
    lines.push_back(Json::parse(to_json_text(payload)).at("line").get<std::string>());
  }
  if (progress) *progress = downloads;
  return lines;
}

TEST_F(LinuxBootstrapper, DownloadsWithProgressThenStreamsWineLinesInOrder) {
  const fs::path game = games_.path() / "Warframe Corvane";
  fs::create_directory(game);
  RecordingEmitter app;
  const Status s = run_installer_with_wine(app, game.string(), installer_url("?size=300000"));
  ASSERT_TRUE(s.ok()) << s.error();

  std::size_t downloads = 0;
  const std::vector<std::string> expected = {
      "Installeur enregistré : " + game.string() + "/Bootstrapper Setup.exe",
      "Lancement de l'installeur avec Wine...",
      "wine ./Bootstrapper Setup.exe",
      "cwd " + game.string(),
      "on stderr",
      "caf\xEF\xBF\xBD",
  };
  EXPECT_EQ(output_lines(app, &downloads), expected);
  EXPECT_GT(downloads, 0u);
  EXPECT_EQ(to_json_text(app.events().front().second).find(R"({"progress":{"downloaded":)"), 0u);
  EXPECT_EQ(to_json_text(app.events().back().second), "{\"line\":\"caf\xEF\xBF\xBD\"}");
  EXPECT_EQ(fs::file_size(game / "Bootstrapper Setup.exe"), 300000u);
  EXPECT_EQ(std::distance(fs::directory_iterator(game), fs::directory_iterator()), 1)
      << "the installer only: no script, no temporary file";
}

TEST_F(LinuxBootstrapper, FailuresStartNothingAndLeaveNoFile) {
  struct Case {
    const char* name;
    std::string query;     // how the site answers
    const char* wine_end;  // how the stand-in wine ends
    std::string error;     // empty: the HTTP client's own text, whatever it is
    bool wine_ran;
  };
  const Case cases[] = {
      {"installer fails", "", "3", "l'installeur s'est terminé avec le code 3", true},
      {"installer killed", "", "kill", "l'installeur a été arrêté par le signal 15", true},
      {"not found on the site", "?mode=404", "0", "HTTP 404", false},
      {"connection cut", "?mode=cut&size=100000", "0", "", false},
      {"not a Windows program", "?mode=closecut&size=100000", "0", kNotWindowsProgram, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("FAKE_WINE_END", c.wine_end, 1);
    TempDir game;
    RecordingEmitter app;
    const Status s = run_installer_with_wine(app, game.str(), installer_url(c.query));
    ASSERT_FALSE(s.ok());
    if (!c.error.empty()) {
      EXPECT_EQ(s.error(), c.error);
    }
    EXPECT_EQ(!output_lines(app).empty(), c.wine_ran) << "output only once wine runs";
    EXPECT_EQ(fs::exists(game.path() / "Bootstrapper Setup.exe"), c.wine_ran);
    EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), fs::directory_iterator()),
              c.wine_ran ? 1 : 0);
  }
}

TEST_F(LinuxBootstrapper, WithoutWineNothingIsDownloaded) {
  setenv("PATH", bin_.str("empty-folder").c_str(), 1);
  RecordingEmitter app;
  EXPECT_EQ(run_installer_with_wine(app, games_.str(), installer_url()).error(), kWineMissing);
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(fs::is_empty(games_.path()));
}

TEST_F(LinuxBootstrapper, HostileFolderNamesStayInert) {
  const char* names[] = {"$(touch injected)",
                         "\"; touch injected; \"",
                         "`touch injected`",
                         "l'été -- $HOME",
                         "a\nb",
                         "-rf"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TempDir parent;
    const fs::path game = parent.path() / name;
    fs::create_directory(game);
    RecordingEmitter app;
    const Status s = run_installer_with_wine(app, game.string(), installer_url());
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(output_lines(app).at(2), "wine ./Bootstrapper Setup.exe");
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(parent.path()))
      entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{name});
    EXPECT_FALSE(fs::exists(game / "injected"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
  }
}

// Wine is found before it is started in the install folder: a file named "wine" there is not
// taken for it, even with a PATH that names the current folder (an empty element) first.
TEST_F(LinuxBootstrapper, AWineInTheInstallFolderIsNeverRun) {
  setenv("PATH", (":" + bin_.str() + ":" + old_path_).c_str(), 1);
  TempDir game;
  write_program(game.path() / "wine", "#!/bin/sh\necho planted\ntouch planted-wine-ran\n");
  RecordingEmitter app;
  const Status s = run_installer_with_wine(app, game.str(), installer_url());
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(output_lines(app).at(2), "wine ./Bootstrapper Setup.exe");
  EXPECT_FALSE(fs::exists(game.path() / "planted-wine-ran"));
}

TEST_F(LinuxBootstrapper, AMissingFolderFailsWithTheSystemText) {
  RecordingEmitter app;
  EXPECT_EQ(run_installer_with_wine(app, games_.str("missing"), installer_url()).error(),
            "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(games_.path() / "missing"));
}

// The command as the page calls it, with the server's record: a published digest that the
// downloaded installer matches lets Wine run it; any other keeps nothing, runs nothing and leaves
// the earlier installer. The test builds download from port 18480.
class LinuxBootstrapperFixture18480 : public LinuxBootstrapper {};

TEST_F(LinuxBootstrapperFixture18480, APublishedDigestDecidesWhetherWineRuns) {
  test::FixtureServer site({.port = 18480});
  TempDir control;
  ASSERT_TRUE(download_with_progress(Emitter{}, site.url("/__fixture/bootstrapper?size=70000"),
                                     control.str("control"))
                  .ok());
  // `sha256sum` of the fixture server's 70000-byte answer.
  const std::string digest = "ceb2b49f089c584a15167cad0f2367ccf7bd68e1ffc07bd9f7f1383eb8b2ce49";
  const auto server = [](const std::string& sha256) {
    return Json{{"serverName", "Corvane"},
                {"host", "h"},
                {"httpsPort", 443},
                {"secureConnections", true},
                {"client", {{"steamAppId", 230410}, {"steamDepotId", 230411}}},
                {"bootstrapperSha256", sha256}};
  };
  std::string other = digest;
  other.front() = 'd';
  for (const auto& [sha256, runs] : {std::pair{digest, true}, std::pair{other, false}}) {
    SCOPED_TRACE(sha256);
    TempDir game;
    const fs::path installer = game.path() / "Bootstrapper Setup.exe";
    test::write_file(installer, "the installer already there");
    const auto r =
        test::invoke("run_linux_bootstrapper",
                     Json{{"installDir", game.str()}, {"server", server(sha256)}}.dump());
    if (runs) {
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_NE(r.out.find("event linux-bootstrapper-output {\"line\":\"wine ./Bootstrapper "
                           "Setup.exe\"}\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(fs::file_size(installer), 70000u);
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_TRUE(r.out.ends_with(
          "error \"Le fichier téléchargé ne correspond pas à l'empreinte publiée par le serveur : "
          "rien n'a été gardé.\"\n"))
          << r.out;
      EXPECT_EQ(r.out.find("linux-bootstrapper-output"), std::string::npos) << r.out;
      EXPECT_TRUE(test::read_file(installer) == "the installer already there") << "replaced";
      EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), fs::directory_iterator()), 1);
    }
  }
}

}  // namespace
}  // namespace corvane
