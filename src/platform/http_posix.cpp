#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/files.hpp"
#include "platform/http.hpp"

namespace corvane::platform {

namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Transfer {
  CURL* curl;
  const std::string& dest;
  const OnHead& on_head;
  const OnPiece& on_piece;
  std::uint64_t max_bytes;
  std::uint64_t received = 0;
  std::optional<PendingFile> file{};  // the body's home until it is whole
  bool head_done = false;
  bool block_has_location = false;
  std::optional<Error> failure{};  // our own reason to stop, which outranks libcurl's
};

// The final response head: what the file is opened after.
bool accept_head(Transfer& t) {
  t.head_done = true;
  HttpHead head;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  head.status = static_cast<int>(status);
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) head.content_length = static_cast<std::uint64_t>(length);
  // Also told by libcurl itself (CURLOPT_MAXFILESIZE_LARGE), before or after this head.
  if (head.content_length > t.max_bytes) {
    t.failure = Error{too_large_text(t.max_bytes)};
    return false;
  }
  if (Status s = t.on_head(head); !s) {
    t.failure = s.failure();
    return false;
  }
  auto file = PendingFile::open(t.dest);
  if (!file) {
    t.failure = file.failure();
    return false;
  }
  t.file.emplace(std::move(file).value());
  return true;
}

bool starts_with_nocase(const char* line, std::size_t size, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  return size >= n && ::strncasecmp(line, prefix, n) == 0;
}

// libcurl hands over every header block it sees, redirects and 1xx answers included; the block
// that ends without being followed elsewhere is the final head.
std::size_t on_header(char* line, std::size_t, std::size_t size, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.head_done) return size;  // trailers of a chunked body
  if (starts_with_nocase(line, size, "HTTP/")) t.block_has_location = false;
  if (starts_with_nocase(line, size, "location:")) t.block_has_location = true;
  const bool block_end = (size == 2 && line[0] == '\r') || (size == 1 && line[0] == '\n');
  if (!block_end) return size;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  const bool informational = status >= 100 && status < 200;
  const bool redirect = status >= 300 && status < 400 && t.block_has_location;
  if (informational || redirect) return size;
  return accept_head(t) ? size : 0;
}

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (!t.head_done && !accept_head(t)) return CURL_WRITEFUNC_ERROR;
  // A body with no length, or longer than announced, stops here, before its excess is written.
  if (size > t.max_bytes - t.received) {
    t.failure = Error{too_large_text(t.max_bytes)};
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += size;
  if (Status s = t.file->write(std::string_view(data, size)); !s) {
    t.failure = s.failure();
    return CURL_WRITEFUNC_ERROR;
  }
  t.on_piece(size);
  return size;
}

int on_progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const std::function<bool()>*>(stop))() ? 1 : 0;
}

std::string curl_description(CURLcode code, const char* detail) {
  const std::string general = curl_easy_strerror(code);
  std::string specific = detail;
  while (!specific.empty() && (specific.back() == '\n' || specific.back() == '\r'))
    specific.pop_back();
  if (specific.empty()) return general;
  if (specific.find(general) != std::string::npos) return specific;
  return general + " (" + specific + ")";
}

}  // namespace

Status http_download(const std::string& url, const std::string& dest_path, const OnHead& on_head,
                     const OnPiece& on_piece, const OnBody& accept_body, const HttpLimits& limits) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Error{curl_easy_strerror(CURLE_FAILED_INIT)};
  Transfer t{curl.get(), dest_path, on_head, on_piece, limits.max_bytes};
  char detail[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // A redirect must not lead the download to another kind of address (file:, ftp:, ...), nor
  // from https down to plain http, as WinHTTP refuses too.
  const bool secure = url.size() >= 8 && curl_strnequal(url.c_str(), "https://", 8);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Larger pieces than libcurl's 16 KiB default: fewer writes and progress events per byte.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // several threads: no SIGALRM for name lookups
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  // Less than one byte a second for the whole stall time counts as a stalled transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<std::int64_t>(1, limits.stall.count() / 1000)));
  // An announced length over the limit fails before any byte of the body is taken.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::uint64_t>(
                       limits.max_bytes, std::numeric_limits<curl_off_t>::max())));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl asks about once a second even while nothing arrives: a stop is heard at once.
  if (limits.stop) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &limits.stop);
  }

  const CURLcode code = curl_easy_perform(c);
  if (t.failure) return *t.failure;
  if (code == CURLE_FILESIZE_EXCEEDED) return Error{too_large_text(limits.max_bytes)};
  if (code != CURLE_OK) return Error{curl_description(code, detail)};
  // An empty body: no piece came, but the head did (or, for a server that sends none, the end).
  if (!t.head_done && !accept_head(t)) return *t.failure;
  if (Status s = accept_body(t.file->reader()); !s) return s;
  return t.file->commit();
}

}  // namespace corvane::platform
