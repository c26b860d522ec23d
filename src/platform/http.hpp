#pragma once
// One HTTP(S) download into a file, with the system's own HTTP client (libcurl, WinHTTP).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "build_settings.hpp"
#include "platform/files.hpp"
#include "result.hpp"
#include "size_text.hpp"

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
  // Asked now and then, at least once a second while bytes arrive; true stops the download.
  std::function<bool()> stop = {};
};

// "Le fichier téléchargé dépasse la taille maximale permise (1,1 Go)."
inline std::string too_large_text(std::uint64_t max_bytes) {
  return "Le fichier téléchargé dépasse la taille maximale permise (" +
         french_size(max_bytes, max_bytes) + ").";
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
