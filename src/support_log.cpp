#include "support_log.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "build_settings.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/state_folder.hpp"
#include "platform/system.hpp"

namespace corvane::support_log {

namespace {

struct Call {
  std::string name;
  std::chrono::steady_clock::time_point start;
};

struct Log {
  std::mutex mutex;
  std::optional<std::string> path;
  std::optional<platform::HomeFolder> home;
  std::uint64_t written = 0;
  bool full = false;
  std::map<std::uint64_t, Call> calls;
};

Log& the_log() {
  static Log log;
  return log;
}

std::string now_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // std::gmtime's shared result is safe here: every caller holds the log's lock.
  const std::tm utc = *std::gmtime(&seconds);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

// Replaces `folder` where it stands as a whole folder name: "/home/ana" in "/home/ana/x", not in
// "/home/anabel".
void replace_folder(std::string& text, std::string_view folder, std::string_view by) {
  const auto name_goes_on = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t at = text.find(folder); at != std::string::npos;) {
    const std::size_t end = at + folder.size();
    if (end < text.size() && name_goes_on(text[end])) {
      at = text.find(folder, at + 1);
      continue;
    }
    text.replace(at, folder.size(), by);
    at = text.find(folder, at + by.size());
  }
}

// One record, one line, readable as it stands: control characters (C0, DEL and C1, which a
// terminal or an editor would act on) are written as \xNN, \u00NN for C1.
std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 15];
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The home folder holds the account name: it is written as the system's short name for it, as
// it stands and as JSON writes it (on Windows, with doubled backslashes).
std::string without_home(std::string text, const std::optional<platform::HomeFolder>& home) {
  if (!home) return text;
  replace_folder(text, home->path, home->shown_as);
  const std::string quoted = Json(home->path).dump();
  const std::string_view in_json = std::string_view(quoted).substr(1, quoted.size() - 2);
  if (in_json != home->path) replace_folder(text, in_json, home->shown_as);
  return text;
}

// Appends under the lock; a failure only means the line is lost.
void append(Log& log, std::string_view text) {
  if (!log.path || log.full) return;
  std::string line = now_text() + ' ' + escaped(without_home(std::string(text), log.home));
  line += '\n';
  if (log.written + line.size() > kCapBytes) {
    line = now_text() + " (log full: later lines of this run are not kept)\n";
    log.full = true;
  }
  std::ofstream file(std::filesystem::u8path(*log.path), std::ios::app | std::ios::binary);
  file << line;
  if (file) log.written += line.size();
}

std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::optional<std::string> default_path() {
  const auto folder = platform::state_folder(build::kAppId);
  if (!folder) return std::nullopt;
  return platform::join_path(*folder, kFileName);
}

void start(const std::string& path) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  // A folder that cannot be made shows as lines that cannot be written: nothing else fails.
  static_cast<void>(platform::create_private_folder(platform::parent_folder(path)));
  std::error_code ec;
  const auto file = std::filesystem::u8path(path);
  // Past half the cap, the file becomes the previous log: every run has room for its lines.
  if (std::filesystem::file_size(file, ec) > kCapBytes / 2 && !ec) {
    std::filesystem::rename(file, std::filesystem::u8path(path + ".1"), ec);
  }
  static_cast<void>(platform::create_private_file(path));
  log.path = path;
  log.home = platform::home_folder();
  // The cap counts what earlier runs left in the file too.
  const auto size = std::filesystem::file_size(file, ec);
  log.written = ec ? 0 : size;
  log.full = false;
  append(log, std::string(build::kProductName) + ' ' + build::kVersion + " started on " +
                  platform::system_description());
}

std::optional<std::string> path() {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  return log.path;
}

void note(std::string_view text) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  append(log, text);
}

void call_started(std::uint64_t id, std::string_view name, const Json& args) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  if (!log.path) return;
  log.calls[id] = Call{std::string(name), std::chrono::steady_clock::now()};
  append(log, "call " + std::to_string(id) + ' ' + std::string(name) + ' ' + compact(args));
}

void call_answered(std::uint64_t id, bool ok, std::string_view answer) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  const auto call = log.calls.find(id);
  if (call == log.calls.end()) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - call->second.start)
                      .count();
  std::string text =
      "answer " + std::to_string(id) + ' ' + call->second.name + ' ' + std::to_string(ms) + " ms ";
  text += ok ? std::string("ok") : "error " + std::string(answer);
  log.calls.erase(call);
  append(log, text);
}

Status open_support_log() {
  const auto log = path();
  if (!log) return Error{"Le journal n'est pas tenu dans cette session."};
  return platform::open_with_default_app(*log);
}

}  // namespace corvane::support_log
