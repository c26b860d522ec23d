#include <windows.h>
#include <winhttp.h>

#include <charconv>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/system_library.hpp"
#include "platform/wide.hpp"

namespace corvane::platform {

namespace {

// WinHTTP is not one of the system's known DLLs: imported by the program, it would be looked
// for in the program's own folder first, where a download folder may hold a planted
// winhttp.dll. It is loaded from the system folder instead, once, and its functions taken by
// name.
struct WinHttp {
  HMODULE module = nullptr;
  decltype(&::WinHttpCrackUrl) crack_url = nullptr;
  decltype(&::WinHttpOpen) open = nullptr;
  decltype(&::WinHttpConnect) connect = nullptr;
  decltype(&::WinHttpOpenRequest) open_request = nullptr;
  decltype(&::WinHttpSetTimeouts) set_timeouts = nullptr;
  decltype(&::WinHttpSetOption) set_option = nullptr;
  decltype(&::WinHttpSendRequest) send_request = nullptr;
  decltype(&::WinHttpReceiveResponse) receive_response = nullptr;
  decltype(&::WinHttpQueryHeaders) query_headers = nullptr;
  decltype(&::WinHttpReadData) read_data = nullptr;
  decltype(&::WinHttpCloseHandle) close_handle = nullptr;
};

template <class F>
bool take(const SystemLibrary& library, const char* name, F& function) {
  function = library.function<std::remove_pointer_t<F>>(name);
  return function != nullptr;
}

Result<WinHttp> load_winhttp() {
  // Never freed: the functions stay in use until the process ends.
  static const SystemLibrary library(L"winhttp.dll");
  WinHttp w;
  w.module = library.handle();
  if (!library.loaded() ||
      !(take(library, "WinHttpCrackUrl", w.crack_url) && take(library, "WinHttpOpen", w.open) &&
        take(library, "WinHttpConnect", w.connect) &&
        take(library, "WinHttpOpenRequest", w.open_request) &&
        take(library, "WinHttpSetTimeouts", w.set_timeouts) &&
        take(library, "WinHttpSetOption", w.set_option) &&
        take(library, "WinHttpSendRequest", w.send_request) &&
        take(library, "WinHttpReceiveResponse", w.receive_response) &&
        take(library, "WinHttpQueryHeaders", w.query_headers) &&
        take(library, "WinHttpReadData", w.read_data) &&
        take(library, "WinHttpCloseHandle", w.close_handle)))
    return Error{"Impossible de charger winhttp.dll : " + system_error_text(last_error_code())};
  return w;
}

// Loaded by the first download, for the life of the process.
const Result<WinHttp>& winhttp() {
  static const Result<WinHttp> loaded = load_winhttp();
  return loaded;
}

struct InternetDeleter {
  void operator()(HINTERNET h) const { winhttp().value().close_handle(h); }
};
using Internet = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetDeleter>;

// WinHTTP's codes (12xxx) have their texts in winhttp.dll, not in the system's table.
Error winhttp_error(DWORD code = GetLastError()) {
  wchar_t* raw = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 winhttp().value().module, code, 0,
                                 reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  if (n == 0) return system_error(static_cast<int>(code));
  std::wstring_view text(raw, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.remove_suffix(1);
  Error out{narrow(text) + " (os error " + std::to_string(code) + ")"};
  LocalFree(raw);
  return out;
}

std::optional<std::uint64_t> content_length(const WinHttp& w, HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!w.query_headers(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text,
                       &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  const std::string digits = narrow(std::wstring_view(text, size / sizeof(wchar_t)));
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

Status http_download(const std::string& url, const std::string& dest_path, const OnHead& on_head,
                     const OnPiece& on_piece, const OnBody& accept_body, const HttpLimits& limits) {
  const Result<WinHttp>& loaded = winhttp();
  if (!loaded) return loaded.failure();
  const WinHttp& w = loaded.value();
  std::wstring wide_url = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!w.crack_url(wide_url.c_str(), 0, 0, &parts)) return winhttp_error();
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  // No agent name: the request carries no header of ours.
  const Internet session(w.open(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return winhttp_error();
  const Internet connection(w.connect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return winhttp_error();
  const Internet request(w.open_request(connection.get(), L"GET", target.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return winhttp_error();
  const int connect = static_cast<int>(limits.connect.count());
  const int stall = static_cast<int>(limits.stall.count());
  w.set_timeouts(request.get(), connect, connect, stall, stall);
  DWORD max_redirects = 10;
  w.set_option(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max_redirects,
               sizeof max_redirects);
  // WinHTTP's default, stated: from https, redirects stay on https.
  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  w.set_option(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy,
               sizeof redirect_policy);

  if (!w.send_request(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                      0, 0) ||
      !w.receive_response(request.get(), nullptr))
    return winhttp_error();

  HttpHead head;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!w.query_headers(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                       WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                       WINHTTP_NO_HEADER_INDEX))
    return winhttp_error();
  head.status = static_cast<int>(status);
  head.content_length = content_length(w, request.get());
  if (head.content_length > limits.max_bytes) return Error{too_large_text(limits.max_bytes)};
  if (Status s = on_head(head); !s) return s;

  auto pending = PendingFile::open(dest_path);
  if (!pending) return pending.failure();
  PendingFile& file = pending.value();
  std::vector<char> buffer(256 * 1024);
  std::uint64_t received = 0;
  for (;;) {
    DWORD n = 0;
    if (!w.read_data(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n))
      return winhttp_error();
    if (n == 0) break;
    // A body with no length, or longer than announced, stops here, before its excess is written.
    if (n > limits.max_bytes - received) return Error{too_large_text(limits.max_bytes)};
    if (Status s = file.write(std::string_view(buffer.data(), n)); !s) return s;
    received += n;
    on_piece(n);
    // Heard between reads: a read waits for its bytes, so a silent server delays the stop.
    if (limits.stop && limits.stop()) return winhttp_error(ERROR_WINHTTP_OPERATION_CANCELLED);
  }
  // A connection closed before the announced length can end like a complete body.
  if (head.content_length && received != *head.content_length)
    return winhttp_error(ERROR_WINHTTP_CONNECTION_ERROR);
  if (Status s = accept_body(file.reader()); !s) return s;
  return file.commit();
}

}  // namespace corvane::platform
