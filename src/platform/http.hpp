#pragma once
// One HTTP(S) download into a file, with the system's own HTTP client (libcurl, WinHTTP).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "build_settings.hpp"
#include "platform/files.hpp"
#include "result.hpp"

namespace corvane::platform {

struct HttpHead {
  int status = 0;                               // of the final response, after redirects
  std::optional<std::uint64_t> content_length;  // the announced body length, if any
};

// Called once with the final response head, before the file is opened. An Error stops the
// download with that text; nothing is saved.
using OnHead = std::function<Status(const HttpHead&)>;
// Called after each piece of the body has been written, with its length.
using OnPiece = std::function<void(std::size_t)>;
// Called once the body is whole, with a reader over it, before it replaces the destination. An
// Error stops the download with that text; nothing is saved.
using OnBody = std::function<Status(const ReadAt&)>;

// How long a download waits on the network before it gives up, and how much it takes: a server
// that never answers, stops sending while keeping the connection open, or never stops sending
// must not hold the call forever nor fill the disk.
struct HttpLimits {
  std::chrono::milliseconds connect{30'000};            // name lookup and connection
  std::chrono::milliseconds stall{30'000};              // no byte received for this long
  std::uint64_t max_bytes = build::kMaxInstallerBytes;  // the body's largest length
};

// "Le fichier téléchargé dépasse la taille maximale permise (1,1 Go)." The size reads as the
// page writes sizes (ui/src/format.ts): decimal units, one decimal, French separators.
inline std::string too_large_text(std::uint64_t max_bytes) {
  constexpr std::uint64_t kUnits[] = {1'000'000'000, 1'000'000, 1'000};
  constexpr const char* kNames[] = {"Go", "Mo", "ko"};
  std::size_t u = 0;
  while (u + 1 < std::size(kUnits) && max_bytes < kUnits[u]) ++u;
  const std::uint64_t unit = kUnits[u];
  // Tenths rounded half up, without overflowing for any 64-bit size.
  const std::uint64_t tenths = max_bytes / unit * 10 + (max_bytes % unit * 10 + unit / 2) / unit;
  const std::string whole = std::to_string(tenths / 10);
  // Thousands apart by a narrow no-break space, the unit tied by a no-break space.
  std::string figure;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) figure += "\u202f";
    figure += whole[i];
  }
  figure += "," + std::to_string(tenths % 10) + "\u00a0" + kNames[u];
  return "Le fichier téléchargé dépasse la taille maximale permise (" + figure + ").";
}

// Sends one GET to `url`: no header of our own, redirects followed up to 10, the server's
// certificate checked against the system's trust store, the waits and the body's length bounded by
// `limits` (a longer announced length or body fails with too_large_text). The body is
// streamed into a PendingFile beside `dest_path`, which replaces `dest_path` only once the body is
// complete and accepted; on any failure `dest_path` is left as it was.
// The folder is not created. Failures carry the HTTP client's own description, or the system
// error text for file work.
Status http_download(const std::string& url, const std::string& dest_path, const OnHead& on_head,
                     const OnPiece& on_piece, const OnBody& accept_body,
                     const HttpLimits& limits = {});

}  // namespace corvane::platform
