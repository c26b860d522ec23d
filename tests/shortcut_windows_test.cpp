// The shortcut under Wine: the link the shell's own object saved, read back with that object,
// with the Desktop value in a redirected registry, and a planted powershell.exe that must never
// run.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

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
using Microsoft::WRL::ComPtr;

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

void set_desktop_value(const std::wstring& desktop) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(
      RegSetValueExW(key, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desktop.c_str()),
                     static_cast<DWORD>((desktop.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

struct Link {
  std::string target;
  std::string working_dir;
  std::string icon;
  int icon_index = -1;
  bool operator==(const Link&) const = default;
};

void PrintTo(const Link& l, std::ostream* os) {
  *os << "{" << l.target << " | " << l.working_dir << " | " << l.icon << "," << l.icon_index << "}";
}

// A .lnk file as the shell reads it.
Link read_link(const fs::path& file) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Link out;
  {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> persist;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(link.GetAddressOf()));
    if (SUCCEEDED(hr)) hr = link.As(&persist);
    if (SUCCEEDED(hr)) hr = persist->Load(file.c_str(), STGM_READ);
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    if (SUCCEEDED(hr)) {
      wchar_t text[4 * MAX_PATH] = L"";
      EXPECT_EQ(link->GetPath(text, 4 * MAX_PATH, nullptr, SLGP_RAWPATH), S_OK);
      out.target = platform::narrow(text);
      EXPECT_EQ(link->GetWorkingDirectory(text, 4 * MAX_PATH), S_OK);
      out.working_dir = platform::narrow(text);
      EXPECT_EQ(link->GetIconLocation(text, 4 * MAX_PATH, &out.icon_index), S_OK);
      out.icon = platform::narrow(text);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return out;
}

// The command run in a redirected registry whose Desktop value names a folder of the test's,
// from a working folder that holds a planted powershell.exe, with another one beside the test
// program (the recorder, built there): one run would leave its record.
class WindowsShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"CORVANE_RECORD", record().wstring().c_str());
    set_desktop_value(desktop().wstring());
    fs::create_directory(desktop());
    fs::create_directory(downloads());
    const fs::path beside = fs::u8path(test::helper_program("powershell"));
    ASSERT_TRUE(fs::exists(beside));
    fs::copy_file(beside, downloads() / "powershell.exe");
    wchar_t here[MAX_PATH * 4];
    here_.assign(here, GetCurrentDirectoryW(MAX_PATH * 4, here));
    ASSERT_TRUE(SetCurrentDirectoryW(downloads().c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryW(here_.c_str());
    SetEnvironmentVariableW(L"CORVANE_RECORD", nullptr);
    EXPECT_FALSE(fs::exists(record())) << "a powershell.exe ran";
  }
  fs::path record() const { return dir_.path() / "record.txt"; }
  fs::path desktop() const { return dir_.path() / "Mon Bureau"; }
  fs::path downloads() const { return dir_.path() / fs::u8path("Téléchargements"); }
  fs::path link_file() const { return desktop() / "Warframe Corvane.lnk"; }

  test::RegistryRedirect registry_;
  test::TempDir dir_;
  std::wstring here_;
};

TEST_F(WindowsShortcut, SavesTheLinkWithTargetWorkingFolderAndIconAsSent) {
  struct Case {
    std::string install_dir;
    std::string target;
  };
  const Case cases[] = {
      {"D:\\Jeux\\Warframe Corvane", "D:\\Jeux\\Warframe Corvane\\Warframe.x64.exe"},
      // One backslash before the program; the working folder keeps its own.
      {"C:\\Jeux\\WF\\", "C:\\Jeux\\WF\\Warframe.x64.exe"},
      // Nothing here is quoted or read by anything: every character stays as it is.
      {"C:\\Jeux\\l'été \u2018x\u2019", "C:\\Jeux\\l'été \u2018x\u2019\\Warframe.x64.exe"},
      {"C:\\a;b\\$(calc)  c", "C:\\a;b\\$(calc)  c\\Warframe.x64.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install_dir);
    const Status s = create_desktop_shortcut(c.install_dir);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(read_link(link_file()), (Link{c.target, c.install_dir, c.target, 0}));
    fs::remove(link_file());
  }
}

TEST_F(WindowsShortcut, ReplacesAFileOfTheSameName) {
  test::write_file(link_file(), "not a link");
  const Status s = create_desktop_shortcut("C:\\Jeux");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(read_link(link_file()),
            (Link{"C:\\Jeux\\Warframe.x64.exe", "C:\\Jeux", "C:\\Jeux\\Warframe.x64.exe", 0}));
}

TEST_F(WindowsShortcut, ADesktopFolderThatIsNotThereAnswersTheSystemsText) {
  set_desktop_value((dir_.path() / "absent").wstring());
  const Status s = create_desktop_shortcut("C:\\Jeux");
  ASSERT_FALSE(s.ok());
  // The system's words for "path not found", then the COM code that carried it.
  EXPECT_TRUE(s.error().ends_with(" (HRESULT 0x80070003)")) << s.error();
  EXPECT_FALSE(fs::exists(dir_.path() / "absent"));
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
  EXPECT_FALSE(fs::exists(link_file()));
  EXPECT_TRUE(create_desktop_shortcut("C:\\Jeux").ok()) << "value put back";
  EXPECT_TRUE(fs::exists(link_file()));
}

}  // namespace
}  // namespace corvane
