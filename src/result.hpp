#pragma once
// Errors cross module boundaries as values: either a result or the error text the page shows.
#include <string>
#include <utility>
#include <variant>

namespace corvane {

struct Error {
  std::string text;
};

// Passing a failure up is `if (!r) return r.failure();`, whatever the caller's own Result type.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const std::string& error() const { return std::get<1>(v_).text; }
  const Error& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};
// An action that answers nothing on success.
using Status = Result<Unit>;
inline Status ok() { return Unit{}; }

}  // namespace corvane
