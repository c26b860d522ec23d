#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/launcher_text.hpp"
#include "platform/path.hpp"
#include "platform/process.hpp"
#include "utf8.hpp"

namespace corvane::platform {

namespace {

// XDG_DESKTOP_DIR from user-dirs.dirs: a double-quoted value, either "$HOME/…" or an absolute
// path, with backslash escapes. "$HOME" alone means the user has no desktop folder of its own.
std::string configured_desktop(const std::string& home) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
      config_home && config_home[0] == '/' ? std::string(config_home) : join_path(home, ".config");
  auto file = read_file(join_path(config, "user-dirs.dirs"));
  if (!file) return {};
  std::string_view rest = file.value();
  std::string found;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size() && !closed; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value.starts_with("$HOME/") && value.find_first_not_of('/', 6) != std::string::npos) {
      found = join_path(home, value.substr(6));
    } else if (value.starts_with("/")) {
      found = value;
    }
  }
  return found;
}

// Game folders follow no convention for an icon file, so a picture named like the executable
// is looked for beside it (put there by a player or a packager).
std::optional<std::string> icon_beside(const std::string& program) {
  const std::string_view name = file_name(program);
  const std::string stem(name.substr(0, name.rfind('.')));
  for (const char* extension : {".png", ".svg", ".ico"}) {
    std::string picture = join_path(parent_folder(program), stem + extension);
    if (is_regular_file(picture)) return picture;
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> desktop_folder() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return system_error(ENOENT);
  std::string desktop = configured_desktop(home);
  if (desktop.empty()) desktop = join_path(home, "Desktop");
  struct stat st {};
  if (::stat(desktop.c_str(), &st) != 0) return system_error();
  if (!S_ISDIR(st.st_mode)) return system_error(ENOTDIR);
  return desktop;
}

Status put_game_launcher(const std::string& folder, const GameLauncher& launcher) {
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=" +
      key_file_value(launcher.name) +
      "\n"
      "Exec=" +
      key_file_value("wine " + desktop_exec_argument(launcher.program)) +
      "\n"
      "Path=" +
      key_file_value(launcher.working_dir) +
      "\n"
      "Icon=" +
      key_file_value(icon_beside(launcher.program).value_or(launcher.icon_name)) +
      "\n"
      "Terminal=false\n"
      "Categories=Game;\n";
  const std::string file = join_path(folder, launcher.name + ".desktop");
  if (Status s = write_file_atomic(file, entry); !s) return s;
  // Desktops only start launchers that are marked executable.
  if (::chmod(file.c_str(), 0755) != 0) return system_error();
  // Some also ask before starting one that is not marked trusted; gio sets that mark where the
  // desktop keeps one. Without gio, or where it fails, the launcher still works after a question.
  if (find_program("gio"))
    static_cast<void>(run_capturing_stderr("gio", {"set", file, "metadata::trusted", "true"}));
  return ok();
}

Status open_with_default_app(const std::string& path) {
  if (!find_program("xdg-open")) return Error{"Programme introuvable : xdg-open"};
  auto run = run_capturing_stderr("xdg-open", {path});
  if (!run) return run.failure();
  if (run.value().status.code != 0) {
    const std::string said = lossy_utf8(run.value().stderr_bytes);
    return Error{said.empty() ? "xdg-open s'est terminé avec le code " +
                                    std::to_string(run.value().status.code)
                              : said};
  }
  return ok();
}

}  // namespace corvane::platform
