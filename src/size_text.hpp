#pragma once
// Sizes as the page writes them (ui/src/format.ts), for the backend's own French sentences.
#include <cstdint>
#include <string>

namespace corvane {

// "12,3 Go": decimal units (Go, Mo, ko), the unit chosen from `unit_from` so that two figures read
// side by side, one decimal rounded half up, thousands apart by a narrow no-break space, the unit
// tied by a no-break space.
std::string french_size(std::uint64_t bytes, std::uint64_t unit_from);

}  // namespace corvane
