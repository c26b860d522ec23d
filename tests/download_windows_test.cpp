// The download under Wine, as a player runs the program: from a download folder that holds a
// planted winhttp.dll, beside the program and in its working folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "fixtures/fixture_server.hpp"
#include "json_read.hpp"
#include "platform/wide.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The program's copy, under a name no other test uses, for which Wine prefers a winhttp.dll
// wherever its search finds one to its own, as Windows does for a DLL that is not one of the
// system's known DLLs. Told in the registry: WINEDLLOVERRIDES set here would not reach a program
// started from a Windows one.
constexpr const wchar_t* kCopyName = L"corvane-invoke-planted.exe";

class NativeWinhttpFirst {
 public:
  NativeWinhttpFirst() {
    HKEY key;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring order = L"native,builtin";
    EXPECT_EQ(
        RegSetValueExW(key, L"winhttp", 0, REG_SZ, reinterpret_cast<const BYTE*>(order.c_str()),
                       static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ~NativeWinhttpFirst() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
  NativeWinhttpFirst(const NativeWinhttpFirst&) = delete;
  NativeWinhttpFirst& operator=(const NativeWinhttpFirst&) = delete;

 private:
  const std::wstring key_ = std::wstring(L"Software\\Wine\\AppDefaults\\") + kCopyName;
};

// The test build downloads from the fixture server's fixed port.
TEST(PlantedWinhttpFixture18480, ADownloadNeverLoadsAWinhttpDllFromTheProgramsFolders) {
  test::FixtureServer server({.port = 18480});
  test::TempDir downloads, working, games;
  const fs::path program = downloads.path() / kCopyName;
  fs::copy_file(test::windows_path(CORVANE_INVOKE), program);
  const fs::path planted[] = {downloads.path() / "winhttp.dll", working.path() / "winhttp.dll"};
  for (const fs::path& p : planted) fs::copy_file(test::windows_path(CORVANE_PLANTED_WINHTTP), p);

  // What the program's fixed address answers, fetched once by this test for comparison.
  const std::string control = games.str("control");
  {
    const auto r = test::run_process(CORVANE_INVOKE,
                                     {"download_bootstrapper", Json{{"destPath", control}}.dump()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }

  const NativeWinhttpFirst native_first;
  const std::string dest = games.str("Bootstrapper Setup.exe");
  const auto r =
      test::run_process(platform::narrow(program.wstring()),
                        {"download_bootstrapper", Json{{"destPath", dest}}.dump()}, working.str());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("ok null\n")) << r.out;
  EXPECT_TRUE(fs::exists(dest) && test::read_file(dest) == test::read_file(control))
      << "the installer is not the one the server sent";
  for (const fs::path& p : planted)
    EXPECT_FALSE(fs::exists(p.wstring() + L".loaded")) << p << " was loaded";
}

}  // namespace
}  // namespace corvane
