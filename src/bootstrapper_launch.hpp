#pragma once
// Starting the downloaded Bootstrapper installer, and the Linux face's Bootstrapper script.
#include <string>

#include "events.hpp"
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
// a file header and a section table whose sections all lie within the file.
Result<bool> is_windows_program(const platform::ReadAt& read_at);
// kNotWindowsProgram unless is_windows_program says yes; a read error as it is.
Status vet_windows_program(const platform::ReadAt& read_at);

// The script's file name in the game folder.
inline constexpr const char* kBootstrapperScriptName = "openwf-bootstrapper.sh";

// The Linux face with the installer's site given: writes the script into `install_dir`, runs
// it there and emits each output line as "linux-bootstrapper-output".
Status run_bootstrapper_script(const Emitter& app, const std::string& install_dir,
                               const std::string& origin);

}  // namespace corvane
