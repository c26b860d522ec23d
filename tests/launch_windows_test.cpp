// The installer launch and the Linux-only command under Wine, with the real Win32 calls.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bootstrapper.hpp"
#include "bootstrapper_launch.hpp"
#include "platform/wide.hpp"
#include "support/import_hook.hpp"
#include "support/test_support.hpp"
#include "support_log.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The recording powershell.exe built beside this test program: a real Windows program.
fs::path recorder() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / "powershell.exe";
}

const Emitter kNoEvents([](Event e) { ADD_FAILURE() << "unexpected event " << e.name; });

// What the backend asked of the shell and of CreateProcessW while a test watched.
struct ShellCall {
  std::wstring verb, file, parameters, directory;
  ULONG mask;
};
std::vector<ShellCall> shell_calls;
std::vector<std::wstring> created;  // each CreateProcessW's program, else its command line
std::unique_ptr<test::ImportHook> shell_hook, create_hook;

BOOL WINAPI record_shell_execute(SHELLEXECUTEINFOW* info) {
  const auto text = [](const wchar_t* s) { return std::wstring(s ? s : L""); };
  shell_calls.push_back({text(info->lpVerb), text(info->lpFile), text(info->lpParameters),
                         text(info->lpDirectory), info->fMask});
  return reinterpret_cast<decltype(&ShellExecuteExW)>(shell_hook->original())(info);
}

BOOL WINAPI record_create_process(LPCWSTR program, LPWSTR command_line, LPSECURITY_ATTRIBUTES pa,
                                  LPSECURITY_ATTRIBUTES ta, BOOL inherit, DWORD flags, LPVOID env,
                                  LPCWSTR dir, LPSTARTUPINFOW startup,
                                  LPPROCESS_INFORMATION started) {
  created.push_back(program ? program : command_line ? command_line : L"");
  return reinterpret_cast<decltype(&CreateProcessW)>(create_hook->original())(
      program, command_line, pa, ta, inherit, flags, env, dir, startup, started);
}

// Sees the backend's calls to ShellExecuteExW and CreateProcessW for as long as it lives.
class WatchStarts {
 public:
  WatchStarts() {
    shell_calls.clear();
    created.clear();
    shell_hook = std::make_unique<test::ImportHook>("SHELL32.dll", "ShellExecuteExW",
                                                    reinterpret_cast<void*>(&record_shell_execute));
    create_hook = std::make_unique<test::ImportHook>(
        "KERNEL32.dll", "CreateProcessW", reinterpret_cast<void*>(&record_create_process));
  }
  ~WatchStarts() {
    shell_hook.reset();
    create_hook.reset();
  }
};

// Waits for the recorder's record, which appears whole; the wait only bounds a hang.
bool recorded(const fs::path& record) {
  for (int i = 0; i < 200 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(record);
}

// Under Wine every process runs elevated, so CreateProcessW would start a program whose manifest
// requires administrator rights just as the shell does (on Windows it fails with error 740, and
// only the shell shows the consent prompt): the shell's path shows in what is called, not in a
// refusal.
TEST(OpenInstallerWindows, HandsTheProgramToTheShellToStartInItsFolder) {
  test::TempDir dir;
  const fs::path folder = dir.path() / fs::u8path("dossier d'essai été");
  fs::create_directory(folder);
  const fs::path installer = folder / "Bootstrapper Setup.exe";
  fs::copy_file(recorder(), installer);
  const fs::path record = dir.path() / "record.txt";
  SetEnvironmentVariableW(L"CORVANE_RECORD", record.wstring().c_str());
  const std::string path = dir.str("dossier d'essai été\\Bootstrapper Setup.exe");
  Status s = ok();
  {
    WatchStarts watch;
    EXPECT_TRUE(shell_hook->installed()) << "nothing here calls ShellExecuteExW";
    ASSERT_TRUE(create_hook->installed());
    s = open_installer(path);
  }
  SetEnvironmentVariableW(L"CORVANE_RECORD", nullptr);
  ASSERT_TRUE(s.ok()) << s.error();

  ASSERT_EQ(shell_calls.size(), 1u);
  const ShellCall& call = shell_calls.front();
  EXPECT_EQ(call.verb, L"open");
  EXPECT_EQ(call.file, platform::widen(path));
  EXPECT_EQ(call.parameters, L"");
  EXPECT_EQ(call.directory, platform::widen(dir.str("dossier d'essai été")));
  // The call returns once the program has started: the file is held against writers until then.
  EXPECT_TRUE(call.mask & SEE_MASK_NOASYNC) << call.mask;
  EXPECT_TRUE(call.mask & SEE_MASK_FLAG_NO_UI) << call.mask;
  EXPECT_TRUE(created.empty()) << "CreateProcessW started " << platform::narrow(created.front());
  ASSERT_TRUE(recorded(record));
  EXPECT_EQ(test::read_file(record), "\"" + path + "\"\n" + dir.str("dossier d'essai été"));
}

// The recorder signed at build time with a throwaway certificate named "Corvane essai", and a
// copy with one byte changed after signing (tests/sign_test_program.sh).
TEST(OpenInstallerWindows, AProgramChangedSinceItWasSignedIsNotStarted) {
  test::TempDir dir;
  support_log::start(dir.str("log\\corvane-installer.log"));
  const fs::path signed_dir = test::windows_path(CORVANE_SIGNED_DIR);
  struct Case {
    const char* name;
    fs::path program;
    const char* refusal;  // empty: started
    const char* logged;   // the end of its support-log line
  };
  const Case cases[] = {
      {"altered", signed_dir / "altered.exe",
       "La signature de l'installeur n'est pas valide (fichier modifié après sa signature, ou "
       "signataire refusé par Windows) : il n'a pas été lancé.",
       " installer signature: refused (0x80096010)"},
      {"signed", signed_dir / "signed.exe", "", ", signed by Corvane essai"},
      {"unsigned", recorder(), "", " installer signature: none"},
  };
  WatchStarts watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / c.name;
    fs::create_directory(folder);
    fs::copy_file(c.program, folder / "Bootstrapper Setup.exe");
    const fs::path record = dir.path() / (std::string(c.name) + ".txt");
    SetEnvironmentVariableW(L"CORVANE_RECORD", record.wstring().c_str());
    const std::size_t shell_calls_before = shell_calls.size();
    const Status s = open_installer(dir.str(std::string(c.name) + "\\Bootstrapper Setup.exe"));
    SetEnvironmentVariableW(L"CORVANE_RECORD", nullptr);
    if (std::string(c.refusal).empty()) {
      ASSERT_TRUE(s.ok()) << s.error();
      EXPECT_TRUE(recorded(record));
    } else {
      ASSERT_FALSE(s.ok()) << "started";
      EXPECT_EQ(s.error(), c.refusal);
      EXPECT_EQ(shell_calls.size(), shell_calls_before) << "handed to the shell all the same";
    }
  }
  EXPECT_TRUE(created.empty());

  std::istringstream log(test::read_file(dir.path() / "log" / "corvane-installer.log"));
  std::vector<std::string> signatures;
  for (std::string line; std::getline(log, line);)
    if (line.find(" installer signature: ") != std::string::npos) signatures.push_back(line);
  ASSERT_EQ(signatures.size(), std::size(cases));
  for (std::size_t i = 0; i < signatures.size(); ++i)
    EXPECT_TRUE(signatures[i].ends_with(cases[i].logged)) << signatures[i];
  // Refused before anything could run it, and the programs started after it have run.
  EXPECT_FALSE(fs::exists(dir.path() / "altered.txt"));
}

TEST(OpenInstallerWindows, RefusesMissingFilesAndAnythingButAWindowsProgram) {
  test::TempDir dir;
  const std::string missing = open_installer(dir.str("absent.exe")).error();
  EXPECT_TRUE(missing.ends_with("(os error 2)")) << missing;
  test::write_file(dir.path() / "page.exe", "<html>404 Not Found</html>");
  EXPECT_EQ(open_installer(dir.str("page.exe")).error(), kNotWindowsProgram);
  test::write_file(dir.path() / "MZ.exe", "MZ");
  EXPECT_EQ(open_installer(dir.str("MZ.exe")).error(), kNotWindowsProgram);
}

TEST(RunLinuxBootstrapperWindows, RefusesWithoutWritingStartingOrEmitting) {
  test::TempDir dir;
  for (const std::string& install_dir : {dir.str(), std::string("C:\\$(x)\\'; rm"), std::string()})
    EXPECT_EQ(run_linux_bootstrapper(kNoEvents, install_dir, std::nullopt).error(),
              "run_linux_bootstrapper n'est disponible que sur Linux");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace corvane
