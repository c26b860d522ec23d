// The Win32 side of the platform layer, against the real API (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/registry.hpp"
#include "platform/wide.hpp"
#include "support/scratch_registry.hpp"
#include "support/test_support.hpp"
#include "system_info.hpp"

namespace corvane {
namespace {

using platform::Hive;

// A key created for one test and removed with everything under it afterwards (inside a
// RegistryRedirect, so that the machine's keys are never touched).
class ScratchKey {
 public:
  // Creates the key with full access and keeps the handle for set(); throwing on failure stops the
  // test before any value is written.
  ScratchKey(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
    RegDeleteTreeW(root_, path_.c_str());  // left over from an interrupted run
    const LSTATUS rc = RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       &key_, nullptr);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("RegCreateKeyExW " + std::to_string(rc));
  }
  // Closes its own handle first, then removes the key with every value and subkey under it; as a
  // destructor it also runs when a failed ASSERT leaves the test early.
  ~ScratchKey() {
    RegCloseKey(key_);
    RegDeleteTreeW(root_, path_.c_str());
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  // Writes the raw bytes under the given type with nothing added, so cases can store values with
  // no terminator, an odd length or a type that does not match the bytes.
  void set(const std::wstring& name, DWORD type, const std::string& bytes) {
    const LSTATUS rc =
        RegSetValueExW(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    if (rc != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExW " + std::to_string(rc));
  }

 private:
  HKEY root_;
  std::wstring path_;
  HKEY key_ = nullptr;
};

// UTF-16LE bytes of `text`, as the registry stores them.
std::string utf16_bytes(const std::wstring& text) {
  // Copies the code units as they lie in memory, two little-endian bytes each on Windows, with no
  // terminator; callers append the two NUL bytes when a case wants one.
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Checks the redirect from both sides: machine keys vanish inside it, keys written through the raw
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE roots are seen inside it, and neither probe remains
// afterwards.
TEST(RegistryRedirect, KeepsEveryChangeInAScratchKeyRemovedAfterwards) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string probe = "Software\\corvane-redirect-probe-" + pid;
  const std::string shell_folders =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  ASSERT_TRUE(platform::registry_key_exists(Hive::CurrentUser, shell_folders));
  ASSERT_TRUE(platform::registry_key_exists(Hive::LocalMachine, "SOFTWARE\\Microsoft"));
  {
    const test::RegistryRedirect registry;
    EXPECT_FALSE(platform::registry_key_exists(Hive::CurrentUser, shell_folders)) << "empty";
    EXPECT_FALSE(platform::registry_key_exists(Hive::LocalMachine, "SOFTWARE\\Microsoft"));
    // The probes go through the Win32 roots directly, so the redirect must also cover code that
    // never uses the platform helpers.
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY key;
      ASSERT_EQ(RegCreateKeyExW(root, platform::widen(probe).c_str(), 0, nullptr, 0, KEY_WRITE,
                                nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
    EXPECT_TRUE(platform::registry_key_exists(Hive::CurrentUser, probe));
    EXPECT_TRUE(platform::registry_key_exists(Hive::LocalMachine, probe));
  }
  EXPECT_TRUE(platform::registry_key_exists(Hive::CurrentUser, shell_folders)) << "real keys back";
  // No key named corvane-test- plus the process id may remain in the real user hive once the
  // redirect has ended.
  EXPECT_FALSE(platform::registry_key_exists(Hive::CurrentUser, "Software\\corvane-test-" + pid));
  for (const auto& [root, hive] : {std::pair{HKEY_CURRENT_USER, Hive::CurrentUser},
                                   std::pair{HKEY_LOCAL_MACHINE, Hive::LocalMachine}}) {
    EXPECT_FALSE(platform::registry_key_exists(hive, probe)) << "written outside the scratch key";
    RegDeleteTreeW(root, platform::widen(probe).c_str());  // only if the line above failed
  }
}

// The check reads only the machine-wide client key under WOW6432Node: absent, present for one
// scope, removed again, then present for the current user only.
TEST(WebView2Check, FollowsTheMachineWideRegistration) {
  const test::RegistryRedirect registry;
  const wchar_t* const kClient =
      L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
      L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  // Through the command interface the answer is "ok", the boolean and a line feed.
  EXPECT_EQ(test::invoke_in_process("check_webview2_installed").out, "ok false\n");
  {
    const ScratchKey registered(HKEY_LOCAL_MACHINE, kClient);
    EXPECT_TRUE(check_webview2_installed());
    EXPECT_EQ(test::invoke_in_process("check_webview2_installed").out, "ok true\n");
  }
  // Once the scratch key's destructor has removed the registration the answer is false again, so
  // each call reads the registry anew.
  EXPECT_FALSE(check_webview2_installed());
  {
    // Registered for the current user only: not what the check looks for.
    const ScratchKey per_user(HKEY_CURRENT_USER, kClient);
    EXPECT_FALSE(check_webview2_installed());
  }
}

// Stores every case, then reads each back: REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ must come back
// as UTF-8, and other types must be refused with the system text of the case's code.
TEST(RegistryText, DecodesTextValuesAndRefusesOthers) {
  const test::RegistryRedirect registry;
  const std::string key =
      "Software\\CorvaneTests\\Registry-" + std::to_string(GetCurrentProcessId());
  ScratchKey scratch(HKEY_CURRENT_USER, platform::widen(key));
  const std::string nul(2, '\0');
  // The UTF-8 bytes of U+FFFD, which replaces each unpaired surrogate.
  const std::string kReplacement = "\xEF\xBF\xBD";

  struct Case {
    std::wstring name;
    DWORD type;
    std::string bytes;
    bool ok;
    std::string text;
    int error_code;
  };
  // Trailing terminators are dropped however many there are, a missing one is accepted,
  // %USERPROFILE% is not expanded, multi-strings are joined by a line feed, and a stray odd byte
  // is dropped: utf16_bytes(L"ab") plus "c" is five bytes, read as the two code units "ab".
  const std::vector<Case> cases = {
      {L"sz", REG_SZ, utf16_bytes(L"C:\\Program Files (x86)\\Steam") + nul, true,
       "C:\\Program Files (x86)\\Steam", 0},
      {L"non-ascii", REG_SZ, utf16_bytes(L"C:\\Users\\Zoé\\Bureau \u65E5\U0001F600") + nul, true,
       "C:\\Users\\Zo\xC3\xA9\\Bureau \xE6\x97\xA5\xF0\x9F\x98\x80", 0},
      {L"no terminator", REG_SZ, utf16_bytes(L"abc"), true, "abc", 0},
      {L"many terminators", REG_SZ, utf16_bytes(L"abc") + nul + nul + nul, true, "abc", 0},
      {L"empty", REG_SZ, "", true, "", 0},
      {L"expand", REG_EXPAND_SZ, utf16_bytes(L"%USERPROFILE%\\Desktop") + nul, true,
       "%USERPROFILE%\\Desktop", 0},
      {L"multi", REG_MULTI_SZ, utf16_bytes(L"one") + nul + utf16_bytes(L"two") + nul + nul, true,
       "one\ntwo", 0},
      {L"odd length", REG_SZ, utf16_bytes(L"ab") + "c", true, "ab", 0},
      {L"lone high surrogate", REG_SZ, utf16_bytes(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
       true, "a" + kReplacement + "b", 0},
      {L"lone low surrogate", REG_SZ, utf16_bytes(std::wstring(1, wchar_t(0xDC00))), true,
       kReplacement, 0},
      {L"dword", REG_DWORD, std::string("\x01\x00\x00\x00", 4), false, "", 222},
      {L"binary", REG_BINARY, utf16_bytes(L"abc"), false, "", 222},
  };
  for (const Case& c : cases) scratch.set(c.name, c.type, c.bytes);

  for (const Case& c : cases) {
    SCOPED_TRACE(platform::narrow(c.name));
    const auto got = platform::read_registry_text(Hive::CurrentUser, key, platform::narrow(c.name));
    ASSERT_EQ(got.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(got.value(), c.text);
    } else {
      EXPECT_EQ(got.error(), platform::system_error_text(c.error_code));
    }
  }

  // A missing value and a missing key both give ERROR_FILE_NOT_FOUND's text, so the error alone
  // does not tell them apart.
  const auto missing_value = platform::read_registry_text(Hive::CurrentUser, key, "absent");
  ASSERT_FALSE(missing_value.ok());
  EXPECT_EQ(missing_value.error(), platform::system_error_text(ERROR_FILE_NOT_FOUND));
  const auto missing_key = platform::read_registry_text(Hive::CurrentUser, key + "\\absent", "sz");
  ASSERT_FALSE(missing_key.ok());
  EXPECT_EQ(missing_key.error(), platform::system_error_text(ERROR_FILE_NOT_FOUND));

  EXPECT_TRUE(platform::registry_key_exists(Hive::CurrentUser, key));
  EXPECT_FALSE(platform::registry_key_exists(Hive::CurrentUser, key + "\\absent"));
  // Existence is checked per hive: the key written under the current user is not found under the
  // local machine.
  EXPECT_FALSE(platform::registry_key_exists(Hive::LocalMachine, key));
}

TEST(RegistryText, ReadsAValueLargerThanAnyFixedBuffer) {
  const test::RegistryRedirect registry;
  const std::string key = "Software\\CorvaneTests\\Large-" + std::to_string(GetCurrentProcessId());
  ScratchKey scratch(HKEY_CURRENT_USER, platform::widen(key));
  // 40000 copies of é are 80002 bytes stored with the terminator and 80000 bytes once narrowed,
  // since é takes two bytes in both encodings.
  const std::wstring long_text(40000, L'\u00E9');
  scratch.set(L"long", REG_SZ, utf16_bytes(long_text) + std::string(2, '\0'));
  const auto got = platform::read_registry_text(Hive::CurrentUser, key, "long");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), platform::narrow(long_text));
}

TEST(SystemErrorText, IsTheSystemMessageThenTheCode) {
  // Wine's wording differs from Windows': check the shape, not the words.
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND}) {
    const std::string text = platform::system_error_text(code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(text.size(), suffix.size()) << text;
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
    const std::string message = text.substr(0, text.size() - suffix.size());
    // Only the message before the suffix is searched, so any CR LF the system ends its text with
    // must have been trimmed.
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
  }
  // A code the system has no message for still names itself.
  const std::string unknown = platform::system_error_text(0x1FFFFFF0);
  // 0x1FFFFFF0 is 536870896 in decimal; the size check after it requires some text before the
  // suffix even when the system has no message.
  EXPECT_TRUE(unknown.ends_with(" (os error 536870896)")) << unknown;
  EXPECT_GT(unknown.size(), std::string(" (os error 536870896)").size());
}

// last_error_code reads the thread's value as it stands: first the one set directly, then the one
// left by GetFileAttributesW failing on a path whose folder does not exist.
TEST(SystemErrorText, LastErrorCodeIsTheThreadsLastError) {
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(platform::last_error_code(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(GetFileAttributesW(L"C:\\corvane-no-such-folder\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(platform::last_error_code(), ERROR_PATH_NOT_FOUND);
}

// Round trip through a character that needs a surrogate pair; a lone surrogate narrows to U+FFFD,
// and the invalid byte 0xFF widens to U+FFFD.
TEST(Wide, RoundTripsAndReplacesInvalidInput) {
  const std::string text = "Zo\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80";
  EXPECT_EQ(platform::widen(text), L"Zo\u00E9 \u65E5 \U0001F600");
  EXPECT_EQ(platform::narrow(platform::widen(text)), text);
  EXPECT_EQ(platform::widen(""), L"");
  EXPECT_EQ(platform::narrow(std::wstring(1, wchar_t(0xDBFF))), "\xEF\xBF\xBD");
  EXPECT_EQ(platform::widen("a\xFF"
                            "b"),
            L"a\uFFFDb");
}

// The command must refuse the string as not a u32 and echo it unchanged, which shows every quote,
// backslash and blank crossed the command line as sent.
TEST(CorvaneInvokeOnWindows, ArgumentsArriveIntactAndLinesEndInLineFeeds) {
  // Blanks, quotes, backslashes and text outside the ANSI code page, through a command line.
  const auto r = test::invoke("find_downloaded_depot_cmd", R"({"appId":"Zoé \"C:\\x y\\\" 日"})");
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_TRUE(r.out.starts_with("error \"") && r.out.ends_with("\"\n")) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // substr(6) skips "error " so that the rest parses as one JSON string.
  EXPECT_EQ(nlohmann::json::parse(r.out.substr(6)).get<std::string>(),
            R"(invalid args `appId` for command `find_downloaded_depot_cmd`: )"
            R"(invalid type: string "Zoé \"C:\\x y\\\" 日", expected u32)");
}

// The executable's identity as Windows reads it: version resource, manifest, icon.
class ExecutableIdentity : public ::testing::Test {
 protected:
  static std::wstring exe() { return test::windows_path(CORVANE_INVOKE); }
};

TEST_F(ExecutableIdentity, VersionResource) {
  DWORD ignored = 0;
  // Zero means there is no version block, with the reason left in GetLastError; otherwise it is
  // the size the buffer below must have.
  const DWORD size = GetFileVersionInfoSizeW(exe().c_str(), &ignored);
  ASSERT_GT(size, 0u) << GetLastError();
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe().c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // MAKELONG puts its first argument in the low word: high word 0 and low word 1 read as version
  // 0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);              // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // The first language and code page pair, printed as eight hex digits, names the StringFileInfo
  // block the strings are read from.
  struct Translation {
    WORD language, code_page;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &len));
  ASSERT_GE(len, sizeof(Translation));
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
           translation->code_page);
  const auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(info.data(), (std::wstring(block) + name).c_str(),
                        reinterpret_cast<void**>(&value), &chars))
      return std::string("<missing>");
    // The value is taken up to its terminating NUL; chars is not used.
    return platform::narrow(std::wstring(value));
  };
  EXPECT_EQ(text(L"ProductName"), "Installateur Warframe Corvane");
  EXPECT_EQ(text(L"FileDescription"), "Installateur Warframe Corvane");
  EXPECT_EQ(text(L"CompanyName"), "corvane");
  EXPECT_EQ(text(L"FileVersion"), "0.1.0");
  EXPECT_EQ(text(L"ProductVersion"), "0.1.0");
}

TEST_F(ExecutableIdentity, ManifestAndIcon) {
  // Loaded as a data file, so its resources are read without running any of its code.
  const HMODULE module = LoadLibraryExW(exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << GetLastError();
  const auto resource = [&](LPCWSTR name, LPCWSTR type) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return std::string();
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
  };

  // Type 24 is RT_MANIFEST and 14 below is RT_GROUP_ICON, both looked up by the integer ID 1.
  const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);

  // The icon group lists its images: 16, 32, 48 and 256 pixels (256 is stored as 0).
  const std::string group = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
  // A six-byte header holds the image count at offset 4, then each image has a 14-byte entry whose
  // first byte is its width, so four images make 6 + 56 = 62 bytes.
  ASSERT_GE(group.size(), 6u);
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, 2);
  ASSERT_EQ(count, 4);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) widths.push_back(static_cast<unsigned char>(group[6 + 14 * i]));
  EXPECT_EQ(widths, (std::vector<int>{16, 32, 48, 0}));

  FreeLibrary(module);
}

}  // namespace
}  // namespace corvane
