// Arbitrary bytes as a libraryfolders.vdf: the scan never crashes, refuses exactly the texts that
// are not UTF-8, and picks out the same values as PCRE2 running the pattern itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "client_config.hpp"
#include "steam_locate.hpp"
#include "utf8.hpp"

namespace {

pcre2_code* compile() {
  int error;
  PCRE2_SIZE offset;
  return pcre2_compile(reinterpret_cast<PCRE2_SPTR>("\"path\"\\s*\"([^\"]+)\""),
                       PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
}

std::string undouble(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    if (value.substr(i, 2) == "\\\\") ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static pcre2_code* const pattern = compile();
  static pcre2_match_data* const match = pcre2_match_data_create_from_pattern(pattern, nullptr);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // PCRE2 counts U+180E as white space, Unicode no longer does: leave such texts out.
  if (text.find("\xE1\xA0\x8E") != std::string_view::npos) return 0;

  const auto values = corvane::scan_library_paths(text);
  if (values.has_value() != corvane::is_valid_utf8(text)) std::abort();
  if (!values) return 0;

  std::size_t from = 0, n = 0;
  for (;; ++n) {
    const int rc = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                               from, 0, match, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) std::abort();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    if (n >= values->size()) std::abort();
    if ((*values)[n] != undouble(text.substr(ovector[2], ovector[3] - ovector[2]))) std::abort();
    from = ovector[1];
  }
  if (n != values->size()) std::abort();
  return 0;
}
