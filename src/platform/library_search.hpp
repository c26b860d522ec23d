#pragma once
// Where a program's libraries come from once it runs.
#include "result.hpp"

namespace corvane::platform {

// Windows: every library loaded by name from now on (by this program, or by the shell, COM and
// the dialogs on its behalf) comes from the system folder only, never from the program's own
// folder or the current one: players start the program from a download folder, where a web page
// may have left DLLs. Each program does this first. Elsewhere: nothing to do.
Status load_libraries_from_system_only();

}  // namespace corvane::platform
