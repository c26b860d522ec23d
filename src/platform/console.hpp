#pragma once
// A command-line program's arguments and output, the same on every system.
#include <string>
#include <vector>

namespace corvane::platform {

// The program's arguments as UTF-8. On Windows they are rebuilt from the UTF-16 command line:
// the narrow argv holds the ANSI code page's rendering, which loses most of Unicode.
std::vector<std::string> program_arguments(int argc, char** argv);

// Standard output ends its lines in a bare line feed (on Windows too): programs read the lines.
void use_bare_line_feeds();

}  // namespace corvane::platform
