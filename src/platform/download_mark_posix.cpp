/*
 * Leaves the file unmarked on POSIX systems and reports success.
 */
#include "platform/download_mark.hpp"

namespace corvane::platform {

Status mark_downloaded(const std::string&, const std::string&) { return ok(); }

}  // namespace corvane::platform
