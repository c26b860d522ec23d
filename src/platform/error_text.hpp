#pragma once
// The system's own words for an error code, as every command reports them:
// the message without its trailing line break, then " (os error N)".
#include <string>

#include "result.hpp"

namespace corvane::platform {

std::string system_error_text(int code);
// The calling thread's last system error code (errno, or GetLastError on Windows).
int last_error_code();
// A failed system call's error, by default the one it just left.
Error system_error(int code = last_error_code());

#ifdef _WIN32
// A failed COM call's code (an HRESULT): the system's message for it, then " (HRESULT 0x8007...)".
std::string hresult_text(long hr);
#endif

}  // namespace corvane::platform
