#pragma once
// The backend commands the page may call, and the reading of their arguments.
#include <functional>
#include <string_view>
#include <vector>

#include "events.hpp"
#include "json_read.hpp"

namespace corvane {

// Dispatch: one at a time, in arrival order. Task: on the worker pool, possibly overlapping.
enum class Runs { Dispatch, Task };

struct Command {
  std::string_view name;
  Runs runs;
  // Reads the arguments (refusing the first bad one) and runs the command.
  std::function<Result<Json>(const Json& args, const Emitter& app)> call;
};

const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

// One call, start to answer, on the calling thread.
Result<Json> run_command(std::string_view name, const Json& args, const Emitter& app);

}  // namespace corvane
