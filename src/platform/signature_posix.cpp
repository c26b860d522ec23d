/*
 * Every call answers NotChecked, naming in its detail that this system has no check.
 */
#include "platform/signature.hpp"

namespace corvane::platform {

SignatureCheck check_signature(const std::string&, std::intptr_t) {
  return {SignatureCheck::Verdict::NotChecked, "", "no signature check on this system"};
}

}  // namespace corvane::platform
