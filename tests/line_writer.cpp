// A program for the process tests, built for both systems beside the test program.
//   line_writer CODE CHUNK...  writes each chunk in turn to standard output, then standard
//                              error, then output again..., flushing each; the two characters
//                              \n and \r in a chunk stand for a line feed and a carriage
//                              return. Then exits with CODE.
//   line_writer --cwd          writes its current folder (UTF-8, no line end).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

std::string unescape(const std::string& chunk) {
  std::string out;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    if (chunk[i] == '\\' && i + 1 < chunk.size() && (chunk[i + 1] == 'n' || chunk[i + 1] == 'r')) {
      out += chunk[++i] == 'n' ? '\n' : '\r';
    } else {
      out += chunk[i];
    }
  }
  return out;
}

void write(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

int run(const std::vector<std::string>& args) {
#ifdef _WIN32
  // Bytes as given: no "\n" turned into "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (args.size() == 1 && args[0] == "--cwd") {
    const auto folder = std::filesystem::current_path().u8string();
    write(stdout, std::string(folder.begin(), folder.end()));
    return 0;
  }
  if (args.empty()) return 2;
  for (std::size_t i = 1; i < args.size(); ++i)
    write(i % 2 == 1 ? stdout : stderr, unescape(args[i]));
  return std::atoi(args[0].c_str());
}

}  // namespace

#ifdef _WIN32
// The arguments as UTF-8, whatever the code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    arg.pop_back();  // the terminating NUL
    args.push_back(arg);
  }
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
