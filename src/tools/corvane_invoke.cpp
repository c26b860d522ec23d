// Developer tool: runs one backend command through the same table and workers as the page.
//   corvane-invoke NAME [ARGS-JSON]
// Prints each event as `event <name> <payload>`, then `ok <answer>` (exit 0) or
// `error <text as a JSON string>` (exit 1). A usage mistake exits 2.
//   corvane-invoke --describe
// Prints the page's contract as JSON: every command and host service with its argument keys and
// types and its answer type, every event with its payload, and the names both sides share.
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "executor.hpp"
#include "host/web_view_host.hpp"
#include "platform/console.hpp"
#include "platform/library_search.hpp"

namespace {

constexpr const char* kUsage =
    "usage: corvane-invoke NAME [ARGS-JSON] | corvane-invoke --describe\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  if (const Status searched = platform::load_libraries_from_system_only(); !searched) {
    std::cerr << "corvane-invoke: " << searched.error() << '\n';
    return 1;
  }
  platform::use_bare_line_feeds();
  const std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  argc = static_cast<int>(arguments.size());
  if (argc == 2 && arguments[1] == "--describe") {
    Json contract = describe_backend();
    contract["services"] = describe_entries(host::WebViewHost::service_table());
    std::cout << contract.dump(2) << std::endl;
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::cerr << kUsage;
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
  const Command* command = find_entry(command_table(), arguments[1]);
  OrderedJson answer = answer_message(1, command_not_found(arguments[1]));
  if (command) {
    std::promise<OrderedJson> done;
    // Not destroyed: a task may still run after its answer, and the process ends here anyway.
    static Executor executor([&done](const std::string&, OrderedJson message) {
      if (message.contains("event"))
        std::cout << "event " << message["event"].get<std::string>() << ' '
                  << to_json_text(message["payload"]) << '\n'
                  << std::flush;
      else
        done.set_value(std::move(message));
    });
    executor.submit({"", 1}, *command, std::move(args));
    answer = done.get_future().get();
  }
  const bool ok = answer["ok"].get<bool>();
  std::cout << (ok ? "ok " : "error ") << to_json_text(answer["value"]) << std::endl;
  std::_Exit(ok ? 0 : 1);
}
