#pragma once
// UTF-8 checks for bytes that come from files, processes and the file system.
#include <string>
#include <string_view>

namespace corvane {

bool is_valid_utf8(std::string_view bytes);
// The bytes with every sequence that is not well-formed UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The code point that starts at byte `i` of text known to be valid UTF-8, and its length.
char32_t decode_utf8_at(std::string_view valid_utf8, std::size_t i, std::size_t& length);

}  // namespace corvane
