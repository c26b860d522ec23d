#pragma once
// Turns a plain function into a table entry: its parameter types say how each named argument is
// read, its return type how the answer is encoded, and both what the page's contract says.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "server_info.hpp"

namespace corvane::command_args {

// Reading one argument. `read` gets null when the member is absent and not `required`.
template <class T>
struct Reader;

// Every text argument names a path or is handed to the system, which reads it only up to a NUL
// character: one holding NUL would name another thing than the page meant, so it is refused.
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

template <>
struct Reader<std::string> {
  static constexpr bool required = true;
  static constexpr std::string_view page_type = "string";
  static Result<std::string> read(const Json& v) {
    auto text = json_read::text(v);
    if (text && text.value().find('\0') != std::string::npos) return Error{kNulInPath};
    return text;
  }
};
template <>
struct Reader<std::optional<std::string>> {
  static constexpr bool required = false;
  static constexpr std::string_view page_type = "string | null";
  static Result<std::optional<std::string>> read(const Json& v) {
    if (v.is_null()) return std::optional<std::string>();
    auto text = Reader<std::string>::read(v);
    if (!text) return text.failure();
    return std::optional<std::string>(std::move(text).value());
  }
};
template <>
struct Reader<std::vector<std::string>> {
  static constexpr bool required = true;
  static constexpr std::string_view page_type = "string[]";
  static Result<std::vector<std::string>> read(const Json& v) {
    if (!v.is_array()) return json_read::invalid_type(v, "a sequence");
    std::vector<std::string> out;
    for (const Json& item : v) {
      auto text = Reader<std::string>::read(item);
      if (!text) return text.failure();
      out.push_back(std::move(text).value());
    }
    return out;
  }
};
template <>
struct Reader<std::uint32_t> {
  static constexpr bool required = true;
  static constexpr std::string_view page_type = "number";
  static Result<std::uint32_t> read(const Json& v) { return json_read::u32(v); }
};
template <>
struct Reader<ServerInfo> {
  static constexpr bool required = true;
  static constexpr std::string_view page_type = "ServerInfo";
  static Result<ServerInfo> read(const Json& v) { return read_server_info(v); }
};

// The server record where a command can do without it: null or absent is none; any other value
// must be a whole record.
template <>
struct Reader<std::optional<ServerInfo>> {
  static constexpr bool required = false;
  static constexpr std::string_view page_type = "ServerInfo | null";
  static Result<std::optional<ServerInfo>> read(const Json& v) {
    if (v.is_null()) return std::optional<ServerInfo>();
    auto record = read_server_info(v);
    if (!record) return record.failure();
    return std::optional<ServerInfo>(std::move(record).value());
  }
};

template <class T>
Result<T> read_arg(const Json& args, std::string_view call, std::string_view key) {
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(call) + "`: ";
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    if constexpr (Reader<T>::required) {
      return Error{prefix + "command " + std::string(call) + " missing required key " +
                   std::string(key)};
    } else {
      return Reader<T>::read(Json(nullptr));
    }
  }
  auto value = Reader<T>::read(*it);
  if (!value) return Error{prefix + value.error()};
  return value;
}

// An answer given later by the call itself (a host service waiting for the user): what is
// returned now is not sent.
template <class T>
struct Later {};

// Encoding one answer, and its type on the page.
template <class T>
struct Answer;
template <>
struct Answer<bool> {
  static constexpr std::string_view page_type = "boolean";
  static Result<Json> encode(bool v) { return Json(v); }
};
template <>
struct Answer<std::string> {
  static constexpr std::string_view page_type = "string";
  static Result<Json> encode(std::string v) { return Json(std::move(v)); }
};
template <>
struct Answer<std::optional<std::string>> {
  static constexpr std::string_view page_type = "string | null";
  static Result<Json> encode(std::optional<std::string> v) {
    return v ? Json(std::move(*v)) : Json(nullptr);
  }
};
template <>
struct Answer<Json> {
  static constexpr std::string_view page_type = "Record<string, unknown>";
  static Result<Json> encode(Json v) { return v; }
};
template <>
struct Answer<Status> {
  static constexpr std::string_view page_type = "null";
  static Result<Json> encode(Status s) {
    if (!s) return s.failure();
    return Json(nullptr);
  }
};
template <class T>
struct Answer<Result<T>> {
  static constexpr std::string_view page_type = Answer<T>::page_type;
  static Result<Json> encode(Result<T> r) {
    if (!r) return r.failure();
    return Answer<T>::encode(std::move(r).value());
  }
};
template <class T>
struct Answer<Later<T>> {
  static constexpr std::string_view page_type = Answer<T>::page_type;
  static Result<Json> encode(Later<T>) { return Json(nullptr); }
};

template <class F>
struct Signature;
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Return = R;
  using Params = std::tuple<std::remove_cvref_t<P>...>;
};

// Whether the function's first parameter is the table's context (the emitter, the host call).
template <class Params, class Context>
constexpr bool takes_context = false;
template <class First, class... P, class Context>
constexpr bool takes_context<std::tuple<First, P...>, Context> =
    std::is_same_v<First, std::remove_cvref_t<Context>>;

template <class Params, class Context>
struct ArgsOf {
  using type = Params;
};
template <class First, class... P, class Context>
requires takes_context<std::tuple<First, P...>, Context>
struct ArgsOf<std::tuple<First, P...>, Context> {
  using type = std::tuple<P...>;
};

template <class Args, std::size_t N, std::size_t... I>
Result<Args> read_all(const Json& args, std::string_view call,
                      const std::array<std::string_view, N>& keys, std::index_sequence<I...>) {
  Args out{};
  std::optional<Error> failure;
  [[maybe_unused]] auto one = [&]<std::size_t J>() {
    if (failure) return;  // the first bad argument ends the call
    auto value = read_arg<std::tuple_element_t<J, Args>>(args, call, keys[J]);
    if (!value)
      failure = value.failure();
    else
      std::get<J>(out) = std::move(value).value();
  };
  (one.template operator()<I>(), ...);
  if (failure) return *failure;
  return out;
}

template <class Context, auto Fn, class... Keys>
Entry<Context> entry(std::string_view name, Runs runs, Keys... keys) {
  using Sig = Signature<decltype(Fn)>;
  using Params = typename Sig::Params;
  using Args = typename ArgsOf<Params, Context>::type;
  static_assert(sizeof...(Keys) == std::tuple_size_v<Args>, "one key per argument");
  const std::array<std::string_view, sizeof...(Keys)> key_list{std::string_view(keys)...};
  std::vector<Argument> described;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (described.push_back({key_list[I], Reader<std::tuple_element_t<I, Args>>::page_type}), ...);
  }
  (std::make_index_sequence<sizeof...(Keys)>{});
  using Encode = Answer<std::remove_cvref_t<typename Sig::Return>>;
  return Entry<Context>{name, runs, std::move(described), Encode::page_type,
                        [name, key_list](const Json& args, Context context) -> Result<Json> {
                          auto read = read_all<Args>(args, name, key_list,
                                                     std::make_index_sequence<sizeof...(Keys)>{});
                          if (!read) return read.failure();
                          return std::apply(
                              [&](auto&&... a) {
                                if constexpr (takes_context<Params, Context>)
                                  return Encode::encode(Fn(context, std::move(a)...));
                                else
                                  return Encode::encode(Fn(std::move(a)...));
                              },
                              std::move(read).value());
                        }};
}

}  // namespace corvane::command_args

namespace corvane {

// One line of the command table: `command<fn>("name", Runs::Serial, "key1", "key2")`.
template <auto Fn, class... Keys>
Command command(std::string_view name, Runs runs, Keys... keys) {
  return command_args::entry<const Emitter&, Fn>(name, runs, keys...);
}

}  // namespace corvane
