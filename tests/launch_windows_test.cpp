// The installer launch and the Linux-only command under Wine, with the real Win32 calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bootstrapper.hpp"
#include "bootstrapper_launch.hpp"
#include "support/test_support.hpp"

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

TEST(OpenInstallerWindows, StartsTheProgramInItsFolderAndReturnsAtOnce) {
  test::TempDir dir;
  const fs::path folder = dir.path() / fs::u8path("dossier d'essai été");
  fs::create_directory(folder);
  const fs::path installer = folder / "Bootstrapper Setup.exe";
  fs::copy_file(recorder(), installer);
  const fs::path record = dir.path() / "record.txt";
  SetEnvironmentVariableW(L"CORVANE_RECORD", record.wstring().c_str());
  const std::string path = dir.str("dossier d'essai été\\Bootstrapper Setup.exe");
  const Status s = open_installer(path);
  SetEnvironmentVariableW(L"CORVANE_RECORD", nullptr);
  ASSERT_TRUE(s.ok()) << s.error();

  // The recorder renames its record into place once written: there, it is whole.
  for (int i = 0; i < 200 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(test::read_file(record), "\"" + path + "\"\n" + dir.str("dossier d'essai été"));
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
