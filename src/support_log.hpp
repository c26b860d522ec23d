#pragma once
// The program's log for support: one plain-text file per user that a helper can read when
// something fails on a player's machine. One line per command call, the start and end of long
// work with its totals, the program's version and system. Nothing secret goes in it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json_read.hpp"
#include "result.hpp"

namespace corvane::support_log {

inline constexpr const char* kFileName = "corvane-installer.log";
// A log past half of this at a start becomes the previous log (one kept), so the two hold the
// last few runs; a run that would write past the cap stops writing.
inline constexpr std::uint64_t kCapBytes = 256 << 10;

// <state folder>/<app id>/corvane-installer.log, where this build keeps it.
std::optional<std::string> default_path();

// Starts this run's log at `path` (its folder made when missing). A log that cannot be written
// is not written; nothing else changes.
void start(const std::string& path);
// The file started, if any.
std::optional<std::string> path();

// One line, with the time. Does nothing before start().
void note(std::string_view text);

// A page call and its answer: name, arguments, duration, then "ok" or the error text.
void call_started(std::uint64_t id, std::string_view name, const Json& args);
// `answer` is the bare error text when not ok (a success's value is not kept).
void call_answered(std::uint64_t id, bool ok, std::string_view answer);

// The command: opens the log with the system's handler.
Status open_support_log();

}  // namespace corvane::support_log
