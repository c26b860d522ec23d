/*
 * Reads typed values out of nlohmann JSON, each reader first checking the value's kind and
 * otherwise answering an Error. The Error's text joins what unexpected names as found with what
 * was expected. The u16 and u32 readers share one template that also checks the value fits the
 * target type. to_json_text writes either JSON flavour as compact text.
 */
#include "json_read.hpp"

#include <limits>

namespace corvane {
namespace json_read {

// Strings are quoted through to_json_text, so their content shows escaped, as in `string
// "230410"`; arrays and objects are named only by kind; any other kind falls to "value".
std::string unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + to_json_text(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Error invalid_type(const Json& value, std::string_view expected) {
  return Error{"invalid type: " + unexpected(value) + ", expected " + std::string(expected)};
}

Error missing_field(std::string_view key) {
  return Error{"missing field `" + std::string(key) + "`"};
}

Result<std::string> text(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<std::optional<std::string>> optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return invalid_type(value, "a string");
  return std::optional<std::string>{value.get<std::string>()};
}

Result<bool> boolean(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

namespace {
// A non-negative integer above T's maximum is rejected with the value itself: 70000 read as u16
// answers "invalid value: integer `70000`, expected u16". A negative integer gets the same
// wording, while floats, strings and other kinds answer an invalid type.
template <class T>
Result<T> unsigned_integer(const Json& value, std::string_view name) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > std::numeric_limits<T>::max())
      return Error{"invalid value: integer `" + value.dump() + "`, expected " + std::string(name)};
    return static_cast<T>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer())  // only negative integers land here
    return Error{"invalid value: integer `" + value.dump() + "`, expected " + std::string(name)};
  return invalid_type(value, name);
}
}  // namespace

Result<std::uint16_t> u16(const Json& value) {
  return unsigned_integer<std::uint16_t>(value, "u16");
}
Result<std::uint32_t> u32(const Json& value) {
  return unsigned_integer<std::uint32_t>(value, "u32");
}

}  // namespace json_read

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace corvane
