// Steam as Windows registers it: the SteamPath value, in a redirected registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/wide.hpp"
#include "steam_locate.hpp"
#include "steam_locate_test.hpp"
#include "support/scratch_registry.hpp"
#include "support/test_support.hpp"

namespace corvane {

namespace test::steam {

namespace {

// Creates the key if absent and writes SteamPath with the given type and raw bytes. Under a
// RegistryRedirect both land in the scratch registry. If the key cannot be made, ASSERT_EQ returns
// from this void helper, so no value is written.
void set_registry_value(DWORD type, const void* data, DWORD size) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, L"SteamPath", 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void set_registry_text(const std::string& text) {
  const std::wstring wide = platform::widen(text);
  // REG_SZ sizes are in bytes and include the terminating null: "C:" widens to 2 wchar_t, so (2 +
  // 1) * 2 = 6 bytes.
  set_registry_value(REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * 2));
}

}  // namespace

// The scratch registry lasts exactly as long as the SteamDetection that holds it.
struct SteamDetection::Redirect {
  RegistryRedirect registry;
};

// redirect_ is built in the initialiser list, before the body, so set_registry_text writes into
// the scratch HKCU. With found false the key stays absent.
SteamDetection::SteamDetection(bool found) : redirect_(std::make_unique<Redirect>()) {
  if (found) {
    folder_ = home_.str("Steam");
    make_dir(join(folder_, {"steamapps"}));
    set_registry_text(folder_);
  }
}

// Defined here, where Redirect is a complete type, so the unique_ptr can delete it.
SteamDetection::~SteamDetection() = default;

// Runs in this process so the command sees the redirected registry; a separate process would see
// the real one.
ProcessResult call_handler(const std::string& name, const std::string& args_json) {
  return invoke_in_process(name, args_json);
}

}  // namespace test::steam

namespace {

using namespace test::steam;

TEST(DetectSteamPath, TakesTheRegistryValueWithSlashesTurnedIntoBackslashes) {
  const SteamDetection none(false);
  EXPECT_EQ(detect_steam_path(), std::nullopt) << "no key";

  struct Case {
    const char* stored;
    const char* answered;
  };
  // Every '/' becomes '\\', a trailing one too. A stored empty string answers an empty string, not
  // nullopt.
  for (const Case& c : {
           Case{"c:/program files (x86)/steam", "c:\\program files (x86)\\steam"},
           Case{"C:\\Program Files (x86)\\Steam", "C:\\Program Files (x86)\\Steam"},
           Case{"D:/Jeux/Steam/", "D:\\Jeux\\Steam\\"},
           Case{"", ""},
       }) {
    set_registry_text(c.stored);
    EXPECT_EQ(detect_steam_path(), std::optional<std::string>(c.answered)) << c.stored;
  }

  // A value that is not text counts as no value, and with no Steam path there are no library
  // folders.
  const DWORD number = 1;
  set_registry_value(REG_DWORD, &number, sizeof number);
  EXPECT_EQ(detect_steam_path(), std::nullopt) << "numeric value";
  EXPECT_EQ(steam_library_folders(std::nullopt), Paths{});
}

TEST(GameFolder, DedicatedFolderIsUnderEachLibrarysCommonFolder) {
  // The suffix is always joined with backslashes, whatever the library path uses, and a trailing
  // backslash is not doubled.
  EXPECT_EQ(dedicated_install_dir("/srv/Steam"), "/srv/Steam\\steamapps\\common\\WarframeCorvane");
  EXPECT_EQ(dedicated_install_dir("C:\\Steam\\"), "C:\\Steam\\steamapps\\common\\WarframeCorvane");
  EXPECT_EQ(dedicated_install_dir("c:/steam"), "c:/steam\\steamapps\\common\\WarframeCorvane");
}

}  // namespace
}  // namespace corvane
