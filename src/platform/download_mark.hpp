#pragma once
// The mark browsers leave on a downloaded file, saying where it came from. On Windows it is the
// "Zone.Identifier" stream (Internet zone), which the system's own checks read before the file
// runs (SmartScreen, the attachment manager's warning); nothing on Linux reads such a mark, so
// there the file is left as it is.
#include <string>

#include "result.hpp"

namespace corvane::platform {

// Marks the file at `path` as downloaded from `url`. A volume without streams (FAT, exFAT)
// refuses: the system error text.
Status mark_downloaded(const std::string& path, const std::string& url);

}  // namespace corvane::platform
