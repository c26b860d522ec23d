/*
 * Opens a key only for the length of one call, through OpenKey, and reads a text value by asking
 * for its type and size first, then reading into a buffer of that size and decoding the UTF-16
 * units to UTF-8.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/registry.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {

HKEY root_of(Hive hive) {
  return hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// An open key, closed when it goes out of scope.
class OpenKey {
 public:
  OpenKey(Hive hive, std::string_view key) {
    status_ = RegOpenKeyExW(root_of(hive), widen(key).c_str(), 0, KEY_READ, &key_);
  }
  ~OpenKey() {
    // Only a successful open filled key_, so a failed one has nothing to close.
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  LSTATUS status() const { return status_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_;
};

bool is_text_type(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

bool registry_key_exists(Hive hive, std::string_view key) {
  return OpenKey(hive, key).status() == ERROR_SUCCESS;
}

Result<std::string> read_registry_text(Hive hive, std::string_view key, std::string_view value) {
  const OpenKey open(hive, key);
  if (open.status() != ERROR_SUCCESS) return system_error(open.status());
  const std::wstring name = widen(value);

  DWORD type = 0;
  DWORD size = 0;
  // A null data buffer makes this call report only the value's type and the byte size it needs.
  LSTATUS rc = RegQueryValueExW(open.get(), name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> bytes;
  // The value may grow between the size query and the read: ask again until it fits.
  while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
    // Checked before each read, so a binary value is never copied; a missing value never enters
    // the loop and leaves with its own error below.
    if (!is_text_type(type)) return system_error(ERROR_BAD_FILE_TYPE);
    bytes.resize(size);
    rc = RegQueryValueExW(open.get(), name.c_str(), nullptr, &type, bytes.data(), &size);
    if (rc == ERROR_SUCCESS) break;
  }
  if (rc != ERROR_SUCCESS) return system_error(rc);
  // Checked again because the read may report a different type than the size query did.
  if (!is_text_type(type)) return system_error(ERROR_BAD_FILE_TYPE);

  // Whole UTF-16 units only: an odd last byte is ignored.
  std::wstring units(size / sizeof(wchar_t), L'\0');
  // Copies whole two-byte units only, never more than size: a 9-byte value gives 4 units and its
  // ninth byte is dropped.
  std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
  while (!units.empty() && units.back() == L'\0') units.pop_back();
  // Trailing NULs are already gone, so only separators remain: "a\0b\0\0" became "a\0b" and now
  // becomes "a\nb".
  if (type == REG_MULTI_SZ)
    for (wchar_t& c : units)
      if (c == L'\0') c = L'\n';
  return narrow(units);
}

}  // namespace corvane::platform
