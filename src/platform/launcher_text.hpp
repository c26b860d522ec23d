#pragma once
// Quoting for the texts of desktop launchers. Pure text, the same on every system, so that each
// build checks all of it.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::platform {

// One argument of a desktop entry's Exec key, quoted by the desktop-entry rules (not yet
// escaped as a key-file value).
inline std::string desktop_exec_argument(std::string_view arg) {
  // Always quoted: inside the quotes only ", `, $ and \ need a backslash; % is the start of a
  // field code everywhere in Exec and is written twice.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// A string value of a desktop entry: backslash and control characters escaped, and a leading
// blank kept.
inline std::string key_file_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

}  // namespace corvane::platform
