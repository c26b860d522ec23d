// Developer tool: runs one backend command through the same handler and table as the page.
//   corvane-invoke NAME [ARGS-JSON]
// Prints each event as `event <name> <payload>`, then `ok <answer>` (exit 0) or
// `error <text as a JSON string>` (exit 1). A usage mistake exits 2.
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "executor.hpp"
#include "platform/console.hpp"

int main(int argc, char** argv) {
  using namespace corvane;
  platform::use_bare_line_feeds();
  const std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  argc = static_cast<int>(arguments.size());
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: corvane-invoke NAME [ARGS-JSON]\n";
    return 2;
  }
  Json args = Json::object();
  if (argc == 3) {
    args = Json::parse(arguments[2], nullptr, false);
    if (args.is_discarded()) {
      std::cerr << "usage: corvane-invoke NAME [ARGS-JSON]  (ARGS-JSON is not valid JSON)\n";
      return 2;
    }
  }
  std::promise<Answer> done;
  // Not destroyed: a task may still run after its answer, and the process ends here anyway.
  static Executor executor([&done](Delivery d) {
    if (const auto* e = std::get_if<Event>(&d))
      std::cout << "event " << e->name << ' ' << e->payload << '\n' << std::flush;
    else
      done.set_value(std::get<Answer>(d));
  });
  executor.submit(1, arguments[1], std::move(args));
  const Answer a = done.get_future().get();
  std::cout << (a.ok ? "ok " + a.value : "error " + to_json_text(Json(a.value))) << std::endl;
  std::_Exit(a.ok ? 0 : 1);
}
