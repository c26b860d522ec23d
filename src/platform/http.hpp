#pragma once
// One HTTP(S) download into a file, with the system's own HTTP client (libcurl, WinHTTP).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// How long a download waits on the network before it gives up: a server that never answers,
// or one that stops sending while keeping the connection open, must not hold the call forever.
struct HttpLimits {
  std::chrono::milliseconds connect{30'000};  // name lookup and connection
  std::chrono::milliseconds stall{30'000};    // no byte received for this long
};

// Sends one GET to `url`: no header of our own, redirects followed up to 10, the server's
// certificate checked against the system's trust store, the waits bounded by `limits`. The body is
// streamed into a PendingFile beside `dest_path`, which replaces `dest_path` only once the body is
// complete and accepted; on any failure `dest_path` is left as it was.
// The folder is not created. Failures carry the HTTP client's own description, or the system
// error text for file work.
Status http_download(const std::string& url, const std::string& dest_path, const OnHead& on_head,
                     const OnPiece& on_piece, const OnBody& accept_body,
                     const HttpLimits& limits = {});

}  // namespace corvane::platform
