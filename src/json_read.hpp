#pragma once
// Typed reading of JSON values, failing with descriptions in the wording the page has always
// received from the bridge (e.g. `invalid type: string "230410", expected u32`).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "result.hpp"

namespace corvane {

// Members sorted by key: what the program reads, and what it writes for other programs.
using Json = nlohmann::json;
// Members in the order they were written: the page's messages and the events, whose wire form
// gives its keys in an order of its own.
using OrderedJson = nlohmann::ordered_json;

namespace json_read {

// How a value that was not expected is named in a description: `integer `5``, `map`, ...
std::string unexpected(const Json& value);
Error invalid_type(const Json& value, std::string_view expected);
Error missing_field(std::string_view key);

Result<std::string> text(const Json& value);
Result<std::optional<std::string>> optional_text(const Json& value);
Result<bool> boolean(const Json& value);
Result<std::uint16_t> u16(const Json& value);
Result<std::uint32_t> u32(const Json& value);

}  // namespace json_read

// Compact JSON text; text that is not valid UTF-8 is written with U+FFFD in its place.
std::string to_json_text(const Json& value);
std::string to_json_text(const OrderedJson& value);

}  // namespace corvane
