/*
 * On POSIX, argv already holds the arguments, and standard output needs no change.
 */
#include "platform/console.hpp"

namespace corvane::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void use_bare_line_feeds() {}

}  // namespace corvane::platform
