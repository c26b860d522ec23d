#pragma once
// Turns a plain command function into a table entry: its parameter types say how each named
// argument is read, its return type how the answer is encoded.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands.hpp"
#include "server_info.hpp"

namespace corvane::command_args {

// Reading one argument. `present` is null when the member is absent.
template <class T>
struct Reader;

// Every text argument is a path. The system reads a path only up to a NUL character, so one
// holding NUL would name another file than the page meant: it is refused.
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

template <>
struct Reader<std::string> {
  static constexpr bool required = true;
  static Result<std::string> read(const Json& v) {
    auto text = json_read::text(v);
    if (text && text.value().find('\0') != std::string::npos) return Error{kNulInPath};
    return text;
  }
};
template <>
struct Reader<std::optional<std::string>> {
  static constexpr bool required = false;
  static Result<std::optional<std::string>> read(const Json& v) {
    auto text = json_read::optional_text(v);
    if (text && text.value() && text.value()->find('\0') != std::string::npos)
      return Error{kNulInPath};
    return text;
  }
};
template <>
struct Reader<std::uint32_t> {
  static constexpr bool required = true;
  static Result<std::uint32_t> read(const Json& v) { return json_read::u32(v); }
};
template <>
struct Reader<ServerInfo> {
  static constexpr bool required = true;
  static Result<ServerInfo> read(const Json& v) { return read_server_info(v); }
};

template <class T>
Result<T> read_arg(const Json& args, std::string_view command, std::string_view key) {
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    if constexpr (Reader<T>::required) {
      return Error{prefix + "command " + std::string(command) + " missing required key " +
                   std::string(key)};
    } else {
      return Reader<T>::read(Json(nullptr));
    }
  }
  auto value = Reader<T>::read(*it);
  if (!value) return Error{prefix + value.error()};
  return value;
}

// Encoding one answer.
inline Result<Json> answer(bool v) { return Json(v); }
inline Result<Json> answer(std::string v) { return Json(std::move(v)); }
inline Result<Json> answer(std::optional<std::string> v) {
  return v ? Json(std::move(*v)) : Json(nullptr);
}
inline Result<Json> answer(Status s) {
  if (!s) return s.failure();
  return Json(nullptr);
}
inline Result<Json> answer(Result<std::string> r) {
  if (!r) return r.failure();
  return Json(std::move(r).value());
}

template <class F>
struct Signature;
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Params = std::tuple<std::remove_cvref_t<P>...>;
};

template <class Params>
constexpr bool takes_emitter = false;
template <class... P>
constexpr bool takes_emitter<std::tuple<Emitter, P...>> = true;

template <class Params>
struct ArgsOf {
  using type = Params;
};
template <class... P>
struct ArgsOf<std::tuple<Emitter, P...>> {
  using type = std::tuple<P...>;
};

template <class Args, std::size_t N, std::size_t... I>
Result<Args> read_all(const Json& args, std::string_view command,
                      const std::array<std::string_view, N>& keys, std::index_sequence<I...>) {
  Args out{};
  std::optional<Error> failure;
  [[maybe_unused]] auto one = [&]<std::size_t J>() {
    if (failure) return;  // the first bad argument ends the call
    auto value = read_arg<std::tuple_element_t<J, Args>>(args, command, keys[J]);
    if (!value)
      failure = value.failure();
    else
      std::get<J>(out) = std::move(value).value();
  };
  (one.template operator()<I>(), ...);
  if (failure) return *failure;
  return out;
}

}  // namespace corvane::command_args

namespace corvane {

// One line of the table: `command<fn>("name", Runs::Dispatch, "key1", "key2")`.
template <auto Fn, class... Keys>
Command command(std::string_view name, Runs runs, Keys... keys) {
  using namespace command_args;
  using Params = typename Signature<decltype(Fn)>::Params;
  using Args = typename ArgsOf<Params>::type;
  static_assert(sizeof...(Keys) == std::tuple_size_v<Args>, "one key per argument");
  const std::array<std::string_view, sizeof...(Keys)> key_list{std::string_view(keys)...};
  return Command{name, runs, [name, key_list](const Json& args, const Emitter& app) -> Result<Json> {
                   auto read = read_all<Args>(args, name, key_list,
                                              std::make_index_sequence<sizeof...(Keys)>{});
                   if (!read) return read.failure();
                   return std::apply(
                       [&](auto&&... a) {
                         if constexpr (takes_emitter<Params>)
                           return answer(Fn(app, std::move(a)...));
                         else
                           return answer(Fn(std::move(a)...));
                       },
                       std::move(read).value());
                 }};
}

}  // namespace corvane
