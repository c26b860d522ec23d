/*
 * Writes the Internet-zone mark as the file's Zone.Identifier stream; any failure to open, write
 * or close it is returned as the system error text.
 */
#include <windows.h>

#include "platform/download_mark.hpp"
#include "platform/error_text.hpp"
#include "platform/wide.hpp"
#include "platform/windows_handle.hpp"

namespace corvane::platform {

Status mark_downloaded(const std::string& path, const std::string& url) {
  // No ReferrerUrl: no page sent the player to this address.
  const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + url + "\r\n";
  // CREATE_ALWAYS replaces a mark already there, and share mode 0 keeps others out while writing.
  Handle stream(CreateFileW(widen(path + ":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!stream) return system_error();
  DWORD written = 0;
  // A short write also fails.
  if (!WriteFile(stream.get(), mark.data(), static_cast<DWORD>(mark.size()), &written, nullptr) ||
      written != mark.size())
    return system_error();
  if (!stream.close()) return system_error();
  return ok();
}

}  // namespace corvane::platform
