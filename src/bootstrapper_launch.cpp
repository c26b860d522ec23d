#include "bootstrapper.hpp"

namespace corvane {

Status open_installer(const std::string&) { return Error{"open_installer is not available yet"}; }
Status run_linux_bootstrapper(const Emitter&, const std::string&) {
  return Error{"run_linux_bootstrapper is not available yet"};
}

}  // namespace corvane
