#pragma once
// UTF-8 checks for bytes that come from files, processes and the file system.
#include <string>
#include <string_view>

namespace corvane {

bool is_valid_utf8(std::string_view bytes);
// The bytes with every sequence that is not well-formed UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace corvane
