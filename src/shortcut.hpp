#pragma once
// The desktop shortcut to the dedicated game copy.
#include <string>
#include <string_view>

#include "result.hpp"

namespace corvane {

Status create_desktop_shortcut(const std::string& install_dir);

// A PowerShell single-quoted string literal holding `value` exactly: every character that
// PowerShell reads as a single quote (U+0027, U+2018 to U+201B) is written twice.
std::string powershell_literal(std::string_view value);

// One argument of a desktop entry's Exec key, quoted by the desktop-entry rules (not yet
// escaped as a key-file value).
std::string desktop_exec_argument(std::string_view arg);

}  // namespace corvane
