// The shortcut under Wine: the PowerShell command line caught by a recording powershell.exe,
// with the Desktop value in a redirected registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/wide.hpp"
#include "shortcut.hpp"
#include "support/scratch_registry.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kShellFolders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring desktop_value() {
  wchar_t buffer[1024];
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", RRF_RT_REG_SZ, nullptr,
                         buffer, &size),
            ERROR_SUCCESS);
  return buffer;
}

// Runs the command with the recorder's environment set and the user's Desktop value in a
// redirected registry, and gives the recorded command line.
class WindowsShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"CORVANE_RECORD", (dir_.path() / "record.txt").wstring().c_str());
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring desktop = dir_.path().wstring() + L"\\Mon Bureau";
    EXPECT_EQ(
        RegSetValueExW(key, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desktop.c_str()),
                       static_cast<DWORD>((desktop.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override {
    for (const wchar_t* name :
         {L"CORVANE_RECORD", L"CORVANE_RECORDER_STDERR", L"CORVANE_RECORDER_EXIT"})
      SetEnvironmentVariableW(name, nullptr);
  }
  std::string recorded_command_line() {
    const std::string record = test::read_file(dir_.path() / "record.txt");
    fs::remove(dir_.path() / "record.txt");
    return record.substr(0, record.find('\n'));
  }

  test::RegistryRedirect registry_;
  test::TempDir dir_;
};

std::string script_for(const std::string& desktop, const std::string& install_dir,
                       const std::string& target) {
  return "$s = (New-Object -ComObject WScript.Shell).CreateShortcut('" + desktop +
         "\\Warframe Corvane.lnk'); $s.TargetPath = '" + target + "'; $s.WorkingDirectory = '" +
         install_dir + "'; $s.IconLocation = '" + target + "'; $s.Save()";
}

TEST_F(WindowsShortcut, RunsPowershellWithTheScriptAsOneQuotedArgument) {
  const std::string desktop = platform::narrow(desktop_value());
  ASSERT_TRUE(create_desktop_shortcut("D:\\Jeux\\Warframe Corvane").ok());
  EXPECT_EQ(recorded_command_line(),
            "powershell -NoProfile -NonInteractive -Command \"" +
                script_for(desktop, "D:\\Jeux\\Warframe Corvane",
                           "D:\\Jeux\\Warframe Corvane\\Warframe.x64.exe") +
                "\"");
}

TEST_F(WindowsShortcut, EveryFolderNameStaysOneLiteralValue) {
  const std::string desktop = platform::narrow(desktop_value());
  struct Case {
    std::string install_dir;
    std::string literal;  // the folder as written inside the quotes
    std::string target;   // the executable, likewise
  };
  const Case cases[] = {
      {"C:\\Jeux\\WF\\", "C:\\Jeux\\WF\\", "C:\\Jeux\\WF\\Warframe.x64.exe"},
      {"C:\\Jeux\\l'été", "C:\\Jeux\\l''été", "C:\\Jeux\\l''été\\Warframe.x64.exe"},
      {"C:\\Jeux\\l\u2019été \u2018x\u201B", "C:\\Jeux\\l\u2019\u2019été \u2018\u2018x\u201B\u201B",
       "C:\\Jeux\\l\u2019\u2019été \u2018\u2018x\u201B\u201B\\Warframe.x64.exe"},
      {"C:\\a;b\\$(calc)  c\\", "C:\\a;b\\$(calc)  c\\", "C:\\a;b\\$(calc)  c\\Warframe.x64.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install_dir);
    ASSERT_TRUE(create_desktop_shortcut(c.install_dir).ok());
    const std::wstring line = platform::widen(recorded_command_line());
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_EQ(argc, 5);
    EXPECT_EQ(platform::narrow(argv[1]), "-NoProfile");
    EXPECT_EQ(platform::narrow(argv[2]), "-NonInteractive");
    EXPECT_EQ(platform::narrow(argv[3]), "-Command");
    EXPECT_EQ(platform::narrow(argv[4]), script_for(desktop, c.literal, c.target));
    LocalFree(argv);
  }
}

TEST_F(WindowsShortcut, AFailureAnswersPowershellsErrorOutputAsLossyUtf8) {
  // "Accès refusé" in the console's code page (é is E9), then CR LF: kept as it is, untrimmed.
  SetEnvironmentVariableW(L"CORVANE_RECORDER_STDERR", L"416363e8732072656675738e0d0a");
  SetEnvironmentVariableW(L"CORVANE_RECORDER_EXIT", L"1");
  EXPECT_EQ(create_desktop_shortcut("C:\\Jeux").error(), "Acc\uFFFDs refus\uFFFD\r\n");
  // The same output with status 0 is a success: only the status counts.
  SetEnvironmentVariableW(L"CORVANE_RECORDER_EXIT", L"0");
  EXPECT_TRUE(create_desktop_shortcut("C:\\Jeux").ok());
}

// Puts the user's "Desktop" value back whatever the test did to it.
class DesktopValueChange {
 public:
  DesktopValueChange() : saved_(desktop_value()) {
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, &key_),
              ERROR_SUCCESS);
  }
  ~DesktopValueChange() {
    RegSetValueExW(key_, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_.c_str()),
                   static_cast<DWORD>((saved_.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key_);
  }
  HKEY key() const { return key_; }

 private:
  std::wstring saved_;
  HKEY key_ = nullptr;
};

TEST_F(WindowsShortcut, ADesktopValueMissingOrNotTextIsReportedWithThePrefix) {
  const std::string prefix = "Impossible de trouver le dossier Bureau : ";
  {
    DesktopValueChange change;
    ASSERT_EQ(RegDeleteValueW(change.key(), L"Desktop"), ERROR_SUCCESS);
    const std::string error = create_desktop_shortcut("C:\\Jeux").error();
    EXPECT_TRUE(error.starts_with(prefix) && error.ends_with(" (os error 2)")) << error;
  }
  {
    DesktopValueChange change;
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(change.key(), L"Desktop", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    const std::string error = create_desktop_shortcut("C:\\Jeux").error();
    EXPECT_TRUE(error.starts_with(prefix) && error.ends_with(" (os error 222)")) << error;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "record.txt")) << "powershell must not run";
  EXPECT_TRUE(create_desktop_shortcut("C:\\Jeux").ok()) << "value put back";
}

}  // namespace
}  // namespace corvane
