#include "server_info.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace corvane {

namespace {

// One field of a record: its key, whether it must appear, and how its value is stored.
template <class T>
struct Field {
  std::string_view key;
  bool required;
  std::function<Status(T&, const Json&)> read;
};

template <class T, class V, class Member>
Status store(Result<V> value, T& record, Member member) {
  if (!value) return value.failure();
  record.*member = std::move(value).value();
  return ok();
}

// The first `positional` fields also make the positional form; the others are keys only.
template <class T, std::size_t N>
Result<T> read_record(const Json& value, std::string_view name,
                      const std::array<Field<T>, N>& fields, std::size_t positional = N) {
  T record{};
  const std::string expected = "struct " + std::string(name);

  if (value.is_array()) {
    // Positional form: the fields in declared order, exactly `positional` of them.
    std::size_t i = 0;
    for (; i < positional && i < value.size(); ++i) {
      if (Status s = fields[i].read(record, value[i]); !s) return s.failure();
    }
    if (i < positional)
      return Error{"invalid length " + std::to_string(i) + ", expected " + expected + " with " +
                   std::to_string(positional) + " elements"};
    if (value.size() > positional)
      return Error{"invalid length " + std::to_string(value.size()) +
                   ", expected fewer elements in array"};
    return record;
  }

  if (!value.is_object()) return json_read::invalid_type(value, expected);

  std::array<bool, N> seen{};
  for (const auto& [key, member] : value.items()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].key != key) continue;
      if (Status s = fields[i].read(record, member); !s) return s.failure();
      seen[i] = true;
      break;
    }
  }
  // Absent optional fields keep their value-initialised none.
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !seen[i]) return json_read::missing_field(fields[i].key);
  }
  return record;
}

Result<ClientInfo> read_client_info(const Json& value) {
  static const std::array<Field<ClientInfo>, 4> fields{{
      {"warframeVersion", false,
       [](ClientInfo& c, const Json& v) {
         return store(json_read::optional_text(v), c, &ClientInfo::warframe_version);
       }},
      {"steamAppId", true,
       [](ClientInfo& c, const Json& v) {
         return store(json_read::u32(v), c, &ClientInfo::steam_app_id);
       }},
      {"steamDepotId", true,
       [](ClientInfo& c, const Json& v) {
         return store(json_read::u32(v), c, &ClientInfo::steam_depot_id);
       }},
      {"steamManifestId", false,
       [](ClientInfo& c, const Json& v) {
         return store(json_read::optional_text(v), c, &ClientInfo::steam_manifest_id);
       }},
  }};
  return read_record(value, "ClientInfo", fields);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 64 hex digits, in either case, kept in lower case. Any other value is ignored rather than
// refused: a digest the document got wrong must not stop the commands that read the record for
// its other fields, and leaving it out is allowed anyway.
std::optional<std::string> sha256_digits(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string digits = value.get<std::string>();
  if (digits.size() != 64 || !std::all_of(digits.begin(), digits.end(), is_hex_digit))
    return std::nullopt;
  for (char& c : digits)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return digits;
}

}  // namespace

Result<ServerInfo> read_server_info(const Json& value) {
  static const std::array<Field<ServerInfo>, 7> fields{{
      {"serverName", true,
       [](ServerInfo& s, const Json& v) {
         return store(json_read::text(v), s, &ServerInfo::server_name);
       }},
      {"host", true,
       [](ServerInfo& s, const Json& v) {
         return store(json_read::text(v), s, &ServerInfo::host);
       }},
      {"httpsPort", true,
       [](ServerInfo& s, const Json& v) {
         return store(json_read::u16(v), s, &ServerInfo::https_port);
       }},
      {"secureConnections", true,
       [](ServerInfo& s, const Json& v) {
         return store(json_read::boolean(v), s, &ServerInfo::secure_connections);
       }},
      {"client", true,
       [](ServerInfo& s, const Json& v) {
         return store(read_client_info(v), s, &ServerInfo::client);
       }},
      {"launcherMinVersion", false,
       [](ServerInfo& s, const Json& v) {
         return store(json_read::optional_text(v), s, &ServerInfo::launcher_min_version);
       }},
      {"bootstrapperSha256", false,
       [](ServerInfo& s, const Json& v) {
         s.bootstrapper_sha256 = sha256_digits(v);
         return ok();
       }},
  }};
  return read_record(value, "ServerInfo", fields, 6);
}

}  // namespace corvane
