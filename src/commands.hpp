#pragma once
// The calls the page may make: the backend commands here, the host's services in the host. Both
// are tables of the same kind, read and refused the same way, and both describe themselves so
// that the page's contract is generated from them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "events.hpp"
#include "json_read.hpp"

namespace corvane {

// Serial: one at a time, in arrival order, on the serial worker. Task: on the worker pool,
// possibly overlapping. UiThread: on the host's event loop, between two page messages.
enum class Runs { Serial, Task, UiThread };

struct Argument {
  std::string_view key;
  std::string_view page_type;  // its TypeScript type on the page
};

template <class Context>
struct Entry {
  std::string_view name;
  Runs runs;
  std::vector<Argument> args;  // in reading order: the first bad one is the one reported
  std::string_view answer_page_type;
  // Reads the arguments (refusing the first bad one) and runs the call.
  std::function<Result<Json>(const Json& args, Context context)> call;
};

// A command gets the handle through which a task emits its events.
using Command = Entry<const Emitter&>;

const std::vector<Command>& command_table();

template <class E>
const E* find_entry(const std::vector<E>& table, std::string_view name) {
  for (const E& e : table)
    if (e.name == name) return &e;
  return nullptr;
}

// The refusal of a name that is in no table.
Error command_not_found(std::string_view name);

// One command, start to answer, on the calling thread (corvane-invoke, tests).
Result<Json> run_command(std::string_view name, const Json& args, const Emitter& app = Emitter{});

std::string_view runs_name(Runs runs);

// A table as the page's contract gives it: [{"name", "runs", "args": [{"key", "type"}], "answer"}].
template <class E>
Json describe_entries(const std::vector<E>& table) {
  Json out = Json::array();
  for (const E& e : table) {
    Json args = Json::array();
    for (const Argument& a : e.args)
      args.push_back({{"key", std::string(a.key)}, {"type", std::string(a.page_type)}});
    out.push_back({{"name", std::string(e.name)},
                   {"runs", std::string(runs_name(e.runs))},
                   {"args", std::move(args)},
                   {"answer", std::string(e.answer_page_type)}});
  }
  return out;
}

// The backend's part of the page's contract: {"commands", "events", "constants"}; the host adds
// its "services".
Json describe_backend();

}  // namespace corvane
