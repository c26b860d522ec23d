#pragma once
// UTF-8 text (the backend's and the page's form) to and from UTF-16 (the Windows API's form).
// Windows only. Invalid input never fails: it becomes U+FFFD, so a name the system hands us
// that is not valid UTF-16 (an unpaired surrogate) still comes out as text.
#include <string>
#include <string_view>

namespace corvane::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace corvane::platform
