/*
 * On Windows, the arguments come from the UTF-16 command line converted to UTF-8, and argv is
 * ignored. Standard output switches to binary mode, so no carriage return is added.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "platform/console.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void use_bare_line_feeds() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace corvane::platform
