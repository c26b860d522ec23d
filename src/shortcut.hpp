#pragma once
// The desktop shortcut to the dedicated game copy.
#include <string>

#include "result.hpp"

namespace corvane {

Status create_desktop_shortcut(const std::string& install_dir);

}  // namespace corvane
