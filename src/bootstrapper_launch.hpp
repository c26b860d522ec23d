#pragma once
// Checking and starting the downloaded Bootstrapper installer.
#include <string>

#include "platform/process.hpp"
#include "result.hpp"

namespace corvane {

// Answered by open_installer for a file that is not a Windows program.
inline constexpr const char* kNotWindowsProgram =
    "Le fichier téléchargé n'est pas un programme Windows valide.";

// Answered by run_linux_bootstrapper on Windows.
inline constexpr const char* kLinuxOnlyRefusal =
    "run_linux_bootstrapper n'est disponible que sur Linux";

// A Windows program starts with "MZ" and holds "PE\0\0" at the offset stored at 0x3C, then
// a file header and a section table whose sections all lie within the file, as does the
// certificate table of a signed one (PE32 or PE32+). An unsigned program cut after its last
// section cannot be told from a whole one.
Result<bool> is_windows_program(const platform::ReadAt& read_at);
// kNotWindowsProgram unless is_windows_program says yes; a read error as it is.
Status vet_windows_program(const platform::ReadAt& read_at);

}  // namespace corvane
