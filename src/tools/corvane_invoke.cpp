// Developer tool: runs one backend command through the same handler and table as the page.
//   corvane-invoke NAME [ARGS-JSON]
// Prints each event as `event <name> <payload>`, then `ok <answer>` (exit 0) or
// `error <text as a JSON string>` (exit 1). A usage mistake exits 2.
#include <future>
#include <iostream>

#include "executor.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/wide.hpp"

namespace {
// The narrow argv holds the ANSI code page's rendering of the arguments, which loses most of
// Unicode: rebuild it as UTF-8 from the UTF-16 command line.
std::vector<std::string> utf8_arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) args.push_back(corvane::platform::narrow(wide[i]));
  LocalFree(wide);
  return args;
}
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace corvane;
#ifdef _WIN32
  // Output lines end in a bare line feed here too: the lines are read by programs.
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> utf8_args = utf8_arguments();
  std::vector<char*> utf8_argv;
  for (std::string& a : utf8_args) utf8_argv.push_back(a.data());
  argc = static_cast<int>(utf8_argv.size());
  argv = utf8_argv.data();
#endif
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: corvane-invoke NAME [ARGS-JSON]\n";
    return 2;
  }
  Json args = Json::object();
  if (argc == 3) {
    args = Json::parse(argv[2], nullptr, false);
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
  executor.submit(1, argv[1], std::move(args));
  const Answer a = done.get_future().get();
  std::cout << (a.ok ? "ok " + a.value : "error " + to_json_text(Json(a.value))) << std::endl;
  std::_Exit(a.ok ? 0 : 1);
}
