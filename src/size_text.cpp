/*
 * Formats a byte count in French decimal units, using integer arithmetic throughout.
 */
#include "size_text.hpp"

#include <iterator>

namespace corvane {

std::string french_size(std::uint64_t bytes, std::uint64_t unit_from) {
  constexpr std::uint64_t kUnits[] = {1'000'000'000, 1'000'000, 1'000};
  constexpr const char* kNames[] = {"Go", "Mo", "ko"};
  std::size_t u = 0;
  while (u + 1 < std::size(kUnits) && unit_from < kUnits[u]) ++u;
  const std::uint64_t unit = kUnits[u];
  // In integers, so that no 64-bit size overflows or loses a digit.
  const std::uint64_t tenths = bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit;
  const std::string whole = std::to_string(tenths / 10);
  std::string figure;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A narrow no-break space goes before each group of three digits counted from the right, so
    // "1234" becomes "1 234".
    if (i > 0 && (whole.size() - i) % 3 == 0) figure += "\u202f";
    figure += whole[i];
  }
  return figure + "," + std::to_string(tenths % 10) + "\u00a0" + kNames[u];
}

}  // namespace corvane
