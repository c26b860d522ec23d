#include "shortcut.hpp"

#include <string_view>

#include "json_read.hpp"
#include "platform/error_text.hpp"
#include "platform/path.hpp"
#include "utf8.hpp"

#ifdef _WIN32
#include "platform/process.hpp"
#include "platform/registry.hpp"
#else
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.hpp"
#endif

namespace corvane {

namespace {

constexpr std::string_view kDesktopPrefix = "Impossible de trouver le dossier Bureau : ";
constexpr std::string_view kGameExecutable = "Warframe.x64.exe";

}  // namespace

std::string powershell_literal(std::string_view value) {
  std::string out = "'";
  for (std::size_t i = 0; i < value.size();) {
    // U+2018 to U+201B are E2 80 98 to E2 80 9B in UTF-8.
    const bool typographic = value.substr(i, 2) == "\xE2\x80" && i + 2 < value.size() &&
                             static_cast<unsigned char>(value[i + 2]) >= 0x98 &&
                             static_cast<unsigned char>(value[i + 2]) <= 0x9B;
    const std::size_t length = typographic ? 3 : 1;
    const std::string_view c = value.substr(i, length);
    out += c;
    if (typographic || c == "'") out += c;
    i += length;
  }
  out += '\'';
  return out;
}

std::string desktop_exec_argument(std::string_view arg) {
  // Always quoted: inside the quotes only ", `, $ and \ need a backslash; % is the start of a
  // field code everywhere in Exec and is written twice.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

#ifdef _WIN32

Status create_desktop_shortcut(const std::string& install_dir) {
  const auto desktop = platform::read_registry_text(
      platform::Hive::CurrentUser,
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop");
  if (!desktop.ok)
    return Error{std::string(kDesktopPrefix) + platform::system_error_text(desktop.error_code)};

  const std::string link = platform::join_path(desktop.text, "Warframe Corvane.lnk");
  const std::string target = platform::join_path(install_dir, kGameExecutable);
  const std::string script = "$s = (New-Object -ComObject WScript.Shell).CreateShortcut(" +
                             powershell_literal(link) +
                             "); $s.TargetPath = " + powershell_literal(target) +
                             "; $s.WorkingDirectory = " + powershell_literal(install_dir) +
                             "; $s.IconLocation = " + powershell_literal(target) + "; $s.Save()";

  auto run = platform::run_capturing_stderr("powershell",
                                            {"-NoProfile", "-NonInteractive", "-Command", script});
  if (!run) return run.failure();
  if (run.value().status.code != 0) return Error{lossy_utf8(run.value().stderr_bytes)};
  return ok();
}

#else

namespace {

Error desktop_not_found(int code) {
  return Error{std::string(kDesktopPrefix) + platform::system_error_text(code)};
}

// A string value of a desktop entry: backslash and control characters escaped, and a leading
// blank kept.
std::string key_file_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a double-quoted value, either "$HOME/…" or an absolute
// path, with backslash escapes. "$HOME" alone means the user has no desktop folder of its own.
std::string configured_desktop(const std::string& home) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const std::string config = config_home && config_home[0] == '/'
                                 ? std::string(config_home)
                                 : platform::join_path(home, ".config");
  auto file = platform::read_file(platform::join_path(config, "user-dirs.dirs"));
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
      found = platform::join_path(home, value.substr(6));
    } else if (value.starts_with("/")) {
      found = value;
    }
  }
  return found;
}

}  // namespace

Status create_desktop_shortcut(const std::string& install_dir) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return desktop_not_found(ENOENT);
  std::string desktop = configured_desktop(home);
  if (desktop.empty()) desktop = platform::join_path(home, "Desktop");
  struct stat st {};
  if (::stat(desktop.c_str(), &st) != 0) return desktop_not_found(errno);
  if (!S_ISDIR(st.st_mode)) return desktop_not_found(ENOTDIR);

  const std::string target = platform::join_path(install_dir, kGameExecutable);
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Warframe Corvane\n"
      "Exec=" +
      key_file_value("wine " + desktop_exec_argument(target)) +
      "\n"
      "Path=" +
      key_file_value(install_dir) +
      "\n"
      "Icon=applications-games\n"
      "Terminal=false\n"
      "Categories=Game;\n";
  const std::string file = platform::join_path(desktop, "Warframe Corvane.desktop");
  if (Status s = platform::write_file_atomic(file, entry); !s) return s;
  // Desktops only start launchers that are marked executable.
  if (::chmod(file.c_str(), 0755) != 0) return Error{platform::system_error_text(errno)};
  return ok();
}

#endif

}  // namespace corvane
