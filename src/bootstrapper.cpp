#include "bootstrapper.hpp"

namespace corvane {

Status download_bootstrapper(const Emitter&, const std::string&) {
  return Error{"download_bootstrapper is not available yet"};
}

}  // namespace corvane
