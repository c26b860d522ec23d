#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/desktop.hpp"
#include "platform/error_text.hpp"
#include "platform/launcher_text.hpp"
#include "platform/path.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "platform/wide.hpp"
#include "utf8.hpp"

namespace corvane::platform {

Result<std::string> desktop_folder() {
  return read_registry_text(Hive::CurrentUser,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            "Desktop");
}

Status put_game_launcher(const std::string& folder, const GameLauncher& launcher) {
  const std::string link = join_path(folder, launcher.name + ".lnk");
  const std::string script =
      "$s = (New-Object -ComObject WScript.Shell).CreateShortcut(" + powershell_literal(link) +
      "); $s.TargetPath = " + powershell_literal(launcher.program) +
      "; $s.WorkingDirectory = " + powershell_literal(launcher.working_dir) +
      "; $s.IconLocation = " + powershell_literal(launcher.program) + "; $s.Save()";

  auto run =
      run_capturing_stderr("powershell", {"-NoProfile", "-NonInteractive", "-Command", script});
  if (!run) return run.failure();
  if (run.value().status.code != 0) return Error{lossy_utf8(run.value().stderr_bytes)};
  return ok();
}

Status open_with_default_app(const std::string& path) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors; most are system error codes.
  if (result <= 32) return system_error(static_cast<int>(result));
  return ok();
}

}  // namespace corvane::platform
