#include "bootstrapper_launch.hpp"

#include <cstdint>
#include <string_view>

#include "bootstrapper.hpp"
#include "build_settings.hpp"
#include "json_read.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>

#include "linux_bootstrapper_script.hpp"
#include "platform/error_text.hpp"
#endif

namespace corvane {

namespace {

constexpr const char* kWindowsOnlyRefusal = "run_linux_bootstrapper n'est disponible que sur Linux";

// The folder that holds `path`, as the program's working folder. Paths are never normalised,
// so this only cuts at the last separator.
std::string parent_folder(const std::string& path) {
#ifdef _WIN32
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  std::string dir = path.substr(0, cut);
  // "C:\x.exe" runs in "C:\", not in the drive's current folder that "C:" would mean.
  if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) dir += '\\';
  return dir;
#else
  const std::size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
#endif
}

}  // namespace

Result<bool> is_windows_program(const platform::ReadAt& read_at) {
  auto head = read_at(0, 0x40);
  if (!head) return Error{head.error()};
  const std::string& h = head.value();
  if (h.size() < 0x40 || h[0] != 'M' || h[1] != 'Z') return false;
  std::uint32_t offset = 0;
  for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<unsigned char>(h[0x3C + i]);
  auto signature = read_at(offset, 4);
  if (!signature) return Error{signature.error()};
  return signature.value() == std::string_view("PE\0\0", 4);
}

Status open_installer(const std::string& path) {
  // The file comes from the network: only a Windows program is started, never whatever else a
  // server may have answered (an error page, a script).
  return platform::start_detached(path, parent_folder(path),
                                  [](const platform::ReadAt& read_at) -> Status {
                                    auto pe = is_windows_program(read_at);
                                    if (!pe) return Error{pe.error()};
                                    if (!pe.value()) return Error{kNotWindowsProgram};
                                    return ok();
                                  });
}

#ifdef _WIN32

Status run_bootstrapper_script(const Emitter&, const std::string&, const std::string&) {
  return Error{kWindowsOnlyRefusal};
}

#else

Status run_bootstrapper_script(const Emitter& app, const std::string& install_dir,
                               const std::string& origin) {
  const std::string script = platform::join_path(install_dir, kBootstrapperScriptName);
  const std::string_view text(reinterpret_cast<const char*>(generated::kLinuxBootstrapperScript),
                              sizeof generated::kLinuxBootstrapperScript);
  if (Status s = platform::write_file_atomic(script, text); !s) return s;
  if (::chmod(script.c_str(), 0755) != 0) return Error{platform::system_error_text(errno)};

  // The folder and the origin reach the script only as its working folder and an argument,
  // never inside its text.
  auto status = platform::run_streaming_lines(
      "/bin/sh", {std::string("./") + kBootstrapperScriptName, origin}, install_dir,
      [&](std::string_view line) {
        Json payload = Json::object();
        payload["line"] = std::string(line);
        app.emit("linux-bootstrapper-output",
                 payload.dump(-1, ' ', false, Json::error_handler_t::replace));
      });
  if (!status) return Error{status.error()};
  const platform::ExitStatus& end = status.value();
  if (end.signaled)
    return Error{"le script a été arrêté par le signal " + std::to_string(end.code)};
  if (end.code != 0)
    return Error{"le script s'est terminé avec le code " + std::to_string(end.code)};
  return ok();
}

#endif

Status run_linux_bootstrapper(const Emitter& app, const std::string& install_dir) {
#ifdef _WIN32
  (void)app;
  (void)install_dir;
  return Error{kWindowsOnlyRefusal};
#else
  return run_bootstrapper_script(app, install_dir, build::kOpenwfOrigin);
#endif
}

}  // namespace corvane
